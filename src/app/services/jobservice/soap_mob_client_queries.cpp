// Glass.Get queries of the job service and the readers of their replies.
#include "services/jobservice/https_post.h"
#include "services/jobservice/off_thread.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_reply_parse_p.h"
#include "services/jobservice/soap_reply_rows_p.h"
#include "services/jobservice/soap_xml_p.h"

#include <QTimeZone>

#include <QUuid>
#include <QVarLengthArray>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

using namespace soap_xml;
using soap_reply::sameName;

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A value trimmed exactly as QString::trimmed trims it; `scratch` holds the result when it had to
// be rebuilt.
std::string_view trimmedValue(std::string_view text, std::string &scratch)
{
    while (!text.empty() && isAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    // A non-ASCII character at an end may be Unicode white space (a no-break space, say).
    if (!text.empty()
        && (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
        const QString trimmed = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
        scratch = trimmed.toStdString();
        text = scratch;
    }
    return text;
}

// The trimmed inner text of an element as UTF-8. The common case, one piece of plain text, is
// read in place without building a QString.
std::string_view valueOf(const pugi::xml_node &element, std::string &scratch)
{
    if (!element) {
        return {};
    }
    const pugi::xml_node first = element.first_child();
    if (!first) {
        return {};
    }
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return trimmedValue(first.value(), scratch);
    }
    scratch = soap_xml::_innerText(element).toStdString();
    return trimmedValue(scratch, scratch);
}

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A whole number in decimal with an optional sign; nothing else.
std::optional<qint64> parseInt(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// A decimal real; "," counts as ".", so a thousands separator leaves it unreadable.
std::optional<double> parseDouble(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    char buffer[64];
    for (size_t i = 0; i < text.size(); ++i) {
        buffer[i] = text[i] == ',' ? '.' : text[i];
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(buffer, buffer + text.size(), value, std::chars_format::general);
    // "inf" and "nan" are no figures of the service.
    if (ec != std::errc() || ptr != buffer + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool parseBool(std::string_view text)
{
    const auto is = [text](std::string_view word) {
        if (text.size() != word.size()) {
            return false;
        }
        for (size_t i = 0; i < word.size(); ++i) {
            const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
            if (c != word[i]) {
                return false;
            }
        }
        return true;
    };
    return is("1") || is("true") || is("sim") || is("yes");
}

// Wall times of the system zone to dates, for the rows of one reply. Building a date in the
// zone costs a search of its transitions for every row; instead the zone is asked once for the
// span of wall time around a date in which its offset is fixed and unambiguous, and every date
// inside that span is built from the offset alone: the same instant and the same fields. Dates
// near a change of offset (a gap or an overlap) are still worked out in the zone. Every date of a
// reply comes back in one form, a fixed offset from UTC: local time for each row costs about a
// quarter more on a large reply.
class LocalDates {
public:
    std::optional<QDateTime> at(QDate date, QTime time)
    {
        const qint64 wall = wallOf(date, time);
        if (wall >= _from && wall < _to) {
            return QDateTime(date, time, Qt::OffsetFromUTC, _offset);
        }
        if (!_zone) {
            _zone = QTimeZone::systemTimeZone();
        }
        const QDateTime value = _zone->isValid() ? QDateTime(date, time, *_zone) : QDateTime(date, time, Qt::LocalTime);
        if (!value.isValid()) {
            return std::nullopt;
        }
        if (_zone->isValid()) {
            learnSpanAround(value, wall);
        }
        return QDateTime(value.date(), value.time(), Qt::OffsetFromUTC, value.offsetFromUtc());
    }

    // The start of the Unix epoch, for a row that gives no date, in the same form as the others.
    // Local time would cost a look-up in the zone for every such row; the offset is asked once.
    QDateTime epoch()
    {
        if (!_epoch) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(0);
            _epoch = QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, local.offsetFromUtc());
        }
        return *_epoch;
    }

private:
    // A wall time as milliseconds of a clock that reads UTC.
    static qint64 wallOf(QDate date, QTime time)
    {
        constexpr qint64 unixEpochJulianDay = 2440588;
        return (date.toJulianDay() - unixEpochJulianDay) * 86400000 + time.msecsSinceStartOfDay();
    }

    void learnSpanAround(const QDateTime &value, qint64 wall)
    {
        const qint64 instant = value.toMSecsSinceEpoch();
        const int offset = value.offsetFromUtc();
        // The last change at or before the instant, and the first one after it.
        const QTimeZone::OffsetData previous =
            _zone->previousTransition(QDateTime::fromMSecsSinceEpoch(instant + 1, Qt::UTC));
        const QTimeZone::OffsetData next = _zone->nextTransition(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC));
        qint64 from = std::numeric_limits<qint64>::min();
        qint64 to = std::numeric_limits<qint64>::max();
        if (previous.atUtc.isValid()) {
            if (previous.offsetFromUtc != offset) {
                return;
            }
            const qint64 at = previous.atUtc.toMSecsSinceEpoch();
            const int before = _zone->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at - 1, Qt::UTC));
            // Wall times the earlier offset also reaches (an overlap) or skips (a gap) are left out.
            from = at + qint64(std::max(offset, before)) * 1000;
        }
        if (next.atUtc.isValid()) {
            to = next.atUtc.toMSecsSinceEpoch() + qint64(std::min(offset, next.offsetFromUtc)) * 1000;
        }
        // A wall time the zone moved (one in a gap) teaches nothing.
        if (wall < from || wall >= to || wallOf(value.date(), value.time()) != wall) {
            return;
        }
        _from = from;
        _to = to;
        _offset = offset;
    }

    std::optional<QTimeZone> _zone;
    std::optional<QDateTime> _epoch;
    qint64 _from = 0; // the span of wall time (see wallOf); empty at first
    qint64 _to = 0;
    int _offset = 0;
};

