#include "services/tables/platform/libserialport/serial_libserialport_adapter.h"

#include <libserialport.h>

#include <QDir>
#include <QFileInfo>
#include <QMultiHash>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>

#ifdef __linux__
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

// The library's last error as text; must be read right after the failing call, on its thread.
QString lastErrorMessage()
{
    char *raw = sp_last_error_message();
    QString message = raw ? QString::fromLocal8Bit(raw).trimmed() : QString();
    if (raw) {
        sp_free_error_message(raw);
    }
    return message;
}

// A negative return is an error only when the OS reported one; otherwise the caller carries on
// (a write then reports that count and the send fails as "not accepted").
void raiseOnLibraryError(int ret)
{
    if (ret >= 0) {
        return;
    }
    const int code = sp_last_error_code();
    if (code == 0) {
        return;
    }
    const QString message = lastErrorMessage();
    throw GlassSerialException(
        QStringLiteral("Erro da porta COM: %1 (código %2).").arg(message, QString::number(code)));
}

// The OS handle is a file descriptor on Unix and a HANDLE on Windows.
bool hasOsHandle(sp_port *port)
{
#ifdef _WIN32
    void *handle = nullptr;
    return sp_get_port_handle(port, &handle) == SP_OK && reinterpret_cast<std::intptr_t>(handle) > 0;
#else
    int fd = -1;
    return sp_get_port_handle(port, &fd) == SP_OK && fd > 0;
#endif
}

class LibSerialPortHandle final : public SerialPortHandle {
public:
    explicit LibSerialPortHandle(sp_port *port)
        : _port(port)
    {
    }
    ~LibSerialPortHandle() override { close(); }
    Q_DISABLE_COPY_MOVE(LibSerialPortHandle)

    void configure(const GlassSerialSettings &settings) override
    {
        sp_port_config *config = nullptr;
        raiseOnLibraryError(sp_new_config(&config));
        // Attached at once, so that close() frees it whatever fails below.
        if (_config) {
            sp_free_config(_config);
        }
        _config = config;
        const int baud = int(std::clamp<qint64>(settings.baudRate, INT_MIN, INT_MAX));
        raiseOnLibraryError(sp_set_config_baudrate(config, baud));
        raiseOnLibraryError(sp_set_config_bits(config, settings.dataBits));
        raiseOnLibraryError(sp_set_config_parity(config, sp_parity(settings.parity)));
        raiseOnLibraryError(sp_set_config_stopbits(config, settings.stopBits));
        raiseOnLibraryError(sp_set_config_flowcontrol(config, sp_flowcontrol(settings.flowControl)));
#ifdef __linux__
        setHardwareFlowControl(sp_flowcontrol(settings.flowControl) == SP_FLOWCONTROL_RTSCTS);
#endif
        raiseOnLibraryError(sp_set_config(_port, config));
    }

