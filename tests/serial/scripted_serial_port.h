/*
 * The adapter shares one PortScript and one PortLog with each handle it opens. Write steps used up
 * by one handle are therefore gone for the next, and a test can still read the log after the
 * handle is destroyed. Scripted errors are raised as GlassSerialException, and calls without one
 * succeed at once.
 */
#pragma once

// A serial back end that follows a script, for faults no real port produces on demand: a write
// that reports more than it was offered, a library error in mid-send, a failing enumeration.

#include "services/tables/glass_serial_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

// A default script describes a port that works: no errors, and every write accepted in full. The
// port list is empty, but opening does not consult it.
struct PortScript {
    QStringList ports{};
    std::optional<QString> listError{};
    std::optional<QString> openError{};
    std::optional<QString> configureError{};
    // One step per write: the count the library reports, or the text of an error it raises.
    // A write beyond the script accepts everything offered.
    QList<std::variant<int, QString>> writes{};
};

// Opens and writes are recorded even when they then fail, whereas configured is set just on
// success.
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
        : _script(std::move(script))
        , _log(std::move(log))
    {
    }

    void configure(const GlassSerialSettings &settings) override
    {
        if (_script->configureError) {
            throw GlassSerialException(*_script->configureError);
        }
        _log->configured = settings;
    }

    int blockingWrite(const char *data, std::size_t size, unsigned timeoutMs) override
    {
        _log->offered << qint64(size);
        _log->timeouts << timeoutMs;
        // Each write uses up one step. With the steps 3 and an error, a first write of 10 bytes
        // returns 3 and the second throws.
        const std::variant<int, QString> step =
            _script->writes.isEmpty() ? std::variant<int, QString>(int(size)) : _script->writes.takeFirst();
        if (const auto *error = std::get_if<QString>(&step)) {
            throw GlassSerialException(*error);
        }
        const int count = std::get<int>(step);
        // An impossible count is returned as it stands but copies nothing: 12 reported for 10
        // offered bytes would read past the end of data. Zero and negative counts add nothing
        // either.
        if (count > 0 && std::size_t(count) <= size) {
            _log->accepted.append(data, count);
        }
        return count;
    }

    qint64 outputWaiting() override { return 0; }
    // Returns at once, without using the deadline, the stop token or the progress callback.
    void drain(std::chrono::steady_clock::time_point, std::stop_token, const std::function<void(qint64)> &) override
    {
        ++_log->drains;
    }
    qint64 discardOutput() override
    {
        ++_log->flushes;
        return 0;
    }
    void close() override { ++_log->closes; }

private:
    std::shared_ptr<PortScript> _script;
    std::shared_ptr<PortLog> _log;
};

class ScriptedPortAdapter final : public SerialPortAdapter {
public:
    explicit ScriptedPortAdapter(PortScript script)
        : _script(std::make_shared<PortScript>(std::move(script)))
        , _log(std::make_shared<PortLog>())
    {
    }

    // A const method can still write to the log, because a const shared_ptr does not make the
    // object it points to const.
    QStringList listPorts() const override
    {
        ++_log->listCalls;
        if (_script->listError) {
            throw GlassSerialException(*_script->listError);
        }
        return _script->ports;
    }

    std::unique_ptr<SerialPortHandle> open(const QString &portName) const override
    {
        _log->opened << portName;
        if (_script->openError) {
            throw GlassSerialException(*_script->openError);
        }
        return std::make_unique<ScriptedPortHandle>(_script, _log);
    }

    // Refers to the live log, so later calls show up through a reference already held.
    const PortLog &log() const { return *_log; }

private:
    std::shared_ptr<PortScript> _script;
    std::shared_ptr<PortLog> _log;
};
