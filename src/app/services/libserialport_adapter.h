#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>

struct GlassSerialSettings;

// One open port for one send. Owns the library's port and, once configured, its configuration;
// close() releases both and is safe to call more than once.
class SerialPortHandle {
public:
    virtual ~SerialPortHandle() = default;

    virtual void configure(const GlassSerialSettings &settings) = 0;
    // What the library reports for one blocking write: bytes accepted, or a negative code that
    // carries no OS error. Raises GlassSerialException for a library error.
    virtual int blockingWrite(const char *data, std::size_t size, unsigned timeoutMs) = 0;
    // Waits until the output has left the port, the deadline passes or a stop is asked; output
    // still queued then is discarded so that the close cannot block. Never fails the send.
    virtual void drain(std::chrono::steady_clock::time_point deadline, std::stop_token stop) = 0;
    // Discards output not yet transmitted.
    virtual void flushOutput() = 0;
    virtual void close() = 0;
};

// Enumerates and opens serial ports.
class SerialPortAdapter {
public:
    virtual ~SerialPortAdapter() = default;

    // Port names in the library's order. Raises GlassSerialException for a library error.
    virtual QStringList listPorts() const = 0;
    // Opens the port for writing only. Raises GlassSerialException when it cannot.
    virtual std::unique_ptr<SerialPortHandle> open(const QString &portName) const = 0;
};

// The real back end over libserialport.
class LibSerialPortAdapter final : public SerialPortAdapter {
public:
    QStringList listPorts() const override;
    std::unique_ptr<SerialPortHandle> open(const QString &portName) const override;
};
