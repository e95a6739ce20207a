#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Gives the keyboard focus back, when it goes out of scope, to the control that had it when it was
// made: after a dialog closes, the operator goes on from the button that opened it.
class FocoDeRegresso final {
public:
    FocoDeRegresso()
        : _alvo(QApplication::focusWidget())
    {
    }
    ~FocoDeRegresso()
    {
        if (_alvo && _alvo->isVisible() && _alvo->isEnabled()) {
            _alvo->setFocus(Qt::OtherFocusReason);
        }
    }
    Q_DISABLE_COPY_MOVE(FocoDeRegresso)

private:
    QPointer<QWidget> _alvo;
};