    // As sp_blocking_write, but a write that fails after part of the data was accepted gives that
    // part (the next call fails): the library's own call reports only the error, and the send log
    // would say nothing went out of a file the machine holds half of.
    int blockingWrite(const char *data, std::size_t size, unsigned timeoutMs) override
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        sp_event_set *events = nullptr;
        const auto freeEvents = qScopeGuard([&events] {
            if (events) {
                sp_free_event_set(events);
            }
        });
        for (;;) {
            int n = sp_nonblocking_write(_port, data + done, size - done);
#ifndef _WIN32
            // A full output queue: this version of the library reports it as a failure.
            if (n < 0 && (sp_last_error_code() == EAGAIN || sp_last_error_code() == EWOULDBLOCK)) {
                n = 0;
            }
#endif
            if (n < 0) {
                if (done > 0) {
                    return int(done);
                }
                raiseOnLibraryError(n);
                return n;
            }
            done += std::size_t(n);
            if (done >= size) {
                return int(done);
            }
            int waitMs = 0; // 0: no time-out, as for sp_blocking_write
            if (timeoutMs > 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    return int(done);
                }
                waitMs = int(std::min<long long>(left, INT_MAX));
            }
            if (!events) {
                raiseOnLibraryError(sp_new_event_set(&events));
                raiseOnLibraryError(sp_add_port_events(events, _port, SP_EVENT_TX_READY));
            }
            const int waited = sp_wait(events, unsigned(waitMs));
            if (waited < 0) {
                if (done > 0) {
                    return int(done);
                }
                raiseOnLibraryError(waited);
                return waited;
            }
        }
    }

    // sp_drain() has no time-out and blocks for good on a line held off by flow control, so
    // the output queue is polled instead, as the library itself suggests.
    qint64 outputWaiting() override { return std::max<int>(sp_output_waiting(_port), 0); }

    void drain(std::chrono::steady_clock::time_point deadline, std::stop_token stop,
               const std::function<void(qint64)> &waiting) override
    {
        using namespace std::chrono_literals;
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            const int queued = sp_output_waiting(_port);
            if (waiting) {
                waiting(std::max(queued, 0));
            }
            if (queued <= 0) {
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (stop.stop_requested() || now >= deadline) {
                const qint64 discarded = discardOutput();
                if (waiting) {
                    waiting(discarded);
                }
                return;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
    }

    qint64 discardOutput() override
    {
#ifdef __linux__
        // Suspended while counted: a byte going out between the count and the flush would reach
        // the table uncounted.
        int fd = -1;
        const bool suspended = sp_get_port_handle(_port, &fd) == SP_OK && fd > 0 && ::tcflow(fd, TCOOFF) == 0;
#endif
        const qint64 queued = outputWaiting();
        sp_flush(_port, SP_BUF_OUTPUT);
#ifdef __linux__
        if (suspended) {
            ::tcflow(fd, TCOON);
        }
#endif
        return queued;
    }

    void close() override
    {
        if (!_port) {
            return;
        }
        if (hasOsHandle(_port)) {
#ifdef __linux__
            // The lock goes with the descriptor; the exclusive mode is the terminal's and would
            // outlive us.
            int fd = -1;
            if (sp_get_port_handle(_port, &fd) == SP_OK && fd > 0) {
                ::ioctl(fd, TIOCNXCL);
            }
#endif
            sp_close(_port);
        }
        if (_config) {
            sp_free_config(_config);
        }
        sp_free_port(_port);
        _config = nullptr;
        _port = nullptr;
    }

private:
#ifdef __linux__
    // libserialport 0.1.1 puts CRTSCTS among the input flags, where the kernel ignores it: RTS/CTS
    // would never reach the line (and a setting left on the port by another program would stay).
    // Set in the control flags beforehand, where the library leaves it as it finds it.
    void setHardwareFlowControl(bool on)
    {
        int fd = -1;
        raiseOnLibraryError(sp_get_port_handle(_port, &fd));
        termios settings{};
        if (::tcgetattr(fd, &settings) == 0) {
            settings.c_iflag &= ~tcflag_t(CRTSCTS);
            if (on) {
                settings.c_cflag |= CRTSCTS;
            } else {
                settings.c_cflag &= ~tcflag_t(CRTSCTS);
            }
            if (::tcsetattr(fd, TCSANOW, &settings) == 0) {
                return;
            }
        }
        const int code = errno;
        throw GlassSerialException(QStringLiteral("Erro da porta COM: %1 (código %2).")
                                       .arg(QString::fromLocal8Bit(std::strerror(code)), QString::number(code)));
    }
#endif

    sp_port *_port = nullptr;
    sp_port_config *_config = nullptr;
};

} // namespace

QStringList LibSerialPortAdapter::listPorts() const
{
    sp_port **list = nullptr;
    const int ret = sp_list_ports(&list);
    if (ret < 0) {
        raiseOnLibraryError(ret);
        return {};
    }
    QStringList names;
    for (int i = 0; list && list[i]; ++i) {
        names << QString::fromUtf8(sp_get_port_name(list[i]));
    }
    sp_free_port_list(list);
    return names;
}

