#include "widgets/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

SnackBar::SnackBar(QWidget *host)
    : QFrame(host)
    , label_(new QLabel(this))
    , timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setProperty("role", QStringLiteral("notice"));
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setProperty("role", QStringLiteral("noticeText"));
    label_->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(label_);
    timer_->setSingleShot(true);
    timer_->setInterval(durationMs);
    connect(timer_, &QTimer::timeout, this, &SnackBar::_next);
    host->installEventFilter(this);
    hide();
}

void SnackBar::showMessage(const QString &text)
{
    queue_.enqueue(text);
    if (!isVisible()) {
        _next();
    }
}

void SnackBar::clearAll()
{
    queue_.clear();
    timer_->stop();
    hide();
}

QString SnackBar::currentText() const { return isVisible() ? label_->text() : QString(); }

void SnackBar::_next()
{
    if (queue_.isEmpty()) {
        hide();
        return;
    }
    label_->setText(queue_.dequeue());
    _place();
    show();
    raise();
    timer_->start();
}

void SnackBar::_place()
{
    QWidget *host = parentWidget();
    const int width = qMin(560, host->width() - 32);
    label_->setFixedWidth(qMax(0, width - 32));
    adjustSize();
    resize(width, sizeHint().height());
    move((host->width() - width) / 2, host->height() - height() - 24);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        _place();
    }
    return QFrame::eventFilter(watched, event);
}
