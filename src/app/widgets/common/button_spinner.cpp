#include "widgets/common/button_spinner.h"

#include "widgets/spinner.h"

#include <QAbstractButton>
#include <QTimer>

ButtonSpinner::ButtonSpinner(QAbstractButton *button, QColor color, int diameter)
    : QObject(button)
    , button_(button)
    , color_(color)
    , diameter_(diameter)
    , timer_(new QTimer(this))
{
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 12) % 360;
        button_->setIcon(Spinner::frame(angle_, color_, diameter_));
    });
}

void ButtonSpinner::show(bool busy, const QString &text, const QIcon &idleIcon)
{
    button_->setText(text);
    if (busy) {
        if (!timer_->isActive()) {
            button_->setIcon(Spinner::frame(angle_, color_, diameter_));
            timer_->start();
        }
    } else {
        timer_->stop();
        button_->setIcon(idleIcon);
    }
}

bool ButtonSpinner::busy() const { return timer_->isActive(); }