namespace {

// The stable names udev gives a port (USB adapters get one per serial number), by the device
// each one points at.
QMultiHash<QString, QString> byIdPaths()
{
    QMultiHash<QString, QString> paths;
#ifdef __linux__
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty()) {
            paths.insert(target, link.absoluteFilePath());
        }
    }
#endif
    return paths;
}

} // namespace

QList<SerialPortInfo> LibSerialPortAdapter::describePorts() const
{
    sp_port **list = nullptr;
    const int ret = sp_list_ports(&list);
    if (ret < 0) {
        raiseOnLibraryError(ret);
        return {};
    }
    const auto freeList = qScopeGuard([list] { sp_free_port_list(list); });
    const QMultiHash<QString, QString> byId = byIdPaths();
    QList<SerialPortInfo> ports;
    for (int i = 0; list && list[i]; ++i) {
        SerialPortInfo port;
        port.name = QString::fromUtf8(sp_get_port_name(list[i]));
        QStringList parts;
        // Only a USB adapter's product name says more than the device's own name.
        if (sp_get_port_transport(list[i]) == SP_TRANSPORT_USB) {
            if (const char *product = sp_get_port_usb_product(list[i]); product != nullptr && *product != '\0') {
                parts << QString::fromUtf8(product).trimmed();
            } else if (const char *description = sp_get_port_description(list[i]); description != nullptr) {
                parts << QString::fromUtf8(description).trimmed();
            }
        }
        const QString device = QFileInfo(port.name).canonicalFilePath();
        if (!device.isEmpty()) {
            QStringList links = byId.values(device);
            links.sort();
            parts << links;
        }
        parts.removeAll(QString());
        port.description = parts.join(QStringLiteral(" — "));
        ports.append(port);
    }
    return ports;
}

namespace {

QString portInUseMessage(const QString &portName)
{
    return QStringLiteral("A porta %1 está a ser usada por outro programa.").arg(portName);
}

#ifdef __linux__
// Windows opens a port exclusively; here another program could open the line while a file goes
// out and mix its bytes in. The lock refuses at once programs that honour locks (and root, whom
// the exclusive mode does not stop); the exclusive mode refuses every other open by a non-root.
void holdExclusively(sp_port *port, const QString &portName)
{
    int fd = -1;
    if (sp_get_port_handle(port, &fd) != SP_OK || fd <= 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        sp_close(port);
        sp_free_port(port);
        if (code == EWOULDBLOCK) {
            throw GlassSerialException(portInUseMessage(portName), GlassSerialException::Tipo::PortaOcupada);
        }
        throw GlassSerialException(QStringLiteral("Não foi possível abrir a porta %1: %2")
                                       .arg(portName, QString::fromLocal8Bit(std::strerror(code))));
    }
    ::ioctl(fd, TIOCEXCL);
}
#endif

} // namespace

std::unique_ptr<SerialPortHandle> LibSerialPortAdapter::open(const QString &portName) const
{
    const QByteArray name = portName.toUtf8();
    sp_port *port = nullptr;
    raiseOnLibraryError(sp_get_port_by_name(name.constData(), &port));
    if (sp_open(port, SP_MODE_WRITE) != SP_OK) {
        const QString message = lastErrorMessage();
        const int code = sp_last_error_code();
        // Never opened, so only freed.
        sp_free_port(port);
#ifdef __linux__
        // Held in exclusive mode by another program.
        if (code == EBUSY) {
            throw GlassSerialException(portInUseMessage(portName), GlassSerialException::Tipo::PortaOcupada);
        }
#else
        Q_UNUSED(code)
#endif
        if (message.isEmpty()) {
            throw GlassSerialException(QStringLiteral("Não foi possível abrir a porta %1.").arg(portName));
        }
        throw GlassSerialException(QStringLiteral("Não foi possível abrir a porta %1: %2").arg(portName, message));
    }
#ifdef __linux__
    holdExclusively(port, portName);
#endif
    return std::make_unique<LibSerialPortHandle>(port);
}

std::shared_ptr<const SerialPortAdapter> createPlatformSerialPortAdapter()
{
    return std::make_shared<LibSerialPortAdapter>();
}
