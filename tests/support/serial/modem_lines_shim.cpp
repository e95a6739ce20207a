// Preloaded into serial tests: a pseudo-terminal has no modem lines, and libserialport reads
// and sets them when it opens and configures a port. This answers the four modem-line requests
// on a pseudo-terminal from a remembered state; every other call goes to the C library.
//
// A pseudo-terminal never holds output back either. While the file heldLineMarker exists, the
// output queue of a pseudo-terminal reads as stuck (as on a line held off by flow control), so
// tests can show that a send does not wait on it for ever.
//
// Nor does it take time to send: while the file pacedLineMarker exists (it holds a rate in bytes
// a second), the port behaves as a line of that rate behind a 4096-byte output queue. A write
// waits for some room in the queue and takes no more than there is, the output queue reads as
// what has not yet gone out at that rate, and a flush of the output empties it.
//
// Nor can it be pulled out mid-send like a USB adapter: after zerna_null_modem_vanish_after(n)
// the port takes n more bytes and then fails every write with EIO, as a vanished device does,
// until it is called with -1.
//
// A pseudo-terminal also forces 8 data bits and no parity whatever it is asked for, so the
// settings last asked of each pseudo-terminal are kept here for the tests to read back
// (zerna_null_modem_requested_settings).
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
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
constexpr long pacedQueueSize = 4096;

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

// The simulated output queue of the paced line.
class PacedQueue final {
public:
    // Bytes not yet gone out.
    long waiting(long rate)
    {
        const std::lock_guard lock(_mutex);
        return settle(rate);
    }

    // How many of `wanted` bytes the queue can take, after waiting for room for a few of them
    // (as a UART's driver takes what fits and reports the rest as not written).
    long makeRoom(long rate, long wanted)
    {
        const long least = std::min(wanted, 64L);
        for (;;) {
            long room = 0;
            {
                const std::lock_guard lock(_mutex);
                room = pacedQueueSize - settle(rate);
            }
            if (room >= least) {
                return std::min(room, wanted);
            }
            std::this_thread::sleep_for(std::chrono::microseconds((least - room) * 1000000 / rate + 1));
        }
    }

    void add(long bytes)
    {
        const std::lock_guard lock(_mutex);
        _queued += bytes;
    }

    void clear()
    {
        const std::lock_guard lock(_mutex);
        _queued = 0;
    }

private:
    long settle(long rate)
    {
        const auto now = std::chrono::steady_clock::now();
        const double gone = std::chrono::duration<double>(now - _since).count() * double(rate);
        if (gone >= 1.0 || _queued == 0) {
            _queued = std::max(0L, _queued - long(gone));
            _since = now;
        }
        return _queued;
    }

    std::mutex _mutex;
    long _queued = 0;
    std::chrono::steady_clock::time_point _since = std::chrono::steady_clock::now();
};

PacedQueue pacedQueue;

std::atomic<long long> vanishBudget{-1}; // bytes the port still takes; -1: no limit

} // namespace

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using WriteFunction = ssize_t (*)(int, const void *, size_t);
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    if (size == 0 || !isThePort(fd)) {
        return next(fd, data, size);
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
    if (const long rate = pacedRate(); rate == 0) {
        written = next(fd, data, size);
    } else {
        const long room = pacedQueue.makeRoom(rate, long(std::min<size_t>(size, pacedQueueSize)));
        written = next(fd, data, size_t(room));
        if (written > 0) {
            pacedQueue.add(long(written));
        }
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
    if ((queue == TCOFLUSH || queue == TCIOFLUSH) && isThePort(fd)) {
        pacedQueue.clear();
    }
    return next(fd, queue);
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
    if (request == TIOCOUTQ && isPseudoTerminalSlave(fd) && ::access(heldLineMarker, F_OK) == 0) {
        *static_cast<int *>(argument) = 4096;
        return 0;
    }
    if (request == TIOCOUTQ && isThePort(fd)) {
        if (const long rate = pacedRate(); rate > 0) {
            *static_cast<int *>(argument) = int(pacedQueue.waiting(rate));
            return 0;
        }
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