// ISO 8601: a date, optionally a time of day after "T" or a blank with optional seconds,
// fraction and zone (Z or a numeric offset). A zone gives the instant with UTC fields; no zone
// gives local time, in the system zone.
std::optional<QDateTime> parseDate(std::string_view t, LocalDates &local)
{
    size_t i = 0;
    const auto digits = [&](size_t n, int &out) {
        if (i + n > t.size()) {
            return false;
        }
        int v = 0;
        for (size_t k = 0; k < n; ++k) {
            const char c = t[i + k];
            if (c < '0' || c > '9') {
                return false;
            }
            v = v * 10 + (c - '0');
        }
        out = v;
        i += n;
        return true;
    };
    const auto literal = [&](char c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    const auto localTime = [&local](QDate date, QTime time) { return local.at(date, time); };

    int year = 0, month = 0, day = 0;
    if (!digits(4, year) || !literal('-') || !digits(2, month) || !literal('-') || !digits(2, day)) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    if (i == t.size()) {
        return localTime(date, QTime(0, 0));
    }
    if (!literal('T') && !literal('t') && !literal(' ')) {
        return std::nullopt;
    }

    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!digits(2, hour) || !literal(':') || !digits(2, minute)) {
        return std::nullopt;
    }
    if (literal(':')) {
        if (!digits(2, second)) {
            return std::nullopt;
        }
        if (literal('.') || literal(',')) {
            // Milliseconds are the finest the records keep; further digits are dropped.
            const size_t start = i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
                ++i;
            }
            if (i == start) {
                return std::nullopt;
            }
            for (size_t k = 0; k < 3; ++k) {
                ms = ms * 10 + (start + k < i ? t[start + k] - '0' : 0);
            }
        }
    }
    const QTime time(hour, minute, second, ms);
    if (!time.isValid()) {
        return std::nullopt;
    }
    if (i == t.size()) {
        return localTime(date, time);
    }

    literal(' ');
    if (literal('Z') || literal('z')) {
        if (i != t.size()) {
            return std::nullopt;
        }
        return QDateTime(date, time, Qt::UTC);
    }
    if (i >= t.size() || (t[i] != '+' && t[i] != '-')) {
        return std::nullopt;
    }
    const int sign = t[i] == '-' ? -1 : 1;
    ++i;
    int offsetHours = 0, offsetMinutes = 0;
    if (!digits(2, offsetHours)) {
        return std::nullopt;
    }
    if (i < t.size()) {
        literal(':');
        if (!digits(2, offsetMinutes)) {
            return std::nullopt;
        }
    }
    if (i != t.size() || offsetHours > 23 || offsetMinutes > 59) {
        return std::nullopt;
    }
    // The instant keeps UTC fields: the service's zone is not the operator's.
    return QDateTime(date, time, Qt::UTC).addSecs(-qint64(sign) * (offsetHours * 3600 + offsetMinutes * 60));
}

// Direct child elements of the message whose local name starts with "Empresa".
QList<pugi::xml_node> candidateRows(const pugi::xml_node &message)
{
    QList<pugi::xml_node> rows;
    for (pugi::xml_node child = message.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && localName(child).starts_with("Empresa")) {
            rows.append(child);
        }
    }
    return rows;
}

