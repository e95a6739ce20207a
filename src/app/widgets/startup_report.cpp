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
        , _screen(screen)
    {
        connect(screen->state(), &LoginScreenState::changed, this, &LoginReadyWatcher::check);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _field && event->type() == QEvent::Paint && !_reported) {
            _reported = true;
            // The rest of the form paints in the same pass: report once it is flushed.
            QTimer::singleShot(0, this, &LoginReadyWatcher::report);
        }
        return false;
    }

private:
    void check()
    {
        if (_field || _screen->state()->carregando()) {
            return;
        }
        _field = _screen->findChild<QLineEdit *>(QStringLiteral("utilizadorField"));
        if (_field) {
            _field->installEventFilter(this);
        }
    }

    void report()
    {
        const auto epochNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::printf("login_ready epoch_ns=%lld vmrss_kb=%ld\n", static_cast<long long>(epochNs), residentKb());
        std::fflush(stdout);
        if (_screen) {
            _screen->window()->close();
        }
    }

    QPointer<LoginScreen> _screen;
    QPointer<QLineEdit> _field;
    bool _reported = false;
};

} // namespace

void reportLoginReadyIfAsked(LoginScreen *screen)
{
    if (qgetenv("ZERNA_REPORT_LOGIN_READY") == "1") {
        new LoginReadyWatcher(screen);
    }
}
