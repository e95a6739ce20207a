/*
 * Waits until the login form has painted, then runs a callback once; the benchmark report is one
 * such callback. A watcher parented to the screen follows the state's changes until loading is
 * over and the user field exists, then filters that field's events for its first paint. The
 * callback runs from the event loop after that paint, not inside it.
 */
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
#include <utility>

namespace {

class LoginFormWatcher final : public QObject {
public:
    LoginFormWatcher(LoginScreen *screen, std::function<void()> then)
        : QObject(screen)
        , _screen(screen)
        , _then(std::move(then))
    {
        connect(screen->state(), &LoginScreenState::changed, this, &LoginFormWatcher::check);
        // Loading may already be over, in which case no further change signal need come.
        check();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _field && event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            // The rest of the form paints in the same pass: go on once it is flushed.
            QTimer::singleShot(0, this, [this] {
                if (_then) {
                    // Empties _then before calling it, so it cannot run a second time even if the
                    // call re-enters the event loop.
                    std::exchange(_then, nullptr)();
                }
            });
        }
        // Only observes: the field still handles its events.
        return false;
    }

private:
    void check()
    {
        // Once the field is found later changes do nothing; if it is not there yet, the next
        // change tries again.
        if (_field || _screen->state()->carregando()) {
            return;
        }
        _field = _screen->findChild<QLineEdit *>(QStringLiteral("utilizadorField"));
        if (_field) {
            _field->installEventFilter(this);
        }
    }

    QPointer<LoginScreen> _screen;
    QPointer<QLineEdit> _field;
    std::function<void()> _then;
    bool _seen = false;
};

void report(QPointer<LoginScreen> screen)
{
    const auto epochNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::printf("login_ready epoch_ns=%lld vmrss_kb=%ld\n", static_cast<long long>(epochNs), residentKb());
    // Output to a pipe is buffered, so the line is pushed out before the window closes.
    std::fflush(stdout);
    if (screen) {
        screen->window()->close();
    }
}

} // namespace

void whenLoginFormShown(LoginScreen *screen, std::function<void()> then)
{
    // Not leaked: the screen is its parent and deletes it.
    new LoginFormWatcher(screen, std::move(then));
}

void reportLoginReadyIfAsked(LoginScreen *screen)
{
    if (qgetenv("ZERNA_REPORT_LOGIN_READY") == "1") {
        whenLoginFormShown(screen, [screen = QPointer<LoginScreen>(screen)] { report(screen); });
    }
}
