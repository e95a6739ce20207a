#pragma once

#include "models/app_config.h"
#include "services/tables/glass_send_result.h"
#include "services/tables/serial_port_adapter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

// Where a running send stands: bytes the port has accepted so far and, of those, bytes still in
// its output queue. Several of these may come before the send's result, never after it.
struct SerialSendProgress final {
    qint64 accepted = 0;
    qint64 waiting = 0;
    qint64 total = 0;

    // Bytes that have left the port.
    qint64 onLine() const { return std::clamp<qint64>(accepted - waiting, 0, accepted); }

    bool operator==(const SerialSendProgress &) const = default;
};

using SerialProgressPort = std::function<void(SerialSendProgress)>;

// What the background worker receives for one send.
struct SerialSendRequest final {
    AppConfig config{};
    QString r01Conteudo{};
    // Takes the single result of the send.
    std::function<void(GlassSerialSendResult)> replyPort{};
    // Takes where the send stands, about ten times a second at most; may be empty.
    SerialProgressPort progressPort{};
    // Asked when the caller stops waiting; checked between the blocking steps.
    std::stop_token stop{};
    // Bounds the drain, whether or not a stop comes.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
};

// Sends an R01 file to cutting table 1 over a serial port. Every step blocks: it runs only
// inside the background worker of a send (or the settings dialog's enumeration).
class GlassSerialService final {
public:
    explicit GlassSerialService(std::shared_ptr<const SerialPortAdapter> adapter = createPlatformSerialPortAdapter());

    // Never raises for an expected failure; only a failing enumeration escapes. The drain ends at
    // the deadline at the latest; a stop request ends the send between its blocking steps.
    // With a progress port each write waits at most a tenth of a second, and the port hears
    // where the send stands at most every 100 ms, and once more when the queue has emptied;
    // nothing after a stop request.
    GlassSerialSendResult enviarR01(const AppConfig &config, const QString &r01Conteudo, std::stop_token stop = {},
                                    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now()
                                                                                     + std::chrono::seconds(15),
                                    const SerialProgressPort &progress = {}) const;

    static QByteArray r01ToBytes(const QString &text);
    static GlassSerialSettings settingsFromConfig(const AppConfig &config);
    // Serial port names as the library lists them (used by the settings dialog).
    static QStringList availablePorts();
    // The same, each with its description where the system gives one.
    static QList<SerialPortInfo> describedPorts();

    static QString _portUnavailableMessage(const QString &porta, const QStringList &availablePorts);

    static int _mapDataBits(qint64 value);
    static int _mapParity(const QString &value);
    static int _mapStopBits(qint64 value);
    static int _mapFlowControl(const QString &value);

    // Entry of the background worker: sends exactly one result on request.replyPort.
    static void _serialSendWorkerEntry(SerialSendRequest request);
    static void _serialSendWorkerEntry(SerialSendRequest request, const GlassSerialService &service);

private:
    std::shared_ptr<const SerialPortAdapter> _adapter;
};
