/*
 * A signal crosses into Qt through the file-wide pipe: onSignal writes its number as one byte, the
 * notifier wakes _read, and _read emits received for each byte waiting. The constructor opens the
 * pipe and its notifier before it installs a handler, so the handler has somewhere to write. The
 * pipe belongs to the process, so one SessionSignals may live at a time.
 */
#include "session_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// Async-signal-safe: one write to a non-blocking pipe, errno kept.
extern "C" void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionSignals::SessionSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    _notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &SessionSignals::_read);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    _installed = true;
    for (const int number : handled) {
        // sigaction stands before the && so that the remaining handlers are still installed after
        // one fails.
        _installed = ::sigaction(number, &action, nullptr) == 0 && _installed;
    }
}

void SessionSignals::release()
{
    for (const int number : handled) {
        std::signal(number, SIG_DFL);
    }
}

SessionSignals::~SessionSignals()
{
    // Handlers go first: a late signal must not write to a closed pipe end.
    release();
    delete _notifier;
    for (int &end : pipeEnds) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

void SessionSignals::_read()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1) {
        emit received(int(byte));
    }
}
