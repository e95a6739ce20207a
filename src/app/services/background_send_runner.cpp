#include "services/background_send_runner.h"

QCoro::Task<GlassSerialSendResult> enviarSerialEmSegundoPlano(AppConfig config, QString r01,
                                                              std::chrono::milliseconds limite)
{
    const qint64 characters = r01.size();
    co_return co_await BackgroundSendRunner::run<GlassSerialSendResult>(
        [config, r01](BackgroundSendRunner::Reply<GlassSerialSendResult> reply, WorkerControl control) {
            GlassSerialService::_serialSendWorkerEntry(
                SerialSendRequest{config, r01, std::move(reply), control.stop, control.deadline});
        },
        limite,
        BackgroundSendTexts{QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                            QStringLiteral("Resposta inesperada do envio COM em background.")},
        [characters](const QString &message) { return GlassSerialService::_failure(message, characters, 0); });
}
