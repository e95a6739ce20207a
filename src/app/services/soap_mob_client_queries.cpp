// Glass.Get queries of the job service and the readers of their replies.
#include "services/soap_mob_client.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace {

// Matches on the local name: what stands up to the last colon is cut, so "ns:Empresa1" is tested
// as "Empresa1". The test is a case-sensitive prefix, so Empresa, Empresa1 and Empresa4 pass
// alike. Text and comment nodes are turned away by the type check.
bool startsWithEmpresa(const pugi::xml_node &node)
{
    if (node.type() != pugi::node_element)
        return false;
    std::string_view name = node.name();
    const auto colon = name.rfind(':');
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name.starts_with("Empresa");
}

// Direct child elements of the message whose local name starts with "Empresa".
QList<pugi::xml_node> candidateRows(const pugi::xml_node &message)
{
    // The nodes are handles into the parsed document, not copies. A caller has to keep its
    // Document alive for as long as it uses this list.
    QList<pugi::xml_node> rows;
    for (const pugi::xml_node &child : message.children()) {
        if (startsWithEmpresa(child))
            rows.append(child);
    }
    return rows;
}

// ISO 8601: date, optionally a time of day after "T" or a blank, with optional seconds,
// fraction and zone (Z or a numeric offset).
const QRegularExpression &isoDate()
{
    // Compiled once, on the first call. Groups 1 to 3 are the date, 4 to 6 the time, 7 the
    // fraction, 8 the Z, and 9 to 11 the sign, hours and minutes of an offset; _date reads them by
    // these numbers, so a new capturing group would shift them. The zone sits inside the optional
    // time part, so "2024-05-01Z" does not match.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        " ?(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));
    return re;
}

} // namespace

// --- Job document --------------------------------------------------------------------------

QString SoapMobClient::_buildGlassGetJobXml(qint64 mesa, const QString &query, std::optional<qint64> processoId,
                                            std::optional<qint64> chapaNo) const
{
    // Only the fresh ComId goes through arg(). The values below are appended, so a "%1" inside one
    // of them stays plain text.
    QString xml = QStringLiteral("<xml ComId=\"%1\">\n\n").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    xml += QStringLiteral("  <Action>Glass.Get</Action>\n\n");
    xml += QStringLiteral("  <Empresa>") + _escapeXml(empresa_) + QStringLiteral("</Empresa>\n\n");
    xml += QStringLiteral("  <Sessao>") + _escapeXml(sessao_) + QStringLiteral("</Sessao>\n\n");
    xml += QStringLiteral("  <Version>1.0</Version>\n\n");
    xml += QStringLiteral("  <Query>") + _escapeXml(query) + QStringLiteral("</Query>\n\n");
    xml += QStringLiteral("  <Mesa>") + QString::number(mesa) + QStringLiteral("</Mesa>\n");
    // An optional number that is not given leaves out its whole element instead of sending a 0.
    // WAITING and HISTORY therefore carry just Mesa, DETAIL, R01 and LOG add ProcessoId, and
    // SVG.CHAPA adds ChapaNo as well.
    if (processoId)
        xml += QStringLiteral("  <ProcessoId>") + QString::number(*processoId) + QStringLiteral("</ProcessoId>\n");
    if (chapaNo)
        xml += QStringLiteral("  <ChapaNo>") + QString::number(*chapaNo) + QStringLiteral("</ChapaNo>\n");
    xml += QStringLiteral("\n  <Utilizador>") + _escapeXml(utilizador_) + QStringLiteral("</Utilizador>\n\n</xml>");
    return xml;
}

// --- Queries -------------------------------------------------------------------------------
// Each builds its job before the first suspension; after it only static readers run, so a
// temporary client is safe.

QCoro::Task<QList<ProcessoCorte>> SoapMobClient::buscarWaiting(qint64 mesa) const
{
    const QString reply = co_await sendJobXml(_buildGlassGetJobXml(mesa, QStringLiteral("WAITING")));
    co_return parseWaiting(reply);
}

// A reply without a header row ends in the SoapMobException of parseDetail, which the caller meets
// when it awaits the task.
QCoro::Task<ProcessoDetalhe> SoapMobClient::buscarDetail(qint64 mesa, qint64 processoId) const
{
    const QString reply = co_await sendJobXml(_buildGlassGetJobXml(mesa, QStringLiteral("DETAIL"), processoId));
    co_return parseDetail(reply);
}

