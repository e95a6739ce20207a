#include "first_frame_report.h"

#include "widgets/resident_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

#if defined(Q_OS_LINUX)
#include <time.h>
#include <unistd.h>
#endif

namespace {

// Milliseconds since the process was created (Linux: from the kernel's start time, so dynamic
// loading and static initialisers count too; elsewhere: since the first call, at start-up).
double msSinceProcessStart()
{
#if defined(Q_OS_LINUX)
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold blanks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19) {
            const double startTicks = fields.at(19).toDouble();
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
            return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
        }
    }
#endif
    static QElapsedTimer sinceStart;
    if (!sinceStart.isValid()) {
        sinceStart.start();
    }
    return double(sinceStart.nsecsElapsed()) / 1e6;
}

class FirstFrameWatcher final : public QObject {
public:
    explicit FirstFrameWatcher(QWidget *window)
        : QObject(window)
        , _window(window)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _window && event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            // Children paint and the frame is flushed within the same pass: report after it.
            QTimer::singleShot(0, this, &FirstFrameWatcher::report);
        }
        return false;
    }

private:
    void report()
    {
        const double ms = msSinceProcessStart();
        const auto epochNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const QRect g = _window->frameGeometry();
        std::printf("first_frame ms_since_start=%.1f epoch_ns=%lld vmrss_kb=%ld title=%s geometry=%dx%d+%d+%d\n", ms,
                    static_cast<long long>(epochNs), residentKb(), qPrintable(_window->windowTitle()), g.width(),
                    g.height(), g.x(), g.y());
        std::fflush(stdout);
        _window->close();
    }

    QPointer<QWidget> _window;
    bool _seen = false;
};

} // namespace

bool reportFirstFrameIfAsked(QWidget *window)
{
    if (qgetenv("ZERNA_REPORT_FIRST_FRAME") != "1") {
        return false;
    }
    msSinceProcessStart(); // starts the fallback clock where the kernel gives no start time
    window->installEventFilter(new FirstFrameWatcher(window));
    return true;
}