// The last value read under each of a few names, kept across the rows of one reply: a value
// repeated from row to row (a material, a state) is decoded once and its string shared.
class RepeatedTexts {
public:
    QString get(std::string_view name, std::string_view utf8)
    {
        // An empty value keeps its own null-or-empty string, as a fresh decode gives it.
        if (utf8.empty()) {
            return toQString(utf8);
        }
        for (Entry &e : _entries) {
            if (e.name != name) {
                continue;
            }
            if (e.utf8 != utf8) {
                e.utf8.assign(utf8);
                e.text = toQString(utf8);
            }
            return e.text;
        }
        _entries.append({name, std::string(utf8), toQString(utf8)});
        return _entries.back().text;
    }

private:
    struct Entry {
        std::string_view name;
        std::string utf8;
        QString text;
    };
    QVarLengthArray<Entry, 8> _entries;
};

// A row's direct child elements, read once; a name gives its first child of that local name.
// Built from the document tree, or from a row of the one-pass reader with its texts as sent.
class RowFields {
public:
    RowFields(const pugi::xml_node &row, LocalDates &local, RepeatedTexts *repeated = nullptr)
        : _local(local)
        , _repeated(repeated)
    {
        for (pugi::xml_node child = row.first_child(); child; child = child.next_sibling()) {
            // Only elements have names; the white space between them (kept by the parser) has none.
            const char *name = child.name();
            if (!*name) {
                continue;
            }
            const char *local = name;
            const char *end = name;
            for (; *end; ++end) {
                if (*end == ':') {
                    local = end + 1;
                }
            }
            _names.append({std::string_view(local, size_t(end - local)), {}});
            _nodes.append(child);
        }
        _fields = std::span<const soap_reply::PlainField>(_names.constData(), size_t(_names.size()));
        index();
    }

    RowFields(std::span<const soap_reply::PlainField> fields, LocalDates &local, RepeatedTexts *repeated = nullptr)
        : _fields(fields)
        , _local(local)
        , _repeated(repeated)
    {
        index();
    }

    std::string_view raw(std::string_view name) const
    {
        const qsizetype i = find(name);
        if (i < 0) {
            return {};
        }
        return _nodes.isEmpty() ? trimmedValue(_fields[size_t(i)].text, _scratch) : valueOf(_nodes[i], _scratch);
    }
    QString text(std::string_view name) const { return toQString(raw(name)); }
    std::optional<QString> nullableText(std::string_view name) const
    {
        const std::string_view v = raw(name);
        if (v.empty()) {
            return std::nullopt;
        }
        return toQString(v);
    }
    // The same as text and nullableText, for values that often repeat from row to row.
    QString repeatedText(std::string_view name) const
    {
        return _repeated ? _repeated->get(name, raw(name)) : text(name);
    }
    std::optional<QString> repeatedNullableText(std::string_view name) const
    {
        const std::string_view v = raw(name);
        if (v.empty()) {
            return std::nullopt;
        }
        return _repeated ? _repeated->get(name, v) : toQString(v);
    }
    std::optional<qint64> integer(std::string_view name) const { return parseInt(raw(name)); }
    std::optional<double> real(std::string_view name) const { return parseDouble(raw(name)); }
    bool boolean(std::string_view name) const { return parseBool(raw(name)); }
    std::optional<QDateTime> date(std::string_view name) const { return parseDate(raw(name), _local); }
    QDateTime epoch() const { return _local.epoch(); }

private:
    // A row is looked up by name many times: a small open-addressing table gives each name's
    // first field. Rows with more fields than the table serves are searched in order.
    static constexpr size_t kSlots = 64;
    static constexpr size_t kIndexed = kSlots / 2;

    static size_t slotOf(std::string_view name)
    {
        if (name.empty()) {
            return 0;
        }
        const quint32 key = quint32(name.size()) ^ quint32(static_cast<unsigned char>(name.front())) << 8
                            ^ quint32(static_cast<unsigned char>(name.back())) << 16
                            ^ quint32(static_cast<unsigned char>(name[name.size() / 2])) << 24;
        return (key * 2654435761u) >> 26;
    }

