#include "services/tables/platform/cups/printer_cups_adapter.h"

#include <QLibrary>

#include <cups/cups.h>

#include <algorithm>
#include <type_traits>

namespace {

using Clock = std::chrono::steady_clock;

// libcups (with GnuTLS, Kerberos and Avahi behind it) is loaded on the first list or job, not at
// start: the login screen has no use for it and the program starts faster and smaller without.
struct CupsApi {
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippAddInteger) ippAddInteger = nullptr;
    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippGetCount) ippGetCount = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    bool loaded = false;
};

// Null when libcups is missing: every call then fails as if no server answered.
const CupsApi *cupsApi()
{
    static const CupsApi api = [] {
        CupsApi a;
        // Stays loaded until the process ends.
        auto *library = new QLibrary(QStringLiteral("cups"), 2);
        if (!library->load()) {
            return a;
        }
        bool all = true;
        const auto bind = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(library->resolve(symbol));
            all = all && fn != nullptr;
        };
        bind(a.httpConnect2, "httpConnect2");
        bind(a.httpSetTimeout, "httpSetTimeout");
        bind(a.httpClose, "httpClose");
        bind(a.cupsServer, "cupsServer");
        bind(a.ippPort, "ippPort");
        bind(a.cupsEncryption, "cupsEncryption");
        bind(a.cupsLastError, "cupsLastError");
        bind(a.cupsGetDests2, "cupsGetDests2");
        bind(a.cupsGetNamedDest, "cupsGetNamedDest");
        bind(a.cupsFreeDests, "cupsFreeDests");
        bind(a.cupsGetOption, "cupsGetOption");
        bind(a.ippNewRequest, "ippNewRequest");
        bind(a.ippAddString, "ippAddString");
        bind(a.ippAddInteger, "ippAddInteger");
        bind(a.cupsDoRequest, "cupsDoRequest");
        bind(a.ippFindAttribute, "ippFindAttribute");
        bind(a.ippGetInteger, "ippGetInteger");
        bind(a.ippGetString, "ippGetString");
        bind(a.ippGetCount, "ippGetCount");
        bind(a.ippDelete, "ippDelete");
        bind(a.cupsCreateJob, "cupsCreateJob");
        bind(a.cupsCancelJob2, "cupsCancelJob2");
        bind(a.cupsStartDocument, "cupsStartDocument");
        bind(a.cupsWriteRequestData, "cupsWriteRequestData");
        bind(a.cupsFinishDocument, "cupsFinishDocument");
        a.loaded = all;
        return a;
    }();
    return api.loaded ? &api : nullptr;
}

// Lets a blocked libcups read or write give up when the worker is told to stop or the step has
// taken too long; libcups asks again every poll interval while the server is silent.
struct WaitControl {
    std::stop_token stop;
    Clock::time_point deadline;
};

constexpr double kPollSeconds = 0.2;

int continuarEspera(http_t *, void *data)
{
    const auto *control = static_cast<const WaitControl *>(data);
    return !control->stop.stop_requested() && Clock::now() < control->deadline ? 1 : 0;
}

class Connection final {
public:
    Connection(const CupsApi &cups, const WaitControl &control, std::chrono::milliseconds connectLimit)
        : _cups(cups)
    {
        _http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                  static_cast<int>(connectLimit.count()), nullptr);
        if (_http) {
            cups.httpSetTimeout(_http, kPollSeconds, continuarEspera, const_cast<WaitControl *>(&control));
        }
    }
    ~Connection()
    {
        if (_http) {
            _cups.httpClose(_http);
        }
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *get() const { return _http; }

private:
    const CupsApi &_cups;
    http_t *_http = nullptr;
};

