// Preloaded into serial tests: a pseudo-terminal has no modem lines, and libserialport reads
// and sets them when it opens and configures a port. This answers the four modem-line requests
// on a pseudo-terminal from a remembered state; every other call goes to the C library.
//
// A pseudo-terminal never holds output back either, nor takes time to send. While the file
// pacedLineMarker exists (it holds a rate in bytes a second), or the file heldLineMarker exists
// (a line held off by flow control), the port keeps what the program writes in a 4096-byte output
// queue of its own and a thread puts it on the pseudo-terminal at that rate (held: not at all). A
// write takes no more than there is room for, the output queue reads as what has not yet gone
// out, a flush of the output drops it, and tcflow suspends and resumes it, so a stopped send
// leaves at the far end exactly what left the queue. While heldLineMarker exists, the output
// queue of any other pseudo-terminal reads as stuck.
//
// Nor can it be pulled out mid-send like a USB adapter: after zerna_null_modem_vanish_after(n)
// the port takes n more bytes and then fails every write with EIO, as a vanished device does,
// until it is called with -1.
//
// A pseudo-terminal also forces 8 data bits and no parity whatever it is asked for, so the
// settings last asked of each pseudo-terminal are kept here for the tests to read back
// (zerna_null_modem_requested_settings).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<int> lines{TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR};

bool isPseudoTerminalSlave(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    const unsigned int deviceMajor = major(st.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143; // UNIX98_PTY_SLAVE_MAJOR and its range
}

std::mutex requestedMutex;
std::map<dev_t, termios> requested; // by device

dev_t deviceOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_rdev : 0;
}

constexpr const char *heldLineMarker = "/dev/shm/zerna-line-held";

using IoctlFunction = int (*)(int, unsigned long, ...);

constexpr const char *pacedLineMarker = "/dev/shm/zerna-line-paced";

// The port's own device, so that only its writes are paced.
bool isThePort(int fd)
{
    static const dev_t port = [] {
        const char *path = std::getenv("ZERNA_SERIAL_PORT");
        struct stat st {};
        return path != nullptr && ::stat(path, &st) == 0 ? st.st_rdev : dev_t(0);
    }();
    return port != 0 && isPseudoTerminalSlave(fd) && deviceOf(fd) == port;
}

using WriteFunction = ssize_t (*)(int, const void *, size_t);

WriteFunction realWrite()
{
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    return next;
}

// The paced rate in bytes a second; 0 when the line is not paced.
long pacedRate()
{
    std::FILE *file = std::fopen(pacedLineMarker, "re");
    if (file == nullptr) {
        return 0;
    }
    long rate = 0;
    if (std::fscanf(file, "%ld", &rate) != 1) {
        rate = 0;
    }
    std::fclose(file);
    return rate > 0 ? rate : 0;
}

bool lineHeld() { return ::access(heldLineMarker, F_OK) == 0; }

// The port keeps its output in a queue of its own while the line is paced or held.
bool queueInUse() { return lineHeld() || pacedRate() > 0; }

// The port's simulated output queue: what the program wrote and the line has not yet sent. A
// thread of its own writes it to the pseudo-terminal, through a duplicate of the port's
// descriptor that lives only while something waits (so a closed port leaves no descriptor open
// once its queue is empty).
class LineQueue final {
public:
    long waiting()
    {
        const std::lock_guard lock(_mutex);
        return long(_held.size());
    }