// An empty optional means that the reply was read but held no file, either for want of a message
// or because no row had content.
QCoro::Task<std::optional<R01Resultado>> SoapMobClient::buscarR01(qint64 mesa, qint64 processoId) const
{
    const QString reply = co_await sendJobXml(_buildGlassGetJobXml(mesa, QStringLiteral("R01"), processoId));
    co_return parseR01(reply);
}

// Asks for one sheet at a time, in the order of chapaNos, so a number listed twice is requested
// twice and an empty list sends nothing. An exception from one request ends the loop, and the
// drawings gathered so far are lost with it. The list is taken by value so that it lives in the
// coroutine frame across the waits.
QCoro::Task<QList<ProcessoChapaSvg>> SoapMobClient::buscarSvgChapas(QList<qint64> chapaNos, qint64 mesa,
                                                                    qint64 processoId) const
{
    // Several requests: keep a copy of the client in the frame, `this` may be gone after the first wait.
    const SoapMobClient self = *this;
    QList<ProcessoChapaSvg> svgs;
    for (const qint64 chapaNo : chapaNos) {
        const QString reply =
            co_await self.sendJobXml(self._buildGlassGetJobXml(mesa, QStringLiteral("SVG.CHAPA"), processoId, chapaNo));
        std::optional<ProcessoChapaSvg> svg = parseSvg(reply);
        // A sheet without a drawing is left out, so the result can be shorter than chapaNos. Match
        // entries by their chapaNo, not by position.
        if (svg && !svg->svg().trimmed().isEmpty())
            svgs.append(std::move(*svg));
    }
    co_return svgs;
}

QCoro::Task<QList<EventoHistorico>> SoapMobClient::buscarHistory(qint64 mesa) const
{
    const QString reply = co_await sendJobXml(_buildGlassGetJobXml(mesa, QStringLiteral("HISTORY")));
    co_return parseHistory(reply);
}

QCoro::Task<QList<ProcessoLog>> SoapMobClient::buscarLog(qint64 mesa, qint64 processoId) const
{
    const QString reply = co_await sendJobXml(_buildGlassGetJobXml(mesa, QStringLiteral("LOG"), processoId));
    co_return parseLog(reply);
}

// --- Reply readers -------------------------------------------------------------------------

QList<ProcessoCorte> SoapMobClient::parseWaiting(const QString &reply)
{
    // Kept in a named local because the nodes below point into it; the rows are turned into
    // records before it goes out of scope.
    const Document document = _parseDocument(reply);
    // Has to come before the missing-message test: otherwise an error reply without a message
    // would be taken for an empty queue.
    _throwIfSoapError(*document);
    const pugi::xml_node message = _optionalMessage(*document);
    QList<ProcessoCorte> processos;
    if (!message)
        return processos;
    for (const pugi::xml_node &row : _childElementsByName(message, "Empresa"))
        processos.append(_empresaToProcesso(row));
    return processos;
}