bool falhou(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

// The status libcups reports for a server it cannot reach.
constexpr unsigned kSemServidor = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;

QString comCodigo(const char *texto, unsigned codigo)
{
    return QString::fromUtf8(texto) + QString::number(codigo) + QLatin1Char('.');
}

// The IPP status of the failed request when libcups set one, otherwise the HTTP status.
unsigned codigoDoPasso(const CupsApi &cups, http_status_t http)
{
    const ipp_status_t ipp = cups.cupsLastError();
    return falhou(ipp) ? static_cast<unsigned>(ipp) : static_cast<unsigned>(http);
}

} // namespace

std::shared_ptr<const PrinterAdapter> createPlatformPrinterAdapter()
{
    return std::make_shared<const PrinterCupsAdapter>();
}

QStringList PrinterCupsAdapter::availablePrinters(std::stop_token stop) const
{
    const WaitControl control{stop, Clock::now() + _limits.list};
    const auto falhaLista = [](unsigned codigo) {
        return PrinterException(comCodigo("Não foi possível listar impressoras do sistema. Código ", codigo));
    };
    // No print service at all is said plainly, not as a code.
    const auto semServico = [] { return PrinterException::serviceUnavailable(); };

    const CupsApi *api = cupsApi();
    if (!api) {
        throw semServico();
    }
    const CupsApi &cups = *api;
    Connection connection(cups, control, _limits.connect);
    if (!connection.get()) {
        throw semServico();
    }

    cups_dest_t *dests = nullptr;
    const int count = cups.cupsGetDests2(connection.get(), &dests);
    // No destination is an empty list only when the server answered; "not found" is how cupsd
    // says it has no printer at all.
    const ipp_status_t status = cups.cupsLastError();
    if (count == 0 && falhou(status) && status != IPP_STATUS_ERROR_NOT_FOUND) {
        cups.cupsFreeDests(count, dests);
        throw falhaLista(static_cast<unsigned>(status));
    }

    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Instances (name/instance from lpoptions) are the same queue under another set of options.
        if (dests[i].instance == nullptr) {
            names.append(QString::fromUtf8(dests[i].name));
        }
    }
    cups.cupsFreeDests(count, dests);

    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return names;
}

// The steps map onto those of the Windows spooler so the operator and the send log see the same
// texts on both platforms, with the CUPS status as the code:
//   connecting, or looking the queue up              -> opening the printer
//   Create-Job refused (queue not accepting jobs...) -> starting the document
//   Send-Document refused                             -> starting the page
//   writing the data or closing the document fails    -> the write itself
// The partial write of the Windows spooler has no counterpart: libcups takes the whole document
// or reports an error (often only when the document is closed), so a failed write always counts
// 0 bytes sent.
qint64 PrinterCupsAdapter::writeRaw(const QByteArray &bytes, const QString &printerName, std::stop_token stop) const
{
    return writeRawJob(bytes, printerName, stop).bytes;
}