    void index()
    {
        if (_fields.size() > kIndexed) {
            return;
        }
        for (size_t i = 0; i < _fields.size(); ++i) {
            size_t slot = slotOf(_fields[i].name);
            bool repeated = false;
            for (; _slots[slot]; slot = (slot + 1) % kSlots) {
                if (sameName(_fields[_slots[slot] - 1].name, _fields[i].name)) {
                    repeated = true; // the first of a name counts
                    break;
                }
            }
            if (!repeated) {
                _slots[slot] = quint8(i + 1);
            }
        }
    }

    qsizetype find(std::string_view name) const
    {
        if (_fields.size() > kIndexed) {
            for (size_t i = 0; i < _fields.size(); ++i) {
                if (sameName(_fields[i].name, name)) {
                    return qsizetype(i);
                }
            }
            return -1;
        }
        for (size_t slot = slotOf(name); _slots[slot]; slot = (slot + 1) % kSlots) {
            if (sameName(_fields[_slots[slot] - 1].name, name)) {
                return _slots[slot] - 1;
            }
        }
        return -1;
    }

    QVarLengthArray<soap_reply::PlainField, 32> _names; // from the tree: the names, texts unread
    QVarLengthArray<pugi::xml_node, 32> _nodes;         // and the elements to read them from
    std::span<const soap_reply::PlainField> _fields;
    std::array<quint8, kSlots> _slots{};
    LocalDates &_local;
    RepeatedTexts *_repeated;
    mutable std::string _scratch;
};

} // namespace

// --- Job document --------------------------------------------------------------------------

QString SoapMobClient::_buildGlassGetJobXml(qint64 mesa, const QString &query, std::optional<qint64> processoId,
                                            std::optional<qint64> chapaNo) const
{
    QString xml = QStringLiteral("<xml ComId=\"%1\">\n\n").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    xml += QStringLiteral("  <Action>Glass.Get</Action>\n\n");
    xml += QStringLiteral("  <Empresa>") + _escapeXml(_empresa) + QStringLiteral("</Empresa>\n\n");
    xml += QStringLiteral("  <Sessao>") + _escapeXml(_sessao) + QStringLiteral("</Sessao>\n\n");
    xml += QStringLiteral("  <Version>1.0</Version>\n\n");
    xml += QStringLiteral("  <Query>") + _escapeXml(query) + QStringLiteral("</Query>\n\n");
    xml += QStringLiteral("  <Mesa>") + QString::number(mesa) + QStringLiteral("</Mesa>\n");
    if (processoId) {
        xml += QStringLiteral("  <ProcessoId>") + QString::number(*processoId) + QStringLiteral("</ProcessoId>\n");
    }
    if (chapaNo) {
        xml += QStringLiteral("  <ChapaNo>") + QString::number(*chapaNo) + QStringLiteral("</ChapaNo>\n");
    }
    xml += QStringLiteral("\n  <Utilizador>") + _escapeXml(_utilizador) + QStringLiteral("</Utilizador>\n\n</xml>");
    return xml;
}

// --- Queries -------------------------------------------------------------------------------
// Each builds its job before the first suspension; after it only static readers run, so a
// temporary client is safe.

QCoro::Task<QList<ProcessoCorte>> SoapMobClient::buscarWaiting(qint64 mesa) const
{
    const QString soapAction = _soapAction("Mob");
    const QString envelope = _buildEnvelope(_normalizeXmlNode(_buildGlassGetJobXml(mesa, QStringLiteral("WAITING"))));
    QCoro::Task<HttpsReply> pedido = _postEnvelopeRaw(envelope, soapAction);
    HttpsReply reply = co_await std::move(pedido);
    // A list of a million processes takes seconds to check and read: not on the caller's thread.
    // Each task is named before it is awaited: g++ 12 destroys a temporary argument of an awaited
    // call twice.
    QCoro::Task<QList<ProcessoCorte>> leitura = runOffThread(
        [reply = std::move(reply), soapAction] { return parseWaiting(soap_reply::replyText(reply, soapAction)); });
    co_return co_await std::move(leitura);
}

QCoro::Task<ProcessoDetalhe> SoapMobClient::buscarDetail(qint64 mesa, qint64 processoId) const
{
    const SoapReplyUtf8 reply = co_await _sendJob(_buildGlassGetJobXml(mesa, QStringLiteral("DETAIL"), processoId));
    co_return parseDetail(reply);
}

QCoro::Task<std::optional<R01Resultado>> SoapMobClient::buscarR01(qint64 mesa, qint64 processoId) const
{
    const SoapReplyUtf8 reply = co_await _sendJob(_buildGlassGetJobXml(mesa, QStringLiteral("R01"), processoId));
    co_return parseR01(reply);
}

