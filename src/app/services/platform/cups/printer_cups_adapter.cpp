#include "services/platform/cups/printer_cups_adapter.h"

#include <cups/cups.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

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
    Connection(const WaitControl &control, std::chrono::milliseconds connectLimit)
    {
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             static_cast<int>(connectLimit.count()), nullptr);
        if (http_)
            httpSetTimeout(http_, kPollSeconds, continuarEspera, const_cast<WaitControl *>(&control));
    }
    ~Connection()
    {
        if (http_)
            httpClose(http_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *get() const { return http_; }

private:
    http_t *http_ = nullptr;
};

bool falhou(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

// The status libcups reports for a server it cannot reach.
constexpr unsigned kSemServidor = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;

QString comCodigo(const char *texto, unsigned codigo)
{
    return QString::fromUtf8(texto) + QString::number(codigo) + QLatin1Char('.');
}

// The IPP status of the failed request when libcups set one, otherwise the HTTP status.
unsigned codigoDoPasso(http_status_t http)
{
    const ipp_status_t ipp = cupsLastError();
    return falhou(ipp) ? static_cast<unsigned>(ipp) : static_cast<unsigned>(http);
}

} // namespace

std::shared_ptr<const PrinterAdapter> createPlatformPrinterAdapter()
{
    return std::make_shared<const PrinterCupsAdapter>();
}

QStringList PrinterCupsAdapter::availablePrinters(std::stop_token stop) const
{
    const WaitControl control{stop, Clock::now() + limits_.list};
    const auto falhaLista = [](unsigned codigo) {
        return PrinterException(comCodigo("Não foi possível listar impressoras do Windows. Código ", codigo));
    };

    Connection connection(control, limits_.connect);
    if (!connection.get())
        throw falhaLista(kSemServidor);

    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(connection.get(), &dests);
    // No destination is an empty list only when the server answered; "not found" is how cupsd
    // says it has no printer at all.
    const ipp_status_t status = cupsLastError();
    if (count == 0 && falhou(status) && status != IPP_STATUS_ERROR_NOT_FOUND) {
        cupsFreeDests(count, dests);
        throw falhaLista(static_cast<unsigned>(status));
    }

    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Instances (name/instance from lpoptions) are the same queue under another set of options.
        if (dests[i].instance == nullptr)
            names.append(QString::fromUtf8(dests[i].name));
    }
    cupsFreeDests(count, dests);

    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.toLower() < b.toLower();
    });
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
qint64 PrinterCupsAdapter::writeRaw(const QByteArray &bytes, const QString &printerName,
                                    std::stop_token stop) const
{
    static constexpr char kTitulo[] = "Brakon R01";
    const WaitControl control{stop, Clock::now() + limits_.job};
    const QByteArray name = printerName.toUtf8();
    const auto falhaAbrir = [](unsigned codigo) {
        return PrinterException(comCodigo("Não foi possível abrir a impressora. Código ", codigo));
    };
    const auto interrompido = [] {
        return PrinterException(QStringLiteral("Tempo limite excedido ao enviar para a impressora."));
    };

    Connection connection(control, limits_.connect);
    if (!connection.get())
        throw falhaAbrir(kSemServidor);
    http_t *http = connection.get();
    if (stop.stop_requested())
        throw interrompido();

    // Opening the printer: the queue must exist on the server.
    cups_dest_t *dest = cupsGetNamedDest(http, name.constData(), nullptr);
    if (!dest)
        throw falhaAbrir(falhou(cupsLastError()) ? cupsLastError() : IPP_STATUS_ERROR_NOT_FOUND);
    cupsFreeDests(1, dest);
    if (stop.stop_requested())
        throw interrompido();

    const int job = cupsCreateJob(http, name.constData(), kTitulo, 0, nullptr);
    if (job == 0)
        throw PrinterException(comCodigo("Não foi possível iniciar documento RAW na impressora. Código ", cupsLastError()));

    // A job left without its document would sit in the queue until the server gives up on it.
    // Cancelling overwrites cupsLastError(), so the code is taken before.
    const auto cancelar = [&](PrinterException erro) {
        cupsCancelJob2(http, name.constData(), job, 0);
        return erro;
    };

    if (stop.stop_requested())
        throw cancelar(interrompido());
    const http_status_t inicio = cupsStartDocument(http, name.constData(), job, kTitulo, CUPS_FORMAT_RAW, 1);
    if (inicio != HTTP_STATUS_CONTINUE) {
        const unsigned codigo = codigoDoPasso(inicio);
        throw cancelar(PrinterException(comCodigo("Não foi possível iniciar página RAW na impressora. Código ", codigo)));
    }

    const auto falhaEscrita = [](unsigned codigo) {
        return PrinterException(comCodigo("Falha ao escrever RAW na impressora. Código ", codigo), 0);
    };
    // One write with every byte, as the spooler gets it on Windows.
    const http_status_t escrita = cupsWriteRequestData(http, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (escrita != HTTP_STATUS_CONTINUE) {
        const unsigned codigo = codigoDoPasso(escrita);
        cupsFinishDocument(http, name.constData());
        throw cancelar(falhaEscrita(codigo));
    }
    const ipp_status_t fim = cupsFinishDocument(http, name.constData());
    if (falhou(fim))
        throw cancelar(falhaEscrita(static_cast<unsigned>(fim)));
    return bytes.size();
}
