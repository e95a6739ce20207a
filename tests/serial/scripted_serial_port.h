#pragma once

// A serial back end that follows a script, for faults no real port produces on demand: a write
// that reports more than it was offered, a library error in mid-send, a failing enumeration.

#include "services/glass_serial_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

struct PortScript {
    QStringList ports{};
    std::optional<QString> listError{};
    std::optional<QString> openError{};
    std::optional<QString> configureError{};
    // One step per write: the count the library reports, or the text of an error it raises.
    // A write beyond the script accepts everything offered.
    QList<std::variant<int, QString>> writes{};
};

struct PortLog {
    int listCalls = 0;
    QStringList opened;
    std::optional<GlassSerialSettings> configured;
    QList<qint64> offered;
    QList<unsigned> timeouts;
    QByteArray accepted;
    int drains = 0;
    int flushes = 0;
    int closes = 0;
};

class ScriptedPortHandle final : public SerialPortHandle {
public:
    ScriptedPortHandle(std::shared_ptr<PortScript> script, std::shared_ptr<PortLog> log)
        : script_(std::move(script))
        , log_(std::move(log))
    {
    }

    void configure(const GlassSerialSettings &settings) override
    {
        if (script_->configureError)
            throw GlassSerialException(*script_->configureError);
        log_->configured = settings;
    }

    int blockingWrite(const char *data, std::size_t size, unsigned timeoutMs) override
    {
        log_->offered << qint64(size);
        log_->timeouts << timeoutMs;
        const std::variant<int, QString> step =
            script_->writes.isEmpty() ? std::variant<int, QString>(int(size)) : script_->writes.takeFirst();
        if (const auto *error = std::get_if<QString>(&step))
            throw GlassSerialException(*error);
        const int count = std::get<int>(step);
        if (count > 0 && std::size_t(count) <= size)
            log_->accepted.append(data, count);
        return count;
    }

    qint64 outputWaiting() override { return 0; }
    void drain(std::chrono::steady_clock::time_point, std::stop_token, const std::function<void(qint64)> &) override
    {
        ++log_->drains;
    }
    void flushOutput() override { ++log_->flushes; }
    void close() override { ++log_->closes; }

private:
    std::shared_ptr<PortScript> script_;
    std::shared_ptr<PortLog> log_;
};

class ScriptedPortAdapter final : public SerialPortAdapter {
public:
    explicit ScriptedPortAdapter(PortScript script)
        : script_(std::make_shared<PortScript>(std::move(script)))
        , log_(std::make_shared<PortLog>())
    {
    }

    QStringList listPorts() const override
    {
        ++log_->listCalls;
        if (script_->listError)
            throw GlassSerialException(*script_->listError);
        return script_->ports;
    }

    std::unique_ptr<SerialPortHandle> open(const QString &portName) const override
    {
        log_->opened << portName;
        if (script_->openError)
            throw GlassSerialException(*script_->openError);
        return std::make_unique<ScriptedPortHandle>(script_, log_);
    }

    const PortLog &log() const { return *log_; }

private:
    std::shared_ptr<PortScript> script_;
    std::shared_ptr<PortLog> log_;
};