QCoro::Task<QList<ProcessoChapaSvg>> SoapMobClient::buscarSvgChapas(QList<qint64> chapaNos, qint64 mesa,
                                                                    qint64 processoId) const
{
    // Several requests: keep a copy of the client in the frame, `this` may be gone after the first wait.
    const SoapMobClient self = *this;
    QList<ProcessoChapaSvg> svgs;
    for (const qint64 chapaNo : chapaNos) {
        const SoapReplyUtf8 reply =
            co_await self._sendJob(self._buildGlassGetJobXml(mesa, QStringLiteral("SVG.CHAPA"), processoId, chapaNo));
        std::optional<ProcessoChapaSvg> svg = parseSvg(reply);
        if (!svg || svg->svg().trimmed().isEmpty()) {
            continue;
        }
        // A reply that does not name its sheet answers the sheet that was asked for; kept as sheet 0
        // the drawing would never be shown for its sheet.
        if (svg->chapaNo() == 0) {
            svg = ProcessoChapaSvg({.chapaNo = chapaNo, .svg = svg->svg()});
        }
        svgs.append(std::move(*svg));
    }
    co_return svgs;
}

QCoro::Task<QList<EventoHistorico>> SoapMobClient::buscarHistory(qint64 mesa) const
{
    const SoapReplyUtf8 reply = co_await _sendJob(_buildGlassGetJobXml(mesa, QStringLiteral("HISTORY")));
    co_return parseHistory(reply);
}

QCoro::Task<QList<ProcessoLog>> SoapMobClient::buscarLog(qint64 mesa, qint64 processoId) const
{
    const SoapReplyUtf8 reply = co_await _sendJob(_buildGlassGetJobXml(mesa, QStringLiteral("LOG"), processoId));
    co_return parseLog(reply);
}

// --- Row mapping ---------------------------------------------------------------------------

