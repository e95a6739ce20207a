// Glass.Set REGISTER_LOG: registers the outcome of one send in the process's send log.
#include "models/glass_send_log_entry.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_reply_parse_p.h"
#include "services/jobservice/soap_xml_p.h"

#include <QUuid>

using namespace soap_xml;

// Puts together the REGISTER_LOG job that registrarLog hands to _sendJob. Company, session and
// user come from the client's own fields, the rest from the caller. Free text passes through
// _escapeXml, so a '<' or '&' in observacao cannot break the markup; the two ids are plain digits
// and need none.
QString SoapMobClient::buildGlassSetRegisterLogXml(qint64 mesa, const QString &observacao, const QString &porta,
                                                   qint64 processoId, const QString &resultado) const
{
    // Inserts value as it stands, so text that may hold markup must be escaped before the call.
    const auto line = [](const char *name, const QString &value) {
        const QString tag = QString::fromLatin1(name);
        return QStringLiteral("  <") + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag
               + QStringLiteral(">\n\n");
    };
    // A new ComId for each call. The %1 is filled before any field is appended, so a "%1" inside
    // observacao stays as typed.
    QString xml = QStringLiteral("<xml ComId=\"%1\">\n\n").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    xml += line("Action", QStringLiteral("Glass.Set"));
    xml += line("Empresa", _escapeXml(_empresa));
    xml += line("Sessao", _escapeXml(_sessao));
    xml += line("Version", QStringLiteral("1.0"));
    xml += line("Command", QStringLiteral("REGISTER_LOG"));
    xml += line("ProcessoId", QString::number(processoId));
    xml += line("Mesa", QString::number(mesa));
    xml += line("Resultado", _escapeXml(resultado));
    xml += line("Porta", _escapeXml(porta));
    xml += line("Observacao", _escapeXml(observacao));
    xml += line("Utilizador", _escapeXml(_utilizador));
    xml += QStringLiteral("</xml>");
    return xml;
}

// The strings are taken by value because the coroutine can outlive the caller's own copies while
// it waits.
QCoro::Task<void> SoapMobClient::registrarLog(qint64 mesa, QString observacao, QString porta, qint64 processoId,
                                              QString resultado) const
{
    // One request, never retried: the send workflow bounds the wait and reports the outcome.
    const SoapReplyUtf8 reply =
        co_await _sendJob(buildGlassSetRegisterLogXml(mesa, observacao, porta, processoId, resultado));
    // A refusal throws here and reaches whoever awaits the task; finishing normally means the
    // service answered OK.
    parseGlassSetResponse(reply);
}

QCoro::Task<void> SoapMobClient::registrarLog(qint64 mesa, qint64 processoId, GlassSendLogEntry entry) const
{
    // Not a coroutine itself: the strings are copied into the other overload's parameters, so
    // entry may end with this call.
    return registrarLog(mesa, entry.observacao(), entry.porta(), processoId, entry.resultado());
}

void SoapMobClient::parseGlassSetResponse(const SoapReplyUtf8 &reply)
{
    soap_reply::Words words;
    const Document document =
        soap_reply::parseDocument(std::string_view(reply.bytes.constData(), size_t(reply.bytes.size())), words);
    // Comes before the MobResult check, so an error raised here is not reported as a missing
    // MobResult.
    _throwIfSoapError(*document);
    if (!_firstElementByName(*document, "MobResult")) {
        throw SoapMobException(QStringLiteral("Resposta sem MobResult. Início da resposta: ")
                               + _responsePreview(QString::fromUtf8(reply.bytes)));
    }
    const pugi::xml_node message = _message(*document);
    // Resultado may stand inside an Empresa row or directly under the message; both shapes are
    // read.
    pugi::xml_node row = _firstChildElementByName(message, "Empresa");
    if (!row) {
        row = message;
    }

    // Upper-cased, so "ok" counts as success too.
    const QString resultado = _text(row, "Resultado").toUpper();
    if (resultado == QLatin1String("OK")) {
        return;
    }
    const QString mensagem = _text(row, "Mensagem");
    if (!mensagem.isEmpty()) {
        throw SoapMobException(mensagem);
    }
    // Without a Mensagem the code itself is shown: "erro" gives "Resultado=ERRO.", an empty one
    // "Resultado=vazio.".
    throw SoapMobException(QStringLiteral("Glass.Set retornou Resultado=")
                           + (resultado.isEmpty() ? QStringLiteral("vazio") : resultado) + QLatin1Char('.'));
}
