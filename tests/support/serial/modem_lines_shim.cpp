// Preloaded into serial tests: a pseudo-terminal has no modem lines, and libserialport reads
// and sets them when it opens and configures a port. This answers the four modem-line requests
// on a pseudo-terminal from a remembered state; every other call goes to the C library.
//
// A pseudo-terminal never holds output back either. While the file heldLineMarker exists, the
// output queue of a pseudo-terminal reads as stuck (as on a line held off by flow control), so
// tests can show that a send does not wait on it for ever.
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

#include <atomic>
#include <cstdarg>
#include <map>
#include <mutex>

namespace {

std::atomic<int> lines{TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR};

bool isPseudoTerminalSlave(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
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

} // namespace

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
    if (::stat(path, &st) != 0)
        return false;
    const std::lock_guard lock(requestedMutex);
    const auto found = requested.find(st.st_rdev);
    if (found == requested.end())
        return false;
    *settings = found->second;
    return true;
}
