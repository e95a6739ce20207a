#pragma once

// Test side of the virtual null-modem set up by with-null-modem.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace NullModem {

// True only inside with-null-modem: the library then sees nothing but the virtual ports.
inline bool active()
{
    return qEnvironmentVariableIntValue("ZERNA_NULL_MODEM_NAMESPACE") == 1
           && QFileInfo::exists(QStringLiteral("/sys/class/tty/.zerna-null-modem"));
}

inline QString port() { return qEnvironmentVariable("ZERNA_SERIAL_PORT"); }
inline QString portLowerCase() { return qEnvironmentVariable("ZERNA_SERIAL_PORT_LOWER"); }
inline QString refusedPort() { return qEnvironmentVariable("ZERNA_SERIAL_PORT_REFUSED"); }

// The line settings last asked of the port, as the preloaded shim saw them.
inline std::optional<termios> requestedSettings()
{
    using Reader = bool (*)(const char *, termios *);
    const auto reader = reinterpret_cast<Reader>(::dlsym(RTLD_DEFAULT, "zerna_null_modem_requested_settings"));
    termios settings{};
    if (reader == nullptr || !reader(QFile::encodeName(port()).constData(), &settings)) {
        return std::nullopt;
    }
    return settings;
}

// The settings the port's pseudo-terminal holds now: it keeps speed, stop bits and flow control,
// but always reports 8 data bits and no parity.
inline std::optional<termios> currentSettings()
{
    const int fd = ::open(QFile::encodeName(port()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    termios settings{};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    if (!read) {
        return std::nullopt;
    }
    return settings;
}

// Open file descriptors of this process.
inline int openFileCount()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// While alive, the port's output stays in its queue, as on a line held off by flow control: the
// queue takes 4096 bytes and then no more; a flush drops it.
class HeldLine final {
public:
    HeldLine() { QFile(path()).open(QIODevice::WriteOnly); }
    ~HeldLine() { QFile::remove(path()); }
    Q_DISABLE_COPY_MOVE(HeldLine)

private:
    static QString path() { return QStringLiteral("/dev/shm/zerna-line-held"); }
};

// While alive, the port sends at `bytesPerSecond` behind a 4096-byte output queue, as a real
// line does: the queue holds what has not gone out, reads accordingly, and a flush drops it.
class PacedLine final {
public:
    explicit PacedLine(int bytesPerSecond)
    {
        QFile marker(path());
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(QByteArray::number(bytesPerSecond));
        }
    }
    ~PacedLine() { QFile::remove(path()); }
    Q_DISABLE_COPY_MOVE(PacedLine)

private:
    static QString path() { return QStringLiteral("/dev/shm/zerna-line-paced"); }
};

// While alive, the port takes that many more bytes and then fails every write, as a USB adapter
// pulled out in the middle of a send. Does nothing outside with-null-modem.
class VanishingLine final {
public:
    explicit VanishingLine(long long bytes) { set(bytes); }
    ~VanishingLine() { set(-1); }
    Q_DISABLE_COPY_MOVE(VanishingLine)

    static bool available() { return function() != nullptr; }

private:
    using Setter = void (*)(long long);
    static Setter function()
    {
        return reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "zerna_null_modem_vanish_after"));
    }
    static void set(long long bytes)
    {
        if (const Setter f = function()) {
            f(bytes);
        }
    }
};

// While alive, the library lists no port at all.
class NoPortsListed final {
public:
    NoPortsListed()
    {
        const QDir dir(sysfs());
        for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (!entry.isSymLink()) {
                continue;
            }
            const QByteArray path = QFile::encodeName(entry.filePath());
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
            if (n <= 0) {
                continue;
            }
            target.truncate(n);
            _links.append({path, target});
            ::unlink(path.constData());
        }
    }
    ~NoPortsListed()
    {
        for (const auto &[path, target] : _links) {
            ::symlink(target.constData(), path.constData());
        }
    }
    Q_DISABLE_COPY_MOVE(NoPortsListed)

private:
    static QString sysfs() { return QStringLiteral("/sys/class/tty"); }

    QList<QPair<QByteArray, QByteArray>> _links;
};

// Another program holding the port as this one does: exclusive mode and a lock, until told to go.
class PortHeldElsewhere final {
public:
    PortHeldElsewhere()
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(_release) != 0) {
            return;
        }
        const QByteArray path = QFile::encodeName(NullModem::port());
        _pid = ::fork();
        if (_pid == 0) {
            // Only system calls here: the parent has threads.
            ::close(ready[0]);
            ::close(_release[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(_release[0], &c, 1);
            if (fd >= 0) {
                ::ioctl(fd, TIOCNXCL);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(_release[0]);
        char ok = 0;
        _held = _pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~PortHeldElsewhere()
    {
        ::close(_release[1]);
        if (_pid > 0) {
            ::waitpid(_pid, nullptr, 0);
        }
    }
    Q_DISABLE_COPY_MOVE(PortHeldElsewhere)
    bool held() const { return _held; }

private:
    int _release[2] = {-1, -1};
    pid_t _pid = -1;
    bool _held = false;
};

// The far end of the null-modem: what the port sends arrives here.
class Peer final {
public:
    Peer()
    {
        _fd = ::open(qPrintable(qEnvironmentVariable("ZERNA_SERIAL_PEER")), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (_fd >= 0) {
            termios tio{};
            ::tcgetattr(_fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(_fd, TCSANOW, &tio);
        }
    }
    ~Peer()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Q_DISABLE_COPY_MOVE(Peer)

    bool isOpen() const { return _fd >= 0; }

    // Everything that arrives until the line has been quiet for quietMs (or totalMs have passed).
    QByteArray readUntilQuiet(int quietMs = 300, int totalMs = 30000)
    {
        QByteArray received;
        QDeadlineTimer total(totalMs);
        char buffer[65536];
        while (!total.hasExpired()) {
            pollfd pfd{_fd, POLLIN, 0};
            if (::poll(&pfd, 1, quietMs) <= 0) {
                break;
            }
            const ssize_t n = ::read(_fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            received.append(buffer, n);
        }
        return received;
    }

    // Drops whatever an earlier case left on the line.
    void discard() { readUntilQuiet(100); }

private:
    int _fd = -1;
};

} // namespace NullModem
