#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QTimer;

// The busy look of a push button: while its work runs the icon is a turning arc and the text says
// so; once idle, the button's own text and icon come back. Owned by the button.
class ButtonSpinner final : public QObject {
    Q_OBJECT
public:
    explicit ButtonSpinner(QAbstractButton *button, QColor color, int diameter = 18);

    // Shows `text` with the turning arc while busy, `text` with `idleIcon` otherwise.
    void show(bool busy, const QString &text, const QIcon &idleIcon);
    bool busy() const;

private:
    QPointer<QAbstractButton> _button;
    QColor _color;
    int _diameter;
    int _angle = 0;
    QTimer *_timer;
};
