#pragma once

#include <QFrame>
#include <QQueue>
#include <QString>

class QLabel;
class QTimer;

// Transient notices at the bottom of a host widget, shown one after the other.
class SnackBar final : public QFrame {
    Q_OBJECT
public:
    explicit SnackBar(QWidget *host);

    void showMessage(const QString &text);
    // Removes the notice on screen and every queued one.
    void clearAll();
    QString currentText() const;

    static constexpr int durationMs = 4000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _next();
    void _place();

    QLabel *_label;
    QTimer *_timer;
    QQueue<QString> _queue;
};
