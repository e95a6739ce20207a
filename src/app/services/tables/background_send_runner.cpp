/*
 * Moves blocking work, namely sending over the serial port or to a printer and asking the spooler
 * about a queue or a job, onto workers of BackgroundSendRunner and returns tasks to await. Each
 * call hands the runner a worker function, a time limit, the texts for a time-out and an
 * unexpected reply, and a function that turns such a text into a result of the usual type. The
 * worker delivers its result through the reply callback and watches the stop token in its control.
 * It captures its inputs by value and so does not depend on the caller's variables.
 */
#include "services/tables/background_send_runner.h"

// Plain functions handing back the runner's task (see BackgroundSendRunner::run).

namespace {

// A told-to-stop serial worker ends within one write slice (a tenth of a second), a discard
// and a close.
constexpr std::chrono::milliseconds graceAfterStop{1000};

} // namespace

// Besides the time limit, the operator can end this send through parar, and progress is reported
// if onProgress is set. It is also the one call here that gives the runner a grace period after
// the stop.
QCoro::Task<GlassSerialSendResult> enviarSerialEmSegundoPlano(AppConfig config, QString r01,
                                                              std::chrono::milliseconds limite,
                                                              std::function<void(SerialSendProgress)> onProgress,
                                                              std::stop_token parar)
{
    const qint64 characters = r01.size();
    // Without a listener the worker is not asked for progress and writes as before.
    const bool withProgress = bool(onProgress);
    return BackgroundSendRunner::runWithProgress<GlassSerialSendResult, SerialSendProgress>(
        [config, r01, withProgress, parar](BackgroundSendRunner::Reply<GlassSerialSendResult> reply,
                                           BackgroundSendRunner::ProgressReply<SerialSendProgress> report,
                                           WorkerControl control) {
            // Either the caller's time-out or the operator stops the worker.
            std::stop_source qualquer;
            // A stop_callback whose token is already stopped runs at once, so a stop requested
            // before the worker got here is not lost. qualquer must be declared before both
            // callbacks: they refer to it and are destroyed first, in reverse order.
            const std::stop_callback porTempo(control.stop, [&qualquer] { qualquer.request_stop(); });
            const std::stop_callback porOperador(parar, [&qualquer] { qualquer.request_stop(); });
            GlassSerialService::_serialSendWorkerEntry(SerialSendRequest{config, r01, std::move(reply),
                                                                         withProgress ? std::move(report) : nullptr,
                                                                         qualquer.get_token(), control.deadline});
        },
        limite,
        BackgroundSendTexts{QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                            QStringLiteral("Resposta inesperada do envio COM em background.")},
        [characters](const QString &message) { return GlassSerialSendResult::failure(message, characters, 0); },
        std::move(onProgress), graceAfterStop);
}

// Not a coroutine itself: g++ 12 destroys temporaries of a co_await full-expression twice
// (the captured settings would be released twice), so the task of the runner is returned as is.
QCoro::Task<GlassPrinterSendResult> enviarImpressoraEmSegundoPlano(AppConfig config, QString r01,
                                                                   std::chrono::milliseconds limite)
{
    // Taken before r01 is moved into the worker function below; the failure result needs only this
    // number, not the text.
    const qint64 characters = r01.size();
    return BackgroundSendRunner::run<GlassPrinterSendResult>(
        [config = std::move(config), r01 = std::move(r01)](BackgroundSendRunner::Reply<GlassPrinterSendResult> reply,
                                                           WorkerControl control) {
            GlassPrinterService::_printerSendWorkerEntry(PrinterSendRequest{config, r01, std::move(reply)},
                                                         control.stop);
        },
        limite,
        BackgroundSendTexts{QStringLiteral("Tempo limite excedido ao enviar para a impressora."),
                            QStringLiteral("Resposta inesperada do envio de impressão em background.")},
        [characters](const QString &message) {
            // sentBytes is 0 on this path however far the worker had got, so it is no measure of
            // what reached the printer.
            return GlassPrinterSendResult{
                .success = false, .totalBytes = characters, .sentBytes = 0, .message = message};
        });
}

// Without an adapter the one for the platform is created. An adapter passed in is used on the
// worker thread, and the shared pointer in the worker function keeps it alive there even if the
// caller lets go of it.
QCoro::Task<EstadoFila> lerEstadoFilaEmSegundoPlano(QString impressora, std::chrono::milliseconds limite,
                                                    std::shared_ptr<const PrinterAdapter> adapter)
{
    // The runner's text, "time-out" or "no-reply", becomes the single entry of motivos, so the
    // caller can tell why the state is unknown; mensagem stays empty.
    const auto desconhecida = [](const QString &motivo) {
        return EstadoFila{.situacao = EstadoFila::Situacao::Desconhecida, .motivos = {motivo}, .mensagem = {}};
    };
    return BackgroundSendRunner::run<EstadoFila>(
        [impressora = std::move(impressora),
         adapter = std::move(adapter)](BackgroundSendRunner::Reply<EstadoFila> reply, WorkerControl control) {
            // Made on the worker: loading libcups is itself blocking work.
            const std::shared_ptr<const PrinterAdapter> spooler = adapter ? adapter : createPlatformPrinterAdapter();
            reply(spooler->queueState(impressora, control.stop));
        },
        limite, BackgroundSendTexts{QStringLiteral("time-out"), QStringLiteral("no-reply")}, desconhecida);
}

// Runs like the queue query, but a failure gives a default EstadoTrabalho and drops the text, so a
// time-out and an unexpected reply look the same to the caller.
QCoro::Task<EstadoTrabalho> lerEstadoTrabalhoEmSegundoPlano(QString impressora, int trabalho,
                                                            std::chrono::milliseconds limite,
                                                            std::shared_ptr<const PrinterAdapter> adapter)
{
    return BackgroundSendRunner::run<EstadoTrabalho>(
        [impressora = std::move(impressora), trabalho,
         adapter = std::move(adapter)](BackgroundSendRunner::Reply<EstadoTrabalho> reply, WorkerControl control) {
            // Chosen inside the worker for the same reason as in the queue query: creating the
            // platform adapter can block.
            const std::shared_ptr<const PrinterAdapter> spooler = adapter ? adapter : createPlatformPrinterAdapter();
            reply(spooler->jobState(impressora, trabalho, control.stop));
        },
        limite, BackgroundSendTexts{QStringLiteral("time-out"), QStringLiteral("no-reply")},
        [](const QString &) { return EstadoTrabalho{}; });
}
