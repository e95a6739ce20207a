/*
 * Animates a button's icon with a timer: each tick turns the arc and sets a fresh frame until
 * `show` is called with `busy` false.
 */
#include "widgets/common/button_spinner.h"

#include "widgets/spinner.h"

#include <QAbstractButton>
#include <QTimer>

ButtonSpinner::ButtonSpinner(QAbstractButton *button, QColor color, int diameter)
    : QObject(button)
    , _button(button)
    , _color(color)
    , _diameter(diameter)
    , _timer(new QTimer(this))
{
    // 12 degrees every 40 ms is 30 frames, or 1.2 s, a turn.
    _timer->setInterval(40);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 12) % 360;
        _button->setIcon(Spinner::frame(_angle, _color, _diameter));
    });
}

void ButtonSpinner::show(bool busy, const QString &text, const QIcon &idleIcon)
{
    _button->setText(text);
    if (busy) {
        // A repeated busy call changes only the text, so the arc does not jump.
        if (!_timer->isActive()) {
            _button->setIcon(Spinner::frame(_angle, _color, _diameter));
            _timer->start();
        }
    } else {
        _timer->stop();
        _button->setIcon(idleIcon);
    }
}

bool ButtonSpinner::busy() const { return _timer->isActive(); }
