/*
 * Sends an R01 text to the serial port or the printer without blocking the caller, by wrapping
 * each service's worker entry in a lambda for BackgroundSendRunner::run, along with the time
 * limit, the failure texts and a function that turns a text into a failed result.
 */
#include "services/background_send_runner.h"

// Plain functions handing back the runner's task (see BackgroundSendRunner::run).

QCoro::Task<GlassSerialSendResult> enviarSerialEmSegundoPlano(AppConfig config, QString r01,
                                                              std::chrono::milliseconds limite)
{
    const qint64 characters = r01.size();
    return BackgroundSendRunner::run<GlassSerialSendResult>(
        [config, r01](BackgroundSendRunner::Reply<GlassSerialSendResult> reply, WorkerControl control) {
            // The worker gets the deadline as well as the stop request, so it can bound its own
            // steps by the time the caller stops waiting.
            GlassSerialService::_serialSendWorkerEntry(
                SerialSendRequest{config, r01, std::move(reply), control.stop, control.deadline});
        },
        limite,
        BackgroundSendTexts{QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                            QStringLiteral("Resposta inesperada do envio COM em background.")},
        [characters](const QString &message) { return GlassSerialService::_failure(message, characters, 0); });
}

// Not a coroutine itself: g++ 12 destroys temporaries of a co_await full-expression twice
// (the captured settings would be released twice), so the task of the runner is returned as is.
QCoro::Task<GlassPrinterSendResult> enviarImpressoraEmSegundoPlano(AppConfig config, QString r01,
                                                                   std::chrono::milliseconds limite)
{
    // Must be read before the lambda below moves r01 away.
    const qint64 characters = r01.size();
    return BackgroundSendRunner::run<GlassPrinterSendResult>(
        [config = std::move(config), r01 = std::move(r01)](BackgroundSendRunner::Reply<GlassPrinterSendResult> reply,
                                                           WorkerControl control) {
            // Only the stop request is passed on; `limite` acts through the runner's wait, which
            // requests the stop on time-out.
            GlassPrinterService::_printerSendWorkerEntry(PrinterSendRequest{config, r01, std::move(reply)},
                                                         control.stop);
        },
        limite,
        BackgroundSendTexts{QStringLiteral("Tempo limite excedido ao enviar para a impressora."),
                            QStringLiteral("Resposta inesperada do envio de impressão em background.")},
        [characters](const QString &message) {
            // For example, a 1200-character text that times out reports totalBytes 1200 and
            // sentBytes 0, whatever the worker had already sent.
            return GlassPrinterSendResult{
                .success = false, .totalBytes = characters, .sentBytes = 0, .message = message};
        });
}