// One message carries several kinds of row, told apart by element name: Empresa is the header,
// Empresa1 a sheet, Empresa2 a piece and Empresa4 the drawing. The header is required; without the
// others the lists and the drawing stay empty.
ProcessoDetalhe SoapMobClient::parseDetail(const QString &reply)
{
    const Document document = _parseDocument(reply);
    _throwIfSoapError(*document);
    const pugi::xml_node message = _message(*document);

    const pugi::xml_node header = _firstChildElementByName(message, "Empresa");
    // Without this stop, the value_or(0) fallbacks below would build a record of zeros that looks
    // like a real process.
    if (!header)
        throw SoapMobException(QStringLiteral("Resposta DETAIL sem cabeçalho Empresa."));

    QList<ProcessoChapa> chapas;
    for (const pugi::xml_node &row : _childElementsByName(message, "Empresa1"))
        chapas.append(_empresa1ToChapa(row));
    QList<ProcessoPeca> pecas;
    for (const pugi::xml_node &row : _childElementsByName(message, "Empresa2"))
        pecas.append(_empresa2ToPeca(row));
    const pugi::xml_node drawing = _firstChildElementByName(message, "Empresa4");
    QString previewSvg = drawing ? _text(drawing, "PreviewSvg") : QString();

    // Counted before chapas is moved into the record. It stands in for a missing or unreadable
    // MaxChapas: with three Empresa1 rows the fallback is 3, while a MaxChapas of 0 sent by the
    // service stays 0.
    const qint64 sheets = chapas.size();
    // A figure that is missing or unreadable becomes 0 here, so users of the record cannot tell it
    // from a real zero.
    return ProcessoDetalhe({
        .processoId = _int(header, "ProcessoId").value_or(0),
        .mesaId = _int(header, "MesaId").value_or(0),
        .estado = _text(header, "Estado"),
        .material = _text(header, "ZernaTipo"),
        .materialIndex = _int(header, "MaterialIndex").value_or(0),
        .placaLarguraMM = _int(header, "PlacaLarguraMM").value_or(0),
        .placaAlturaMM = _int(header, "PlacaAlturaMM").value_or(0),
        .modoChapas = _text(header, "ModoChapas"),
        .maxChapas = _int(header, "MaxChapas").value_or(sheets),
        .completarComDisponiveis = _bool(header, "CompletarComDisponiveis"),
        .estrategiaExportacao = _text(header, "EstrategiaExportacao"),
        .areaPlacaMM2 = _double(header, "AreaPlacaMM2").value_or(0),
        .areaSelecionadaMM2 = _double(header, "AreaSelecionadaMM2").value_or(0),
        .areaColocadaMM2 = _double(header, "AreaColocadaMM2").value_or(0),
        .areaNaoColocadaMM2 = _double(header, "AreaNaoColocadaMM2").value_or(0),
        .desperdicioMM2 = _double(header, "DesperdicioMM2").value_or(0),
        .desperdicioM2 = _double(header, "DesperdicioM2").value_or(0),
        .desperdicioPerc = _double(header, "DesperdicioPerc").value_or(0),
        .pecasSelecionadas = _int(header, "PecasSelecionadas").value_or(0),
        .pecasColocadas = _int(header, "PecasColocadas").value_or(0),
        .pecasNaoColocadas = _int(header, "PecasNaoColocadas").value_or(0),
        .chapas = std::move(chapas),
        .pecas = std::move(pecas),
        .previewSvg = std::move(previewSvg),
    });
}

// The first row with content wins and later ones are not looked at. Rows are taken by the Empresa
// prefix, so the file is found whatever suffix its row has.
std::optional<R01Resultado> SoapMobClient::parseR01(const QString &reply)
{
    const Document document = _parseDocument(reply);
    _throwIfSoapError(*document);
    const pugi::xml_node message = _optionalMessage(*document);
    if (!message)
        return std::nullopt;
    for (const pugi::xml_node &row : candidateRows(message)) {
        // Trimmed at both ends only: the STX/ETX and line ends inside are the file itself.
        QString conteudo = _text(row, "FicheiroConteudo");
        if (conteudo.isEmpty())
            continue;
        // Name and sheet number come from the same row as the content. The sheet number stays
        // optional here, whereas parseSvg turns a missing one into 0.
        return R01Resultado({
            .ficheiroNome = _text(row, "FicheiroNome"),
            .ficheiroConteudo = std::move(conteudo),
            .chapaNo = _int(row, "ChapaNo"),
        });
    }
    return std::nullopt;
}

// Works as parseR01 does, with PreviewSvg as the deciding field: rows where it is empty are passed
// over, and the first filled one gives the result.
std::optional<ProcessoChapaSvg> SoapMobClient::parseSvg(const QString &reply)
{
    const Document document = _parseDocument(reply);
    _throwIfSoapError(*document);
    const pugi::xml_node message = _optionalMessage(*document);
    if (!message)
        return std::nullopt;
    for (const pugi::xml_node &row : candidateRows(message)) {
        QString svg = _text(row, "PreviewSvg");
        if (svg.isEmpty())
            continue;
        return ProcessoChapaSvg({.chapaNo = _int(row, "ChapaNo").value_or(0), .svg = std::move(svg)});
    }
    return std::nullopt;
}