namespace {

// The reply's count, or selected minus placed when it gives none. Counts come from outside: a
// difference beyond the 64-bit range is no count at all.
qint64 naoColocadas(const RowFields &f, qint64 selecionadas, qint64 colocadas)
{
    if (const std::optional<qint64> dada = f.integer("PecasNaoColocadas")) {
        return *dada;
    }
    qint64 diferenca = 0;
    return __builtin_sub_overflow(selecionadas, colocadas, &diferenca) ? 0 : diferenca;
}

ProcessoCorte toProcesso(const RowFields &f)
{
    const qint64 selecionadas = f.integer("PecasSelecionadas").value_or(0);
    const qint64 colocadas = f.integer("PecasColocadas").value_or(0);
    QString ultimoErro = f.text("UltimoErro");
    if (ultimoErro.isEmpty()) {
        ultimoErro = QStringLiteral("-");
    }
    std::optional<QString> cliente = f.repeatedNullableText("Cliente");
    std::optional<QDateTime> criadoEm = f.date("CriadoEm");
    return ProcessoCorte({
        .processoId = f.integer("ProcessoId").value_or(0),
        .processoIdTexto = f.text("ProcessoId"),
        .mesaId = f.integer("MesaId").value_or(0),
        .cliente = cliente ? std::move(*cliente) : f.repeatedText("UserId"),
        .material = f.repeatedText("ZernaTipo"),
        .materialIndex = f.integer("MaterialIndex").value_or(0),
        .placaLarguraMM = f.integer("PlacaLarguraMM").value_or(0),
        .placaAlturaMM = f.integer("PlacaAlturaMM").value_or(0),
        .maxChapas = f.integer("MaxChapas").value_or(0),
        .pecasSelecionadas = selecionadas,
        .pecasColocadas = colocadas,
        .pecasNaoColocadas = naoColocadas(f, selecionadas, colocadas),
        .estado = f.repeatedText("Estado"),
        // No creation time: the start of the Unix epoch.
        .criadoEm = criadoEm ? std::move(*criadoEm) : f.epoch(),
        .desperdicioM2 = f.real("DesperdicioM2").value_or(0),
        .desperdicioPerc = f.real("DesperdicioPerc").value_or(0),
        .ultimoErro = std::move(ultimoErro),
        .temSvg = false,
        .temR01 = false,
    });
}

ProcessoChapa toChapa(const RowFields &f) { return ProcessoChapa({.chapaNo = f.integer("ChapaNo").value_or(0)}); }

ProcessoPeca toPeca(const RowFields &f)
{
    return ProcessoPeca({
        .pedidoId = f.integer("PedidoId").value_or(0),
        .materialCodigo = f.repeatedText("MaterialCodigo"),
        .larguraMM = f.integer("LarguraMM").value_or(0),
        .alturaMM = f.integer("AlturaMM").value_or(0),
        .posNo = f.integer("PosNo"),
        .chapaNo = f.integer("ChapaNo"),
        .rodado = f.boolean("Rodado"),
        .colocada = f.boolean("Colocada"),
        .motivoNaoColocada = f.repeatedNullableText("MotivoNaoColocada"),
    });
}

ProcessoLog toLog(const RowFields &f)
{
    return ProcessoLog::comObservacao(f.integer("ProcessoId").value_or(0), f.text("Acao"), f.text("Observacao"),
                                      f.date("DataTime"), f.text("UserId").trimmed());
}

ProcessoDetalhe toDetalhe(const RowFields &h, QList<ProcessoChapa> chapas, QList<ProcessoPeca> pecas,
                          QString previewSvg)
{
    const qint64 sheets = chapas.size();
    return ProcessoDetalhe({
        .processoId = h.integer("ProcessoId").value_or(0),
        .mesaId = h.integer("MesaId").value_or(0),
        .estado = h.text("Estado"),
        .material = h.text("ZernaTipo"),
        .materialIndex = h.integer("MaterialIndex").value_or(0),
        .placaLarguraMM = h.integer("PlacaLarguraMM").value_or(0),
        .placaAlturaMM = h.integer("PlacaAlturaMM").value_or(0),
        .modoChapas = h.text("ModoChapas"),
        .maxChapas = h.integer("MaxChapas").value_or(sheets),
        .completarComDisponiveis = h.boolean("CompletarComDisponiveis"),
        .estrategiaExportacao = h.text("EstrategiaExportacao"),
        .areaPlacaMM2 = h.real("AreaPlacaMM2").value_or(0),
        .areaSelecionadaMM2 = h.real("AreaSelecionadaMM2").value_or(0),
        .areaColocadaMM2 = h.real("AreaColocadaMM2").value_or(0),
        .areaNaoColocadaMM2 = h.real("AreaNaoColocadaMM2").value_or(0),
        .desperdicioMM2 = h.real("DesperdicioMM2").value_or(0),
        .desperdicioM2 = h.real("DesperdicioM2").value_or(0),
        .desperdicioPerc = h.real("DesperdicioPerc").value_or(0),
        .pecasSelecionadas = h.integer("PecasSelecionadas").value_or(0),
        .pecasColocadas = h.integer("PecasColocadas").value_or(0),
        .pecasNaoColocadas = h.integer("PecasNaoColocadas").value_or(0),
        .chapas = std::move(chapas),
        .pecas = std::move(pecas),
        .previewSvg = std::move(previewSvg),
    });
}

// The parsed reply and its Message element (null when it carries none and none is required).
struct ReadReply {
    soap_xml::Document document;
    pugi::xml_node message;
};

// Parse, service-error check and message, as every reader does them. The searches for Error
// and Fault walk the whole tree, which for a reply of thousands of rows costs more than the
// parse; they run only when the text names such an element.
ReadReply readReply(const SoapReplyUtf8 &reply, bool messageRequired)
{
    soap_reply::Words words;
    ReadReply r{soap_reply::parseDocument(std::string_view(reply.bytes.constData(), size_t(reply.bytes.size())), words),
                {}};
    if (words.error || words.fault) {
        soap_xml::_throwIfSoapError(*r.document);
    }
    if (words.fault) {
        r.message = messageRequired ? soap_xml::_message(*r.document) : soap_xml::_optionalMessage(*r.document);
        return r;
    }
    const pugi::xml_node result = soap_xml::_firstElementByName(*r.document, "MobResult");
    if (result) {
        r.message = soap_xml::_firstChildElementByName(result, "Message");
        if (!r.message) {
            r.message = soap_xml::_firstElementByName(result, "Message");
        }
    }
    if (!r.message && messageRequired) {
        soap_xml::_message(*r.document); // raises the missing-MobResult or missing-Message error
    }
    return r;
}

} // namespace

// --- Reply readers -------------------------------------------------------------------------

namespace {

using soap_reply::viewOf;

class WaitingRows final : public soap_reply::PlainRowSink {
public:
    void row(std::string_view name, std::span<const soap_reply::PlainField> fields) override
    {
        if (name == "Empresa") {
            processos.append(toProcesso(RowFields(fields, local, &repeated)));
        }
    }