    // Takes what fits of `size` bytes, waiting a little for room for a few of them (as a UART's
    // driver takes what fits); -1 with EAGAIN when there is none.
    long take(int fd, const char *data, long size)
    {
        std::unique_lock lock(_mutex);
        const long least = std::min(size, 64L);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (queueSize - long(_held.size()) < least) {
            if (_changed.wait_until(lock, until) == std::cv_status::timeout && queueSize - long(_held.size()) < least) {
                errno = EAGAIN;
                return -1;
            }
        }
        const long room = std::min(size, queueSize - long(_held.size()));
        if (_out < 0) {
            _out = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        _held.append(data, size_t(room));
        if (!_running) {
            _running = true;
            std::thread([this] { _deliver(); }).detach();
        }
        _changed.notify_all();
        return room;
    }

    void flush()
    {
        const std::lock_guard lock(_mutex);
        _held.clear();
        _release();
        _changed.notify_all();
    }

    void suspend(bool suspended)
    {
        const std::lock_guard lock(_mutex);
        _suspended = suspended;
        _changed.notify_all();
    }

private:
    static constexpr long queueSize = 4096;

    void _release()
    {
        if (_out >= 0) {
            ::close(_out);
            _out = -1;
        }
    }

    // Sends at the line's rate in steps of a few milliseconds. Each step writes and counts under
    // the lock, so the queue's length, a flush and a suspension always agree with the far end.
    void _deliver()
    {
        std::unique_lock lock(_mutex);
        double allowance = 0;
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            if (_held.empty()) {
                _changed.wait(lock, [this] { return !_held.empty(); });
                allowance = 0;
                last = std::chrono::steady_clock::now();
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            lock.lock();
            const auto now = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(now - last).count();
            last = now;
            const long rate = pacedRate();
            if (_suspended || lineHeld() || _held.empty()) {
                allowance = 0;
                continue;
            }
            long due = long(_held.size());
            if (rate > 0) {
                allowance = std::min(allowance + seconds * double(rate), double(queueSize));
                due = std::min(due, long(allowance));
            }
            if (due <= 0) {
                continue;
            }
            const ssize_t written = _out >= 0 ? realWrite()(_out, _held.data(), size_t(due)) : -1;
            if (written <= 0) {
                // The pseudo-terminal is full (its reader is slow): try again at the next step.
                continue;
            }
            allowance = std::max(0.0, allowance - double(written));
            _held.erase(0, size_t(written));
            if (_held.empty()) {
                _release();
            }
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _held;
    int _out = -1;
    bool _suspended = false;
    bool _running = false;
};

LineQueue &lineQueue()
{
    // Never destroyed: its thread may still run while the program ends.
    static auto *queue = new LineQueue;
    return *queue;
}

std::atomic<long long> vanishBudget{-1}; // bytes the port still takes; -1: no limit

} // namespace

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    if (size == 0 || !isThePort(fd)) {
        return realWrite()(fd, data, size);
    }
    const long long left = vanishBudget.load();
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    if (left > 0) {
        size = std::min<size_t>(size, static_cast<size_t>(left));
    }
    ssize_t written = 0;
    // Behind what the queue still holds, even once the line is no longer paced.
    if (!queueInUse() && lineQueue().waiting() == 0) {
        written = realWrite()(fd, data, size);
    } else {
        written = lineQueue().take(fd, static_cast<const char *>(data), long(std::min<size_t>(size, 1 << 20)));
    }
    if (written > 0 && left > 0) {
        vanishBudget.fetch_sub(written);
    }
    return written;
}

extern "C" __attribute__((visibility("default"))) void zerna_null_modem_vanish_after(long long bytes)
{
    vanishBudget.store(bytes);
}

extern "C" int tcflush(int fd, int queue) noexcept
{
    using TcflushFunction = int (*)(int, int);
    static const auto next = reinterpret_cast<TcflushFunction>(::dlsym(RTLD_NEXT, "tcflush"));
    // The queue here is the port's output queue; what the pseudo-terminal holds has gone out on
    // the line already, so its own flush would drop bytes the program counts as sent.
    if ((queue == TCOFLUSH || queue == TCIOFLUSH) && isThePort(fd) && (queueInUse() || lineQueue().waiting() > 0)) {
        lineQueue().flush();
        return queue == TCIOFLUSH ? next(fd, TCIFLUSH) : 0;
    }
    return next(fd, queue);
}

// The port's output is suspended in its own queue; the pseudo-terminal is left running, as the
// queue's thread writes to it.
extern "C" int tcflow(int fd, int action) noexcept
{
    using TcflowFunction = int (*)(int, int);
    static const auto next = reinterpret_cast<TcflowFunction>(::dlsym(RTLD_NEXT, "tcflow"));
    if ((action == TCOOFF || action == TCOON) && isThePort(fd)) {
        lineQueue().suspend(action == TCOOFF);
        return 0;
    }
    return next(fd, action);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    static const auto next = reinterpret_cast<IoctlFunction>(::dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);

    const bool modemRequest = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (modemRequest && isPseudoTerminalSlave(fd)) {
        int *value = static_cast<int *>(argument);
        switch (request) {
        case TIOCMGET:
            *value = lines.load();
            break;
        case TIOCMSET:
            lines.store(*value);
            break;
        case TIOCMBIS:
            lines.fetch_or(*value);
            break;
        case TIOCMBIC:
            lines.fetch_and(~*value);
            break;
        }
        return 0;
    }
    if (request == TIOCOUTQ && isThePort(fd) && (queueInUse() || lineQueue().waiting() > 0)) {
        *static_cast<int *>(argument) = int(lineQueue().waiting());
        return 0;
    }
    if (request == TIOCOUTQ && isPseudoTerminalSlave(fd) && lineHeld()) {
        *static_cast<int *>(argument) = 4096;
        return 0;
    }
    return next(fd, request, argument);
}

extern "C" int tcsetattr(int fd, int action, const termios *settings) noexcept
{
    using TcsetattrFunction = int (*)(int, int, const termios *);
    static const auto next = reinterpret_cast<TcsetattrFunction>(::dlsym(RTLD_NEXT, "tcsetattr"));
    const int result = next(fd, action, settings);
    if (result == 0 && settings != nullptr && isPseudoTerminalSlave(fd)) {
        const std::lock_guard lock(requestedMutex);
        requested[deviceOf(fd)] = *settings;
    }
    return result;
}

// The settings last asked of the pseudo-terminal at path; false when none was asked yet.
extern "C" __attribute__((visibility("default"))) bool zerna_null_modem_requested_settings(const char *path,
                                                                                           termios *settings)
{
    struct stat st {};
    if (::stat(path, &st) != 0) {
        return false;
    }
    const std::lock_guard lock(requestedMutex);
    const auto found = requested.find(st.st_rdev);
    if (found == requested.end()) {
        return false;
    }
    *settings = found->second;
    return true;
}
