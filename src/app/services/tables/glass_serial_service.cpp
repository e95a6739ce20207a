#include "services/tables/glass_serial_service.h"

#include <algorithm>

namespace {

constexpr unsigned writeTimeoutMs = 5000;
// With a progress port each write returns after this at the latest, so that the worker can
// report between writes.
constexpr unsigned progressWriteMs = 100;

QString serialTimeLimitText() { return QStringLiteral("Tempo limite excedido ao enviar pela porta COM."); }

// Asked when the caller has stopped waiting: the worker gives up between steps and releases
// the port; its result is no longer read.
void stopIfAsked(const std::stop_token &stop)
{
    if (stop.stop_requested()) {
        throw GlassSerialException(serialTimeLimitText(), GlassSerialException::Tipo::TempoLimite);
    }
}

// Passes where the send stands to the progress port at most every _interval, keeping the bytes
// on the line from going back (the queue count and the accepted count are read apart).
class ProgressPace final {
public:
    ProgressPace(const SerialProgressPort &port, const std::stop_token &stop, qint64 total)
        : _port(port)
        , _stop(stop)
        , _total(total)
    {
    }

    bool due() const { return _port && std::chrono::steady_clock::now() - _last >= _interval; }

    void report(qint64 accepted, qint64 waiting, bool always = false)
    {
        // A worker told to stop is no longer listened to.
        if (!_port || _stop.stop_requested() || (!always && !due())) {
            return;
        }
        const qint64 onLine = std::max(_onLine, std::clamp<qint64>(accepted - waiting, 0, accepted));
        _onLine = onLine;
        _last = std::chrono::steady_clock::now();
        _port(SerialSendProgress{accepted, accepted - onLine, _total});
    }

private:
    static constexpr auto _interval = std::chrono::milliseconds(100);
    const SerialProgressPort &_port;
    const std::stop_token &_stop;
    const qint64 _total;
    qint64 _onLine = 0;
    // From the start: a send shorter than one interval is reported only when it ends.
    std::chrono::steady_clock::time_point _last = std::chrono::steady_clock::now();
};

CausaFalha causeOf(const std::exception &error)
{
    if (const auto *serial = dynamic_cast<const GlassSerialException *>(&error)) {
        switch (serial->tipo()) {
        case GlassSerialException::Tipo::PortaOcupada:
            return CausaFalha::PortaOcupada;
        case GlassSerialException::Tipo::TempoLimite:
            return CausaFalha::TempoLimite;
        case GlassSerialException::Tipo::Linha:
            break;
        }
    }
    return CausaFalha::Linha;
}

QString textOf(const std::exception &error)
{
    if (const auto *serial = dynamic_cast<const GlassSerialException *>(&error)) {
        return serial->message();
    }
    return QString::fromUtf8(error.what());
}

} // namespace

GlassSerialService::GlassSerialService(std::shared_ptr<const SerialPortAdapter> adapter)
    : _adapter(std::move(adapter))
{
}

QByteArray GlassSerialService::r01ToBytes(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    qsizetype stx = 0;
    qsizetype etx = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit > 255) {
            throw GlassSerialException(
                QStringLiteral("R01 contém caractere fora do intervalo de byte: %1.").arg(int(unit)));
        }
        if (unit == 2) {
            ++stx;
        } else if (unit == 3) {
            ++etx;
        }
        out[i] = char(unit);
    }
    if (stx == 0) {
        throw GlassSerialException(QStringLiteral("R01 sem STX 0x02."));
    }
    if (etx == 0) {
        throw GlassSerialException(QStringLiteral("R01 sem ETX 0x03."));
    }
    if (stx != etx) {
        throw GlassSerialException(QStringLiteral("Quantidade de STX (%1) diferente de ETX (%2).")
                                       .arg(QString::number(stx), QString::number(etx)));
    }
    return bytes;
}

int GlassSerialService::_mapDataBits(qint64 value)
{
    if (value == 7 || value == 8) {
        return int(value);
    }
    throw GlassSerialException(QStringLiteral("Data bits não suportado: %1.").arg(value));
}

int GlassSerialService::_mapParity(const QString &value)
{
    if (value == QLatin1String("None")) {
        return 0;
    }
    if (value == QLatin1String("Odd")) {
        return 1;
    }
    if (value == QLatin1String("Even")) {
        return 2;
    }
    throw GlassSerialException(QStringLiteral("Paridade desconhecida: %1.").arg(value));
}

int GlassSerialService::_mapStopBits(qint64 value)
{
    if (value == 1 || value == 2) {
        return int(value);
    }
    throw GlassSerialException(QStringLiteral("Stop bits não suportado: %1.").arg(value));
}

int GlassSerialService::_mapFlowControl(const QString &value)
{
    if (value == QLatin1String("Nenhum")) {
        return 0;
    }
    if (value == QLatin1String("XON/XOFF")) {
        return 1;
    }
    if (value == QLatin1String("RTS/CTS")) {
        return 2;
    }
    throw GlassSerialException(QStringLiteral("Controle de fluxo desconhecido: %1.").arg(value));
}

GlassSerialSettings GlassSerialService::settingsFromConfig(const AppConfig &config)
{
    GlassSerialSettings settings;
    settings.baudRate = config.baudRate();
    settings.dataBits = _mapDataBits(config.dataBits());
    settings.parity = _mapParity(config.paridade());
    settings.stopBits = _mapStopBits(config.stopBits());
    settings.flowControl = _mapFlowControl(config.controleFluxo());
    return settings;
}

QStringList GlassSerialService::availablePorts() { return createPlatformSerialPortAdapter()->listPorts(); }

