#include "widgets/startup_report.h"

#include "screens/login_screen_state.h"
#include "widgets/login_screen.h"
#include "widgets/resident_memory.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

class LoginReadyWatcher final : public QObject {
public:
    explicit LoginReadyWatcher(LoginScreen *screen)
        : QObject(screen)
        , screen_(screen)
    {
        connect(screen->state(), &LoginScreenState::changed, this, &LoginReadyWatcher::check);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == field_ && event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // The rest of the form paints in the same pass: report once it is flushed.
            QTimer::singleShot(0, this, &LoginReadyWatcher::report);
        }
        return false;
    }

private:
    void check()
    {
        if (field_ || screen_->state()->carregando())
            return;
        field_ = screen_->findChild<QLineEdit *>(QStringLiteral("utilizadorField"));
        if (field_)
            field_->installEventFilter(this);
    }

    void report()
    {
        const auto epochNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::printf("login_ready epoch_ns=%lld vmrss_kb=%ld\n", static_cast<long long>(epochNs), residentKb());
        std::fflush(stdout);
        if (screen_)
            screen_->window()->close();
    }

    QPointer<LoginScreen> screen_;
    QPointer<QLineEdit> field_;
    bool reported_ = false;
};

} // namespace

void reportLoginReadyIfAsked(LoginScreen *screen)
{
    if (qgetenv("ZERNA_REPORT_LOGIN_READY") == "1")
        new LoginReadyWatcher(screen);
}
