/*
 * Turns an R01 text into raw bytes and hands them to the printer adapter as one job, after
 * checking the printer setting, the printer list and the stop request in that order. The worker
 * entry builds a service, runs the send and passes the outcome to the request's reply callback.
 * Exceptions from the write become failure results inside the send; those from reading the list
 * climb to the worker entry, which converts them there.
 */
#include "services/tables/glass_printer_service.h"

#include <exception>

namespace {

// The fixed texts here end in their own full stop; the printer sentence of the send log copies the
// message and adds none.
QString printerNotConfiguredText() { return QStringLiteral("Impressora da Mesa 2 não configurada."); }
#if defined(Q_OS_WIN)
QString printerNotFoundText() { return QStringLiteral("Impressora não encontrada no Windows."); }
#else
QString printerNotFoundText() { return QStringLiteral("Impressora não encontrada no sistema."); }
#endif
QString printerSuccessText() { return QStringLiteral("R01 enviado para a impressora."); }
QString printerTimeLimitText() { return QStringLiteral("Tempo limite excedido ao enviar para a impressora."); }

} // namespace

GlassPrinterService::GlassPrinterService(std::shared_ptr<const PrinterAdapter> adapter)
    : _adapter(std::move(adapter))
{
}

QByteArray GlassPrinterService::_r01RawBytes(const QString &text)
{
    // One byte per code unit, so the loop overwrites every uninitialised position. U+00E7 becomes
    // 0xE7, for instance, while U+20AC keeps only 0xAC.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[i] = static_cast<char>(text.at(i).unicode() & 0xFF);
    }
    return bytes;
}

GlassPrinterSendResult GlassPrinterService::enviarR01PorImpressora(const AppConfig &config, const QString &r01Conteudo,
                                                                   std::stop_token stop) const
{
    const QString impressora = config.impressoraMesa2().trimmed();
    // Converted first so that every failure below reports the byte count.
    const QByteArray bytes = _r01RawBytes(r01Conteudo);
    const qint64 total = bytes.size();

    if (impressora.isEmpty()) {
        return GlassPrinterSendResult::failure(printerNotConfiguredText(), total, 0);
    }

    // A failure to read the list leaves this function on purpose: the worker entry reports it.
    if (!_adapter->availablePrinters(stop).contains(impressora, Qt::CaseSensitive)) {
        return GlassPrinterSendResult::failure(printerNotFoundText(), total, 0);
    }

    // A stop made while the list was being read is seen here, before any byte is handed to the
    // printer.
    if (stop.stop_requested()) {
        return GlassPrinterSendResult::failure(printerTimeLimitText(), total, 0, CausaFalha::TempoLimite);
    }

    try {
        const PrinterAdapter::RawJob job = _adapter->writeRawJob(bytes, impressora, stop);
        return {.success = true,
                .totalBytes = total,
                .sentBytes = job.bytes,
                .message = printerSuccessText(),
                .trabalho = job.jobId};
    } catch (const PrinterException &e) {
        // Has to precede the general handlers: this exception carries the bytes already sent,
        // where they report 0.
        return GlassPrinterSendResult::failure(e.message(), total, e.sentBytes());
    } catch (const std::exception &e) {
        return GlassPrinterSendResult::failure(
            QStringLiteral("Falha ao enviar RAW para a impressora: ") + QString::fromUtf8(e.what()), total, 0);
    } catch (...) {
        return GlassPrinterSendResult::failure(
            QStringLiteral("Falha ao enviar RAW para a impressora: erro desconhecido."), total, 0);
    }
}

QStringList GlassPrinterService::availablePrinters() { return createPlatformPrinterAdapter()->availablePrinters({}); }

void GlassPrinterService::_printerSendWorkerEntry(PrinterSendRequest request, std::stop_token stop)
{
    GlassPrinterSendResult result;
    try {
        // Its own instance: nothing outlives the worker, even at program exit.
        const GlassPrinterService service;
        result = service.enviarR01PorImpressora(request.config, request.r01Conteudo, stop);
    } catch (const std::exception &e) {
        // The text's length serves as the byte total, since the conversion yields one byte per
        // code unit.
        result = GlassPrinterSendResult::failure(QString::fromUtf8(e.what()), request.r01Conteudo.size(), 0);
    } catch (...) {
        result = GlassPrinterSendResult::failure(QStringLiteral("Erro desconhecido no envio para a impressora."),
                                                 request.r01Conteudo.size(), 0);
    }
    // Kept outside the try, so an exception thrown by the reply cannot lead to a second answer.
    if (request.reply) {
        request.reply(std::move(result));
    }
}