    QList<ProcessoCorte> processos;
    LocalDates local;
    RepeatedTexts repeated;
};

class DetailRows final : public soap_reply::PlainRowSink {
public:
    void row(std::string_view name, std::span<const soap_reply::PlainField> fields) override
    {
        if (name == "Empresa") {
            // The header is read last, with the sheets counted; its texts are kept till then.
            if (!headerSeen) {
                headerSeen = true;
                for (const soap_reply::PlainField &f : fields) {
                    header.push_back({std::string(f.name), std::string(f.text)});
                }
            }
        } else if (name == "Empresa1") {
            chapas.append(toChapa(RowFields(fields, local)));
        } else if (name == "Empresa2") {
            pecas.append(toPeca(RowFields(fields, local, &repeated)));
        } else if (name == "Empresa4" && !drawingSeen) {
            drawingSeen = true;
            previewSvg = RowFields(fields, local).text("PreviewSvg");
        }
    }

    bool headerSeen = false;
    std::vector<std::pair<std::string, std::string>> header;
    bool drawingSeen = false;
    QString previewSvg;
    QList<ProcessoChapa> chapas;
    QList<ProcessoPeca> pecas;
    LocalDates local;
    RepeatedTexts repeated;
};

} // namespace

std::optional<QList<ProcessoCorte>> soap_reply::waitingInOnePass(const SoapReplyUtf8 &reply)
{
    WaitingRows rows;
    if (!readPlainRows(viewOf(reply), rows)) {
        return std::nullopt;
    }
    return std::move(rows.processos);
}

QList<ProcessoCorte> soap_reply::waitingFromTree(const SoapReplyUtf8 &reply)
{
    const ReadReply r = readReply(reply, false);
    QList<ProcessoCorte> processos;
    if (!r.message) {
        return processos;
    }
    LocalDates local;
    QList<pugi::xml_node> rows;
    for (pugi::xml_node row = r.message.first_child(); row; row = row.next_sibling()) {
        if (row.type() == pugi::node_element && localName(row) == "Empresa") {
            rows.append(row);
        }
    }
    processos.reserve(rows.size());
    RepeatedTexts repeated;
    for (const pugi::xml_node &row : std::as_const(rows)) {
        processos.append(toProcesso(RowFields(row, local, &repeated)));
    }
    return processos;
}

QList<ProcessoCorte> SoapMobClient::parseWaiting(const SoapReplyUtf8 &reply)
{
    if (std::optional<QList<ProcessoCorte>> processos = soap_reply::waitingInOnePass(reply)) {
        return std::move(*processos);
    }
    return soap_reply::waitingFromTree(reply);
}

std::optional<ProcessoDetalhe> soap_reply::detailInOnePass(const SoapReplyUtf8 &reply)
{
    DetailRows rows;
    if (!readPlainRows(viewOf(reply), rows) || !rows.headerSeen) {
        return std::nullopt;
    }
    std::vector<soap_reply::PlainField> header;
    header.reserve(rows.header.size());
    for (const auto &[name, text] : rows.header) {
        header.push_back({name, text});
    }
    return toDetalhe(RowFields(header, rows.local), std::move(rows.chapas), std::move(rows.pecas),
                     std::move(rows.previewSvg));
}

ProcessoDetalhe soap_reply::detailFromTree(const SoapReplyUtf8 &reply)
{
    const ReadReply r = readReply(reply, true);
    LocalDates local;

    pugi::xml_node header;
    pugi::xml_node drawing;
    QList<ProcessoChapa> chapas;
    QList<ProcessoPeca> pecas;
    RepeatedTexts repeated;
    for (pugi::xml_node row = r.message.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = localName(row);
        if (name == "Empresa") {
            if (!header) {
                header = row;
            }
        } else if (name == "Empresa1") {
            chapas.append(toChapa(RowFields(row, local)));
        } else if (name == "Empresa2") {
            pecas.append(toPeca(RowFields(row, local, &repeated)));
        } else if (name == "Empresa4" && !drawing) {
            drawing = row;
        }
    }
    if (!header) {
        throw SoapMobException(QStringLiteral("Resposta DETAIL sem cabeçalho Empresa."));
    }
    QString previewSvg = drawing ? RowFields(drawing, local).text("PreviewSvg") : QString();
    return toDetalhe(RowFields(header, local), std::move(chapas), std::move(pecas), std::move(previewSvg));
}

ProcessoDetalhe SoapMobClient::parseDetail(const SoapReplyUtf8 &reply)
{
    if (std::optional<ProcessoDetalhe> detalhe = soap_reply::detailInOnePass(reply)) {
        return std::move(*detalhe);
    }
    return soap_reply::detailFromTree(reply);
}

