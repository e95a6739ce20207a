#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QTimer;

// An indeterminate progress indicator: a turning arc.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter, QWidget *parent = nullptr, QColor color = {});

    QSize sizeHint() const override { return {_diameter, _diameter}; }
    // One frame of the arc, for places that take an icon (a button while it works).
    static QIcon frame(int angle, const QColor &color, int diameter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    QColor _color;
    int _angle = 0;
    QTimer *_timer;
};