QList<SerialPortInfo> GlassSerialService::describedPorts()
{
    return createPlatformSerialPortAdapter()->describePorts();
}

QString GlassSerialService::_portUnavailableMessage(const QString &porta, const QStringList &availablePorts)
{
    if (availablePorts.isEmpty()) {
        return QStringLiteral("Nenhuma porta COM foi encontrada neste Windows.");
    }
    return QStringLiteral("Porta COM %1 indisponível. Portas disponíveis: %2.")
        .arg(porta, availablePorts.join(QStringLiteral(", ")));
}

GlassSerialSendResult GlassSerialService::enviarR01(const AppConfig &config, const QString &r01Conteudo,
                                                    std::stop_token stop,
                                                    std::chrono::steady_clock::time_point deadline,
                                                    const SerialProgressPort &progress) const
{
    const QString porta = config.portaCom().trimmed();
    if (porta.isEmpty()) {
        return GlassSerialSendResult::failure(QStringLiteral("Porta COM não configurada."), 0, 0);
    }

    QByteArray bytes;
    try {
        bytes = r01ToBytes(r01Conteudo);
    } catch (const GlassSerialException &error) {
        return GlassSerialSendResult::failure(error.message(), 0, 0);
    }
    const qint64 total = bytes.size();

    GlassSerialSettings settings;
    try {
        settings = settingsFromConfig(config);
    } catch (const GlassSerialException &error) {
        return GlassSerialSendResult::failure(error.message(), total, 0);
    }

    // A failing enumeration escapes; the worker entry reports it.
    const QStringList ports = _adapter->listPorts();
    const QString wanted = porta.toUpper();
    const bool listed =
        std::any_of(ports.cbegin(), ports.cend(), [&](const QString &name) { return name.toUpper() == wanted; });
    if (!listed) {
        return GlassSerialSendResult::failure(_portUnavailableMessage(porta, ports), total, 0);
    }

    std::unique_ptr<SerialPortHandle> handle;
    qint64 sent = 0;
    GlassSerialSendResult result;
    try {
        // Opened under the name as configured, not as listed.
        handle = _adapter->open(porta);
        stopIfAsked(stop);
        handle->configure(settings);
        // The listener knows the start (nothing on the line yet): the first report is the first
        // step.
        ProgressPace pace(progress, stop, total);
        const unsigned writeMs = progress ? progressWriteMs : writeTimeoutMs;
        auto lastAccepted = std::chrono::steady_clock::now();
        while (sent < total) {
            stopIfAsked(stop);
            const qint64 remaining = total - sent;
            // A short count is a time-out with part accepted: the rest is offered again. The port
            // fails the send once it has taken nothing for writeTimeoutMs.
            const int written = handle->blockingWrite(bytes.constData() + sent, std::size_t(remaining), writeMs);
            const auto now = std::chrono::steady_clock::now();
            if (written == 0 && progress && now - lastAccepted < std::chrono::milliseconds(writeTimeoutMs)) {
                continue;
            }
            if (written <= 0) {
                throw GlassSerialException(QStringLiteral("A porta COM não aceitou mais dados."));
            }
            if (written > remaining) {
                throw GlassSerialException(
                    QStringLiteral("A porta COM informou escrita maior que o restante dos dados."));
            }
            sent += written;
            lastAccepted = now;
            if (pace.due()) {
                pace.report(sent, handle->outputWaiting());
            }
        }
        // The last length the drain saw closes the reports: 0 when the queue emptied.
        qint64 lastWaiting = 0;
        handle->drain(deadline, stop, [&](qint64 waiting) {
            lastWaiting = waiting;
            pace.report(total, waiting);
        });
        if (lastWaiting > 0) {
            // Told to stop, or out of time, the drain dropped what was still queued: those bytes
            // never reached the line, so the send did not succeed and they do not count as sent.
            sent = std::max<qint64>(total - lastWaiting, 0);
            throw GlassSerialException(serialTimeLimitText(), GlassSerialException::Tipo::TempoLimite);
        }
        pace.report(total, lastWaiting, true);
        result = GlassSerialSendResult{true, total, sent, QStringLiteral("R01 enviado com sucesso.")};
    } catch (const std::exception &error) {
        result = GlassSerialSendResult::failure(textOf(error), total, sent, causeOf(error));
    } catch (...) {
        result =
            GlassSerialSendResult::failure(QStringLiteral("Erro desconhecido no envio pela porta COM."), total, sent);
    }
    if (handle) {
        // Told to stop at once: drop what is still queued so that closing cannot wait on it. The
        // dropped bytes never reach the line, so they do not count as sent.
        if (!result.success && stop.stop_requested()) {
            result.sentBytes = std::max<qint64>(result.sentBytes - handle->discardOutput(), 0);
        }
        handle->close();
    }
    return result;
}

void GlassSerialService::_serialSendWorkerEntry(SerialSendRequest request)
{
    // A service of its own: nothing here outlives the worker or is shared with another thread.
    const GlassSerialService service;
    _serialSendWorkerEntry(std::move(request), service);
}

void GlassSerialService::_serialSendWorkerEntry(SerialSendRequest request, const GlassSerialService &service)
{
    GlassSerialSendResult result;
    try {
        result = service.enviarR01(request.config, request.r01Conteudo, request.stop, request.deadline,
                                   request.progressPort);
    } catch (const std::exception &error) {
        result = GlassSerialSendResult::failure(textOf(error), request.r01Conteudo.size(), 0);
    } catch (...) {
        result = GlassSerialSendResult::failure(QStringLiteral("Erro desconhecido no envio pela porta COM."),
                                                request.r01Conteudo.size(), 0);
    }
    if (request.replyPort) {
        request.replyPort(std::move(result));
    }
}
