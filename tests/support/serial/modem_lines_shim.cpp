// Preloaded into serial tests: a pseudo-terminal has no modem lines, and libserialport reads
// and sets them when it opens and configures a port. This answers the four modem-line requests
// on a pseudo-terminal from a remembered state; every other call goes to the C library.
//
// A pseudo-terminal never holds output back either. While the file heldLineMarker exists, the
// output queue of a pseudo-terminal reads as stuck (as on a line held off by flow control), so
// tests can show that a send does not wait on it for ever.
#include <dlfcn.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdarg>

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

    const bool modemRequest =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (modemRequest && isPseudoTerminalSlave(fd)) {
        int *value = static_cast<int *>(argument);
        switch (request) {
        case TIOCMGET: *value = lines.load(); break;
        case TIOCMSET: lines.store(*value); break;
        case TIOCMBIS: lines.fetch_or(*value); break;
        case TIOCMBIC: lines.fetch_and(~*value); break;
        }
        return 0;
    }
    if (request == TIOCOUTQ && isPseudoTerminalSlave(fd) && ::access(heldLineMarker, F_OK) == 0) {
        *static_cast<int *>(argument) = 4096;
        return 0;
    }
    return next(fd, request, argument);
}
