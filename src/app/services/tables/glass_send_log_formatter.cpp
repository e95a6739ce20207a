/*
 * Turns the outcome of a send into a log entry made of a result word, the destination and a
 * one-sentence observation in Portuguese. The two public list builders pass a success and a
 * failure callable to one shared template, which runs the one that fits the outcome. Both tables'
 * failure sentences come from helpers that take the sent bytes as an optional, so a send whose end
 * was not seen goes through the same wording as one with a known count. The serial form normalises
 * the end of the message, while the printer form leaves it alone.
 */
#include "services/tables/glass_send_log_formatter.h"

namespace {

QString resultadoDe(bool success) { return success ? QStringLiteral("SUCESSO") : QStringLiteral("ERRO"); }

// The one entry of a send to either table: its outcome, where the file went, and the observation
// the outcome calls for.
template <typename Table, typename Success, typename Failure>
QList<GlassSendLogEntry> sendLogEntries(const GlassSendResult<Table> &envio, const QString &destino, Success success,
                                        Failure failure)
{
    // Only the chosen callable runs, so the other sentence is never built.
    const QString observacao = envio.success ? success() : failure();
    return {GlassSendLogEntry({resultadoDe(envio.success), destino, observacao})};
}

// Sent bytes as the sentences write them: a number, or "?" when nobody saw how many went.
QString enviadosDe(std::optional<qint64> sentBytes)
{
    // Tests whether a count is present, not its value: a known 0 prints "0", and only an empty
    // optional prints "?".
    return sentBytes ? QString::number(*sentBytes) : QStringLiteral("?");
}

QString errorObservation(const QString &r01Nome, std::optional<qint64> sentBytes, qint64 totalBytes,
                         const QString &message)
{
    // Trimming comes first, or a space after the full stop would hide it. " Porta fechada. "
    // becomes "Porta fechada", and the return below puts one stop back.
    QString erro = GlassSendLogFormatter::_withoutTrailingDot(message.trimmed());
    // Reached by an empty or blank message, and also by a lone ".", which the step above reduces
    // to nothing.
    if (erro.isEmpty()) {
        erro = QStringLiteral("Erro desconhecido no envio pela COM");
    }
    return QStringLiteral("Falha no envio do R01. Arquivo=") + r01Nome + QStringLiteral("; BytesEnviados=")
           + enviadosDe(sentBytes) + QStringLiteral("/") + QString::number(totalBytes) + QStringLiteral("; Erro=")
           + erro + QStringLiteral(".");
}

QString printerErrorObservation(const QString &r01Nome, std::optional<qint64> sentBytes, qint64 totalBytes,
                                const QString &impressora, const QString &message)
{
    // The message closes the sentence, so the ending is whatever the message brings, unlike the
    // serial form with its added full stop.
    return QStringLiteral("Falha no envio do R01 por impressora. Arquivo=") + r01Nome
           + QStringLiteral("; BytesEnviados=") + enviadosDe(sentBytes) + QStringLiteral("/")
           + QString::number(totalBytes) + QStringLiteral("; Impressora=") + impressora + QStringLiteral("; Erro=")
           + message;
}

} // namespace

namespace GlassSendLogFormatter {

QString _buildSuccessObservation(const QString &r01Nome, qint64 sentBytes, qint64 processoId)
{
    return QStringLiteral("R01 enviado. Arquivo=") + r01Nome + QStringLiteral("; Bytes=") + QString::number(sentBytes)
           + QStringLiteral("; Processo=") + QString::number(processoId) + QStringLiteral(".");
}

QString _buildErrorObservation(const QString &r01Nome, qint64 sentBytes, qint64 totalBytes, const QString &message)
{
    // A plain number converts to a filled optional, so the "?" form cannot arise through this
    // function.
    return errorObservation(r01Nome, sentBytes, totalBytes, message);
}

// Removes one full stop at most: "a.." becomes "a.", and an empty text comes back unchanged.
QString _withoutTrailingDot(const QString &text) { return text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text; }

QString _buildPrinterSuccessObservation(const QString &r01Nome, qint64 sentBytes, qint64 processoId,
                                        const QString &impressora)
{
    return QStringLiteral("R01 enviado por impressora. Arquivo=") + r01Nome + QStringLiteral("; Bytes=")
           + QString::number(sentBytes) + QStringLiteral("; Processo=") + QString::number(processoId)
           + QStringLiteral("; Impressora=") + impressora + QStringLiteral(".");
}

QString _buildPrinterErrorObservation(const QString &r01Nome, qint64 sentBytes, qint64 totalBytes,
                                      const QString &impressora, const QString &message)
{
    return printerErrorObservation(r01Nome, sentBytes, totalBytes, impressora, message);
}

} // namespace GlassSendLogFormatter

QList<GlassSendLogEntry> buildGlassSendLogEntries(const QString &r01Nome, const QString &porta, qint64 processoId,
                                                  const GlassSerialSendResult &envio)
{
    using namespace GlassSendLogFormatter;
    // The lambdas capture by reference, which holds because the template calls them before it
    // returns and stores neither.
    return sendLogEntries(
        envio, porta, [&] { return _buildSuccessObservation(r01Nome, envio.sentBytes, processoId); },
        [&] { return _buildErrorObservation(r01Nome, envio.sentBytes, envio.totalBytes, envio.message); });
}

QList<GlassSendLogEntry> buildGlassPrinterSendLogEntries(const QString &r01Nome, const QString &impressora,
                                                         qint64 processoId, const GlassPrinterSendResult &envio)
{
    using namespace GlassSendLogFormatter;
    return sendLogEntries(
        envio, impressora,
        [&] { return _buildPrinterSuccessObservation(r01Nome, envio.sentBytes, processoId, impressora); },
        [&] {
            return _buildPrinterErrorObservation(r01Nome, envio.sentBytes, envio.totalBytes, impressora, envio.message);
        });
}

GlassSendLogEntry buildInterruptedSendLogEntry(int mesa, const QString &r01Nome, const QString &destino,
                                               qint64 totalBytes, const QString &message)
{
    // Any table number other than 2 takes the serial form, which does not name the destination in
    // its sentence. With the count absent and a total of 120, either form reads
    // "BytesEnviados=?/120".
    const QString observacao = mesa == 2 ? printerErrorObservation(r01Nome, std::nullopt, totalBytes, destino, message)
                                         : errorObservation(r01Nome, std::nullopt, totalBytes, message);
    return GlassSendLogEntry({resultadoDe(false), destino, observacao});
}