// Turns every row with the Empresa prefix into an event, even one whose fields are all empty.
// Unlike the readers that call _optionalMessage, it has no branch of its own for a reply without a
// message.
QList<EventoHistorico> SoapMobClient::parseHistory(const QString &reply)
{
    const Document document = _parseDocument(reply);
    _throwIfSoapError(*document);
    const pugi::xml_node message = _message(*document);
    // Read once, so that rows without a usable date share one time stamp instead of differing by
    // the moment each was read.
    const QDateTime agora = QDateTime::currentDateTime();
    QList<EventoHistorico> eventos;
    for (const pugi::xml_node &row : candidateRows(message)) {
        // Some fields come under either of two element names. The second is used when the first is
        // missing or empty, so a filled Acao wins over Action.
        const auto primeiro = [&row](std::string_view nome, std::string_view alternativa) {
            const QString texto = _text(row, nome);
            return texto.isEmpty() ? _text(row, alternativa) : texto;
        };
        // The time falls back from DataHora to CriadoEm and then to agora. A date that _date
        // cannot read counts as missing, so a malformed DataHora also leads to CriadoEm.
        eventos.append(EventoHistorico({
            .dataHora = _date(row, "DataHora").value_or(_date(row, "CriadoEm").value_or(agora)),
            .processoId = _text(row, "ProcessoId"),
            .acao = primeiro("Acao", "Action"),
            .resultado = _text(row, "Resultado"),
            .destino = primeiro("Destino", "PortaCOM"),
            .mensagemErro = primeiro("MensagemErro", "Erro"),
        }));
    }
    return eventos;
}

// A reply without a message is an empty log, not an error; the fault check before it keeps the two
// apart. Entries stay in the order of the reply.
QList<ProcessoLog> SoapMobClient::parseLog(const QString &reply)
{
    const Document document = _parseDocument(reply);
    _throwIfSoapError(*document);
    const pugi::xml_node message = _optionalMessage(*document);
    QList<ProcessoLog> logs;
    if (!message)
        return logs;
    for (const pugi::xml_node &row : _childElementsByName(message, "Empresa"))
        logs.append(_empresaToLog(row));
    return logs;
}

// --- Row readers ---------------------------------------------------------------------------

ProcessoCorte SoapMobClient::_empresaToProcesso(const pugi::xml_node &row)
{
    // Both counts are held in locals because they also give the fallback for the pieces not
    // placed: 12 selected and 9 placed yield 3 when PecasNaoColocadas is missing. A number sent by
    // the service takes precedence, even if it disagrees.
    const qint64 selecionadas = _int(row, "PecasSelecionadas").value_or(0);
    const qint64 colocadas = _int(row, "PecasColocadas").value_or(0);
    // The record never holds an empty error text. Code that asks whether a process has an error
    // must compare with "-".
    QString ultimoErro = _text(row, "UltimoErro");
    if (ultimoErro.isEmpty())
        ultimoErro = QStringLiteral("-");
    // The process number is kept twice: as a number, 0 if unreadable, and as the text received. A
    // missing Cliente is replaced by UserId, and a missing creation date by the epoch, which sorts
    // such a process as the oldest. temSvg and temR01 are set to false without looking at the row.
    return ProcessoCorte({
        .processoId = _int(row, "ProcessoId").value_or(0),
        .processoIdTexto = _text(row, "ProcessoId"),
        .mesaId = _int(row, "MesaId").value_or(0),
        .cliente = _nullableText(row, "Cliente").value_or(_text(row, "UserId")),
        .material = _text(row, "ZernaTipo"),
        .materialIndex = _int(row, "MaterialIndex").value_or(0),
        .placaLarguraMM = _int(row, "PlacaLarguraMM").value_or(0),
        .placaAlturaMM = _int(row, "PlacaAlturaMM").value_or(0),
        .maxChapas = _int(row, "MaxChapas").value_or(0),
        .pecasSelecionadas = selecionadas,
        .pecasColocadas = colocadas,
        .pecasNaoColocadas = _int(row, "PecasNaoColocadas").value_or(selecionadas - colocadas),
        .estado = _text(row, "Estado"),
        .criadoEm = _date(row, "CriadoEm").value_or(QDateTime::fromSecsSinceEpoch(0)),
        .desperdicioM2 = _double(row, "DesperdicioM2").value_or(0),
        .desperdicioPerc = _double(row, "DesperdicioPerc").value_or(0),
        .ultimoErro = std::move(ultimoErro),
        .temSvg = false,
        .temR01 = false,
    });
}

// Only the number is taken from the row. A row with an unreadable number still yields a sheet,
// numbered 0, and so still counts in the MaxChapas fallback of parseDetail.
ProcessoChapa SoapMobClient::_empresa1ToChapa(const pugi::xml_node &row)
{
    return ProcessoChapa({.chapaNo = _int(row, "ChapaNo").value_or(0)});
}

