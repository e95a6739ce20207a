/*
 * Sends the text of an R01 to the configured printer as raw bytes and turns the outcome into a
 * GlassPrinterSendResult. The worker entry builds a service and calls enviarR01PorImpressora,
 * which converts the text, checks the setting and the printer list, then hands the bytes to the
 * adapter. Write errors become results inside the send; errors from listing the printers pass
 * through it and become results in the worker entry.
 */
#include "services/glass_printer_service.h"

#include <exception>

namespace {

QString printerNotConfiguredText() { return QStringLiteral("Impressora da Mesa 2 não configurada."); }
#if defined(Q_OS_WIN)
QString printerNotFoundText() { return QStringLiteral("Impressora não encontrada no Windows."); }
#else
QString printerNotFoundText() { return QStringLiteral("Impressora não encontrada no sistema."); }
#endif
QString printerSuccessText() { return QStringLiteral("R01 enviado para a impressora."); }
QString printerTimeLimitText() { return QStringLiteral("Tempo limite excedido ao enviar para a impressora."); }

GlassPrinterSendResult printerFailure(qint64 totalBytes, qint64 sentBytes, QString message)
{
    return {.success = false, .totalBytes = totalBytes, .sentBytes = sentBytes, .message = std::move(message)};
}

} // namespace

GlassPrinterService::GlassPrinterService(std::shared_ptr<const PrinterAdapter> adapter)
    : _adapter(std::move(adapter))
{
}

// Keeps the low byte of each UTF-16 unit, so one unit gives one byte: "é" (U+00E9) goes out as
// 0xE9, not as the two bytes of UTF-8. The byte total therefore equals text.size(), which the
// worker entry relies on when it reports a failure without the converted bytes.
QByteArray GlassPrinterService::_r01RawBytes(const QString &text)
{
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
        return printerFailure(total, 0, printerNotConfiguredText());
    }

    // A failure to read the list leaves this function on purpose: the worker entry reports it.
    if (!_adapter->availablePrinters(stop).contains(impressora, Qt::CaseSensitive)) {
        return printerFailure(total, 0, printerNotFoundText());
    }

    // Listing the printers may have used up the time; a stop seen here still ends with nothing
    // written.
    if (stop.stop_requested()) {
        return printerFailure(total, 0, printerTimeLimitText());
    }

    try {
        const qint64 escritos = _adapter->writeRaw(bytes, impressora, stop);
        return {.success = true, .totalBytes = total, .sentBytes = escritos, .message = printerSuccessText()};
    } catch (const PrinterException &e) {
        // This exception carries how far the write got, so its count is kept; the general handlers
        // below have no count and report 0.
        return printerFailure(total, e.sentBytes(), e.message());
    } catch (const std::exception &e) {
        return printerFailure(total, 0,
                              QStringLiteral("Falha ao enviar RAW para a impressora: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        return printerFailure(total, 0, QStringLiteral("Falha ao enviar RAW para a impressora: erro desconhecido."));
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
        result = printerFailure(request.r01Conteudo.size(), 0, QString::fromUtf8(e.what()));
    } catch (...) {
        result = printerFailure(request.r01Conteudo.size(), 0,
                                QStringLiteral("Erro desconhecido no envio para a impressora."));
    }
    // The reply is optional; when set it gets the result of either path, success or failure.
    if (request.reply) {
        request.reply(std::move(result));
    }
}
