/*
 * Shows queued texts one at a time in a frame laid over the host's bottom edge. A new text is
 * queued and shown at once if the bar is hidden; otherwise the single-shot timer brings it up when
 * the current one expires. When the queue runs dry the bar hides, and that hidden state is what
 * lets the next text start the cycle again.
 */
#include "widgets/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

SnackBar::SnackBar(QWidget *host)
    : QFrame(host)
    , _label(new QLabel(this))
    , _timer(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setProperty("role", QStringLiteral("notice"));
    _label->setObjectName(QStringLiteral("snackBarText"));
    _label->setProperty("role", QStringLiteral("noticeText"));
    _label->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_label);
    _timer->setSingleShot(true);
    _timer->setInterval(durationMs);
    connect(_timer, &QTimer::timeout, this, &SnackBar::_next);
    // The bar sits in no layout of the host, so it watches the host's resizes to reposition
    // itself. The host must not be null.
    host->installEventFilter(this);
    hide();
}

void SnackBar::showMessage(const QString &text)
{
    _queue.enqueue(text);
    if (!isVisible()) {
        _next();
    }
}

void SnackBar::clearAll()
{
    _queue.clear();
    // Otherwise the old timeout could cut short a notice shown right after clearing.
    _timer->stop();
    hide();
}

QString SnackBar::currentText() const { return isVisible() ? _label->text() : QString(); }

void SnackBar::_next()
{
    if (_queue.isEmpty()) {
        hide();
        return;
    }
    // The text goes in before placing, because the bar's height depends on how it wraps.
    _label->setText(_queue.dequeue());
    _place();
    show();
    raise();
    _timer->start();
}

void SnackBar::_place()
{
    QWidget *host = parentWidget();
    // Leaves 16 pixels on each side of a narrow host: 400 wide gives a bar of 368 at x = 16, while
    // 800 gives 560 at x = 120. The label loses another 32 for the layout's side margins, so 368
    // leaves it 336.
    const int width = qMin(560, host->width() - 32);
    _label->setFixedWidth(qMax(0, width - 32));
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