// posNo, chapaNo and the reason for not placing a piece stay optional, so that a missing value is
// not mistaken for position 0, sheet 0 or an empty reason. The other numbers fall back to 0.
ProcessoPeca SoapMobClient::_empresa2ToPeca(const pugi::xml_node &row)
{
    return ProcessoPeca({
        .pedidoId = _int(row, "PedidoId").value_or(0),
        .materialCodigo = _text(row, "MaterialCodigo"),
        .larguraMM = _int(row, "LarguraMM").value_or(0),
        .alturaMM = _int(row, "AlturaMM").value_or(0),
        .posNo = _int(row, "PosNo"),
        .chapaNo = _int(row, "ChapaNo"),
        .rodado = _bool(row, "Rodado"),
        .colocada = _bool(row, "Colocada"),
        .motivoNaoColocada = _nullableText(row, "MotivoNaoColocada"),
    });
}

// The time is read from DataTime, not from DataHora as in the history, and has no fallback: an
// unreadable date is handed on as an empty optional.
ProcessoLog SoapMobClient::_empresaToLog(const pugi::xml_node &row)
{
    return ProcessoLog::comObservacao(_int(row, "ProcessoId").value_or(0), _text(row, "Acao"),
                                      _text(row, "Observacao"), _date(row, "DataTime"));
}

// --- Value readers -------------------------------------------------------------------------

std::optional<qint64> SoapMobClient::_int(const pugi::xml_node &row, std::string_view name)
{
    const QString text = _text(row, name);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> SoapMobClient::_double(const pugi::xml_node &row, std::string_view name)
{
    QString text = _text(row, name);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "inf" and "nan" are no figures of the service.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Case does not matter, so "SIM" and "True" count as true. Whatever is not in the list, a missing
// element included, is false.
bool SoapMobClient::_bool(const pugi::xml_node &row, std::string_view name)
{
    const QString text = _text(row, name).toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("sim")
        || text == QLatin1String("yes");
}

// The zone decides the result: Z gives UTC, an offset is converted to UTC, and a text without a
// zone is taken as local time of this machine. A text that does not fit the pattern or names an
// impossible date or time gives nothing.
std::optional<QDateTime> SoapMobClient::_date(const pugi::xml_node &row, std::string_view name)
{
    const QRegularExpressionMatch m = isoDate().match(_text(row, name));
    if (!m.hasMatch())
        return std::nullopt;
    const auto n = [&m](int group) { return m.capturedView(group).toInt(); };
    const QDate date(n(1), n(2), n(3));
    // The pattern checks digits only; "2024-02-30" matches it and is stopped here.
    if (!date.isValid())
        return std::nullopt;
    // A date without a time of day means midnight, and as it cannot carry a zone it ends in the
    // local branch below.
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        int ms = 0;
        if (m.hasCaptured(7)) {
            // Milliseconds are the finest the record keeps; further digits are dropped.
            const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
            // The zeros added before the cut make the digits count as a fraction: ".5" becomes
            // "500" and gives 500 ms, not 5, while ".1234567" gives 123.
            ms = fraction.toInt();
        }
        time = QTime(n(4), n(5), m.hasCaptured(6) ? n(6) : 0, ms);
        // Hours such as 24 and seconds such as 60 pass the pattern but are refused here.
        if (!time.isValid())
            return std::nullopt;
    }
    if (m.hasCaptured(8))
        return QDateTime(date, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int offsetMinutes = n(10) * 60 + (m.hasCaptured(11) ? n(11) : 0);
        // The pattern allows two digits of either kind, so the ranges are checked here: "+02:75"
        // is refused, while "+02", "+0200" and "+02:00" mean the same.
        if (n(10) > 23 || (m.hasCaptured(11) && n(11) > 59))
            return std::nullopt;
        // The offset is subtracted to reach UTC: 10:30+02:00 has 120 minutes, so 7200 seconds are
        // taken off and 08:30 remains; 10:30-03:00 becomes 13:30.
        const int sign = m.capturedView(9) == QLatin1String("-") ? -1 : 1;
        // The instant is kept with UTC fields, as the service's zone is not the operator's.
        return QDateTime(date, time, Qt::UTC).addSecs(-qint64(sign) * offsetMinutes * 60);
    }
    // The local clock skips an hour when summer time begins, and a time inside that gap can come
    // out invalid although date and time are each valid.
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

// Treats a missing element and an empty one alike, so that value_or can supply a substitute for
// both.
std::optional<QString> SoapMobClient::_nullableText(const pugi::xml_node &row, std::string_view name)
{
    QString text = _text(row, name);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