PrinterAdapter::RawJob PrinterCupsAdapter::writeRawJob(const QByteArray &bytes, const QString &printerName,
                                                       std::stop_token stop) const
{
    static constexpr char kTitulo[] = "Brakon R01";
    const WaitControl control{stop, Clock::now() + _limits.job};
    const QByteArray name = printerName.toUtf8();
    const auto falhaAbrir = [](unsigned codigo) {
        return PrinterException(comCodigo("Não foi possível abrir a impressora. Código ", codigo));
    };
    const auto interrompido = [] {
        return PrinterException(QStringLiteral("Tempo limite excedido ao enviar para a impressora."));
    };

    const CupsApi *api = cupsApi();
    if (!api) {
        throw falhaAbrir(kSemServidor);
    }
    const CupsApi &cups = *api;
    Connection connection(cups, control, _limits.connect);
    if (!connection.get()) {
        throw falhaAbrir(kSemServidor);
    }
    http_t *http = connection.get();
    if (stop.stop_requested()) {
        throw interrompido();
    }

    // Opening the printer: the queue must exist on the server.
    cups_dest_t *dest = cups.cupsGetNamedDest(http, name.constData(), nullptr);
    if (!dest) {
        throw falhaAbrir(falhou(cups.cupsLastError()) ? cups.cupsLastError() : IPP_STATUS_ERROR_NOT_FOUND);
    }
    cups.cupsFreeDests(1, dest);
    if (stop.stop_requested()) {
        throw interrompido();
    }

    const int job = cups.cupsCreateJob(http, name.constData(), kTitulo, 0, nullptr);
    if (job == 0) {
        throw PrinterException(
            comCodigo("Não foi possível iniciar documento RAW na impressora. Código ", cups.cupsLastError()));
    }

    // A job left without its document would sit in the queue until the server gives up on it.
    // Cancelling overwrites cupsLastError(), so the code is taken before.
    const auto cancelar = [&](PrinterException erro) {
        cups.cupsCancelJob2(http, name.constData(), job, 0);
        return erro;
    };

    if (stop.stop_requested()) {
        throw cancelar(interrompido());
    }
    const http_status_t inicio = cups.cupsStartDocument(http, name.constData(), job, kTitulo, CUPS_FORMAT_RAW, 1);
    if (inicio != HTTP_STATUS_CONTINUE) {
        const unsigned codigo = codigoDoPasso(cups, inicio);
        throw cancelar(
            PrinterException(comCodigo("Não foi possível iniciar página RAW na impressora. Código ", codigo)));
    }

    const auto falhaEscrita = [](unsigned codigo) {
        return PrinterException(comCodigo("Falha ao escrever RAW na impressora. Código ", codigo), 0);
    };
    // One write with every byte, as the spooler gets it on Windows.
    const http_status_t escrita = cups.cupsWriteRequestData(http, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (escrita != HTTP_STATUS_CONTINUE) {
        const unsigned codigo = codigoDoPasso(cups, escrita);
        cups.cupsFinishDocument(http, name.constData());
        throw cancelar(falhaEscrita(codigo));
    }
    const ipp_status_t fim = cups.cupsFinishDocument(http, name.constData());
    if (falhou(fim)) {
        throw cancelar(falhaEscrita(static_cast<unsigned>(fim)));
    }
    return {bytes.size(), job};
}

// Read from the attributes libcups fetches with the destination (Get-Printer-Attributes). A
// refusal to take jobs comes first: nothing sent now would ever reach the table.
EstadoFila PrinterCupsAdapter::queueState(const QString &printerName, std::stop_token stop) const
{
    using Situacao = EstadoFila::Situacao;
    const auto desconhecida = [](QString motivo) {
        return EstadoFila{.situacao = Situacao::Desconhecida, .motivos = {std::move(motivo)}, .mensagem = {}};
    };
    const WaitControl control{stop, Clock::now() + _limits.list};
    const CupsApi *api = cupsApi();
    if (!api) {
        return desconhecida(QStringLiteral("libcups"));
    }
    const CupsApi &cups = *api;
    Connection connection(cups, control, _limits.connect);
    if (!connection.get()) {
        return desconhecida(QStringLiteral("ipp-status-%1").arg(kSemServidor));
    }
    const QByteArray name = printerName.toUtf8();
    cups_dest_t *dest = cups.cupsGetNamedDest(connection.get(), name.constData(), nullptr);
    if (!dest) {
        const ipp_status_t status = cups.cupsLastError();
        if (status == IPP_STATUS_ERROR_NOT_FOUND || !falhou(status)) {
            return {.situacao = Situacao::Inexistente, .motivos = {}, .mensagem = {}};
        }
        return desconhecida(QStringLiteral("ipp-status-%1").arg(unsigned(status)));
    }
    const auto option = [&](const char *key) {
        return QString::fromUtf8(cups.cupsGetOption(key, dest->num_options, dest->options));
    };
    const QString estado = option("printer-state");
    const QString aceita = option("printer-is-accepting-jobs");
    EstadoFila fila;
    fila.mensagem = option("printer-state-message").trimmed();
    for (const QString &motivo : option("printer-state-reasons").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (motivo.trimmed() != QLatin1String("none")) {
            fila.motivos.append(motivo.trimmed());
        }
    }
    cups.cupsFreeDests(1, dest);

    const auto temMotivo = [&](QLatin1String prefixo) {
        return std::any_of(fila.motivos.cbegin(), fila.motivos.cend(),
                           [&](const QString &m) { return m.startsWith(prefixo); });
    };
    if (aceita.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        fila.situacao = Situacao::NaoAceita;
    } else if (estado == QLatin1String("5") || temMotivo(QLatin1String("paused"))) {
        fila.situacao = Situacao::EmPausa;
    } else if (temMotivo(QLatin1String("offline"))) {
        fila.situacao = Situacao::Desligada;
    } else if (estado == QLatin1String("4")) {
        fila.situacao = Situacao::Ocupada;
    } else if (estado == QLatin1String("3")) {
        fila.situacao = Situacao::Pronta;
    } else {
        fila.situacao = Situacao::Desconhecida;
    }
    return fila;
}

// Get-Job-Attributes on the job's URI: its state and the reasons the spooler gives for it.
EstadoTrabalho PrinterCupsAdapter::jobState(const QString &printerName, int jobId, std::stop_token stop) const
{
    Q_UNUSED(printerName);
    using Fase = EstadoTrabalho::Fase;
    const WaitControl control{stop, Clock::now() + _limits.list};
    const CupsApi *api = cupsApi();
    if (!api || jobId <= 0) {
        return {};
    }
    const CupsApi &cups = *api;
    Connection connection(cups, control, _limits.connect);
    if (!connection.get()) {
        return {};
    }
    ipp_t *request = cups.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QByteArrayLiteral("ipp://localhost/jobs/") + QByteArray::number(jobId);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ipp_t *reply = cups.cupsDoRequest(connection.get(), request, "/"); // frees the request
    if (!reply) {
        return {};
    }
    EstadoTrabalho estado;
    if (ipp_attribute_t *attr = cups.ippFindAttribute(reply, "job-state", IPP_TAG_ENUM)) {
        switch (cups.ippGetInteger(attr, 0)) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD:
            estado.fase = Fase::NaFila;
            break;
        case IPP_JSTATE_PROCESSING:
            estado.fase = Fase::AImprimir;
            break;
        case IPP_JSTATE_STOPPED:
            estado.fase = Fase::Parado;
            break;
        case IPP_JSTATE_CANCELED:
            estado.fase = Fase::Cancelado;
            break;
        case IPP_JSTATE_ABORTED:
            estado.fase = Fase::Abortado;
            break;
        case IPP_JSTATE_COMPLETED:
            estado.fase = Fase::Concluido;
            break;
        default:
            break;
        }
    }
    QStringList motivos;
    if (ipp_attribute_t *attr = cups.ippFindAttribute(reply, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < cups.ippGetCount(attr); ++i) {
            const QString motivo = QString::fromUtf8(cups.ippGetString(attr, i, nullptr));
            // Keywords that only restate the state say nothing the operator needs.
            static const QStringList kRestatam{
                QStringLiteral("none"),         QStringLiteral("job-completed-successfully"),
                QStringLiteral("job-printing"), QStringLiteral("job-queued"),
                QStringLiteral("job-incoming"), QStringLiteral("processing-to-stop-point")};
            if (!kRestatam.contains(motivo)) {
                motivos.append(motivo);
            }
        }
    }
    if (ipp_attribute_t *attr = cups.ippFindAttribute(reply, "job-printer-state-message", IPP_TAG_TEXT)) {
        const QString mensagem = QString::fromUtf8(cups.ippGetString(attr, 0, nullptr)).trimmed();
        if (!mensagem.isEmpty()) {
            motivos.append(mensagem);
        }
    }
    cups.ippDelete(reply);
    estado.motivo = motivos.join(QStringLiteral(", "));
    return estado;
}
