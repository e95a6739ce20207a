#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Gives the keyboard focus back, when it goes out of scope, to the control that had it when it was
// made: after a dialog closes, the operator goes on from the button that opened it.
class FocoDeRegresso final {
public:
    FocoDeRegresso()
        : alvo_(QApplication::focusWidget())
    {
    }
    ~FocoDeRegresso()
    {
        if (alvo_ && alvo_->isVisible() && alvo_->isEnabled()) {
            alvo_->setFocus(Qt::OtherFocusReason);
        }
    }
    Q_DISABLE_COPY_MOVE(FocoDeRegresso)

private:
    QPointer<QWidget> alvo_;
};
