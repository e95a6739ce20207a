/*
 * Finds the latest successful send to table 1 or 2 among the log entries and the station's own
 * record, or nothing when neither has one.
 */
#include "screens/home/envio_anterior.h"

std::optional<EnvioAnterior> envioAnteriorDe(const QList<ProcessoLog> &logs,
                                             const std::optional<EnvioBemSucedido> &doPosto)
{
    std::optional<EnvioAnterior> ultimo;
    // An entry without a date counts, but any dated one is later.
    auto maisRecente = [&ultimo](const EnvioAnterior &e) {
        // Only a strictly later date replaces the current pick, so on equal dates a log entry
        // beats doPosto, which is offered last.
        if (!ultimo || (e.quando && (!ultimo->quando || *e.quando > *ultimo->quando))) {
            ultimo = e;
        }
    };
    for (const ProcessoLog &log : logs) {
        // Blank or non-numeric text converts to 0, which the check below drops.
        const int mesa = log.mesa().trimmed().toInt();
        if (log.resultado().trimmed().compare(QLatin1String("SUCESSO"), Qt::CaseInsensitive) != 0
            || (mesa != 1 && mesa != 2)) {
            continue;
        }
        maisRecente(EnvioAnterior{.mesa = mesa, .quando = log.dataTime(), .utilizador = log.utilizador()});
    }
    if (doPosto && (doPosto->mesa == 1 || doPosto->mesa == 2)) {
        maisRecente(
            EnvioAnterior{.mesa = doPosto->mesa,
                          .quando = doPosto->fim.isValid() ? std::optional<QDateTime>(doPosto->fim) : std::nullopt,
                          .utilizador = doPosto->utilizador});
    }
    return ultimo;
}
