#pragma once

#include "models/zerna_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

// Line settings of table 1 for one send, in libserialport's values.
struct GlassSerialSettings final {
    qint64 baudRate = 9600;
    int dataBits = 8;
    int parity = 0; // SP_PARITY_NONE, SP_PARITY_ODD, SP_PARITY_EVEN
    int stopBits = 1;
    int flowControl = 0; // SP_FLOWCONTROL_NONE, SP_FLOWCONTROL_XONXOFF, SP_FLOWCONTROL_RTSCTS

    bool operator==(const GlassSerialSettings &) const = default;
};

// Error inside the serial dispatch; its text is the Portuguese message alone. `portaOcupada`: the
// port is held by another program; `tempoLimite`: the send ran out of time or was told to stop.
class GlassSerialException final : public ZernaError {
public:
    enum class Tipo { Linha, PortaOcupada, TempoLimite };

    explicit GlassSerialException(QString message, Tipo tipo = Tipo::Linha)
        : ZernaError(std::move(message))
        , _tipo(tipo)
    {
    }

    Tipo tipo() const { return _tipo; }

private:
    Tipo _tipo;
};

// One open port for one send. Owns the library's port and, once configured, its configuration;
// close() releases both and is safe to call more than once.
class SerialPortHandle {
public:
    virtual ~SerialPortHandle() = default;

    virtual void configure(const GlassSerialSettings &settings) = 0;
    // What the library reports for one blocking write: bytes accepted, or a negative code that
    // carries no OS error. Raises GlassSerialException for a library error.
    virtual int blockingWrite(const char *data, std::size_t size, unsigned timeoutMs) = 0;
    // Bytes accepted but not yet on the line (the output queue); 0 when the library cannot say.
    virtual qint64 outputWaiting() = 0;
    // Waits until the output has left the port, the deadline passes or a stop is asked; output
    // still queued then is discarded so that the close cannot block. Never fails the send.
    // `waiting`, when given, hears the queue's length at each look; after a discard, last, the
    // count discarded.
    virtual void drain(std::chrono::steady_clock::time_point deadline, std::stop_token stop,
                       const std::function<void(qint64)> &waiting = {}) = 0;
    // Discards output not yet transmitted and gives how many bytes that was. The output is held
    // while it is counted, so what the count leaves out is exactly what went on the line.
    virtual qint64 discardOutput() = 0;
    virtual void close() = 0;
};

// A listed port and what the system says of it: the USB adapter's name, its stable
// /dev/serial/by-id/ path; empty when it says nothing.
struct SerialPortInfo {
    QString name;
    QString description;

    bool operator==(const SerialPortInfo &) const = default;
};

// Enumerates and opens serial ports. Calls block; the dispatch makes them on its background worker.
class SerialPortAdapter {
public:
    virtual ~SerialPortAdapter() = default;

    // Port names in the library's order. Raises GlassSerialException for a library error.
    virtual QStringList listPorts() const = 0;
    // The same list, each port with its description where the system gives one.
    virtual QList<SerialPortInfo> describePorts() const
    {
        QList<SerialPortInfo> ports;
        for (const QString &name : listPorts()) {
            ports.append({name, QString()});
        }
        return ports;
    }
    // Opens the port for writing only. Raises GlassSerialException when it cannot.
    virtual std::unique_ptr<SerialPortHandle> open(const QString &portName) const = 0;
};

// The back end of the platform the program was built for (libserialport on every platform).
std::shared_ptr<const SerialPortAdapter> createPlatformSerialPortAdapter();