namespace {

// The first row of the reply whose field has text, built by `build`; nothing when no row has.
template <typename Build>
auto firstRowWithText(const SoapReplyUtf8 &reply, const char *field, Build build)
    -> std::optional<std::invoke_result_t<Build, const RowFields &, QString>>
{
    const ReadReply r = readReply(reply, false);
    if (!r.message) {
        return std::nullopt;
    }
    LocalDates local;
    for (const pugi::xml_node &row : candidateRows(r.message)) {
        const RowFields f(row, local);
        QString text = f.text(field);
        if (!text.isEmpty()) {
            return build(f, std::move(text));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<R01Resultado> SoapMobClient::parseR01(const SoapReplyUtf8 &reply)
{
    // Trimmed at both ends only: the STX/ETX and line ends inside are the file itself.
    return firstRowWithText(reply, "FicheiroConteudo", [](const RowFields &f, QString conteudo) {
        return R01Resultado({
            .ficheiroNome = f.text("FicheiroNome"),
            .ficheiroConteudo = std::move(conteudo),
            .chapaNo = f.integer("ChapaNo"),
        });
    });
}

std::optional<ProcessoChapaSvg> SoapMobClient::parseSvg(const SoapReplyUtf8 &reply)
{
    return firstRowWithText(reply, "PreviewSvg", [](const RowFields &f, QString svg) {
        return ProcessoChapaSvg({.chapaNo = f.integer("ChapaNo").value_or(0), .svg = std::move(svg)});
    });
}

QList<EventoHistorico> SoapMobClient::parseHistory(const SoapReplyUtf8 &reply)
{
    const ReadReply r = readReply(reply, true);
    LocalDates local;
    const QDateTime agora = QDateTime::currentDateTime();
    QList<EventoHistorico> eventos;
    for (const pugi::xml_node &row : candidateRows(r.message)) {
        const RowFields f(row, local);
        const auto primeiro = [&f](std::string_view nome, std::string_view alternativa) {
            const QString texto = f.text(nome);
            return texto.isEmpty() ? f.text(alternativa) : texto;
        };
        std::optional<QDateTime> dataHora = f.date("DataHora");
        if (!dataHora) {
            dataHora = f.date("CriadoEm");
        }
        eventos.append(EventoHistorico({
            .dataHora = dataHora.value_or(agora),
            .processoId = f.text("ProcessoId"),
            .acao = primeiro("Acao", "Action"),
            .resultado = f.text("Resultado"),
            .destino = primeiro("Destino", "PortaCOM"),
            .mensagemErro = primeiro("MensagemErro", "Erro"),
            .observacao = f.text("Observacao"),
        }));
    }
    return eventos;
}

QList<ProcessoLog> SoapMobClient::parseLog(const SoapReplyUtf8 &reply)
{
    const ReadReply r = readReply(reply, false);
    QList<ProcessoLog> logs;
    if (!r.message) {
        return logs;
    }
    LocalDates local;
    for (const pugi::xml_node &row : _childElementsByName(r.message, "Empresa")) {
        logs.append(toLog(RowFields(row, local)));
    }
    return logs;
}

// --- Value readers -------------------------------------------------------------------------
// Each reads the trimmed text of the row's first child of that name.

std::optional<qint64> soap_xml::_int(const pugi::xml_node &row, std::string_view name)
{
    std::string scratch;
    return parseInt(valueOf(_firstChildElementByName(row, name), scratch));
}

std::optional<double> soap_xml::_double(const pugi::xml_node &row, std::string_view name)
{
    std::string scratch;
    return parseDouble(valueOf(_firstChildElementByName(row, name), scratch));
}

bool soap_xml::_bool(const pugi::xml_node &row, std::string_view name)
{
    std::string scratch;
    return parseBool(valueOf(_firstChildElementByName(row, name), scratch));
}

std::optional<QDateTime> soap_xml::_date(const pugi::xml_node &row, std::string_view name)
{
    std::string scratch;
    LocalDates local;
    return parseDate(valueOf(_firstChildElementByName(row, name), scratch), local);
}

std::optional<QString> soap_xml::_nullableText(const pugi::xml_node &row, std::string_view name)
{
    std::string scratch;
    const std::string_view text = valueOf(_firstChildElementByName(row, name), scratch);
    if (text.empty()) {
        return std::nullopt;
    }
    return toQString(text);
}
