/*
 * Turns the stored settings text into an AppConfig record and back, and derives the server address
 * and short display texts from it. On loading, decodeJsonObject parses the text and blanks numbers
 * in a non-integer form, then fromJson fills a Values with each usable member or its default and
 * wraps it in a record. toJson and toJsonText write the same fields under the same names. A record
 * isn't altered in place: copyWith copies its Values, replaces the chosen fields and builds
 * another. A new setting therefore has to be added to fromJson, toJson, toJsonText, copyWith and
 * operator== alike.
 */
#include "models/app_config.h"

#include "build_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QUrl>

#include <string_view>

// These defaults are converted from UTF-8 on each call; the initialisers of Values and the
// fallbacks in fromJson both use them.
QString AppConfig::defaultEndpoint() { return QString::fromUtf8(BuildSettings::defaultEndpoint); }
// Not a fallback: fromJson compares a stored address with it and moves a match to
// defaultEndpoint().
QString AppConfig::legacyEndpoint() { return QString::fromUtf8(BuildSettings::legacyEndpoint); }
QString AppConfig::defaultEmpresa() { return QString::fromUtf8(BuildSettings::defaultEmpresa); }
QString AppConfig::defaultUtilizador() { return QString::fromUtf8(BuildSettings::defaultUtilizador); }
QString AppConfig::defaultPortaCom() { return QString::fromUtf8(BuildSettings::defaultSerialPort); }

// Accepts a JSON integer or a string holding a decimal one, so 9600 and "9600" both give 9600.
// Text such as "8.5", a number beyond 64 bits, null or a missing member gives nothing, and the
// caller picks the fallback.
std::optional<qint64> AppConfig::_int(const QJsonValue &value)
{
    if (value.isDouble()) {
        // QJsonValue keeps integers that fit in 64 bits exactly; a number with a fraction is no integer.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            return v.toLongLong();
        }
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok, 10);
        if (ok) {
            return n;
        }
    }
    return std::nullopt;
}

// Blank text counts as missing, but text that passes is returned untrimmed: " COM3 " keeps its
// spaces. A number isn't converted to text.
std::optional<QString> AppConfig::_string(const QJsonValue &value)
{
    if (value.isString() && !value.toString().trimmed().isEmpty()) {
        return value.toString();
    }
    return std::nullopt;
}

namespace {

// Walks the top level of a JSON object text that QJsonDocument has already accepted and names
// the members whose value is a number written with a fraction or an exponent.
class NumberFormScanner {
public:
    // Keeps a reference, so the text must outlive the scanner.
    explicit NumberFormScanner(const QByteArray &s)
        : _s(s)
    {
    }

    // Reads member by member with the shared cursor _i, which each helper leaves just past what it
    // consumed. For {"baudRate":9600.0,"mesa":2} it returns baudRate alone. The cursor isn't
    // rewound, so a scanner serves for one call.
    QStringList nonIntegerMembers()
    {
        QStringList found;
        blanks();
        if (!take('{')) {
            return found;
        }
        for (;;) {
            blanks();
            if (_i >= _s.size() || _s[_i] != '"') {
                return found;
            }
            const QByteArray keyToken = string();
            const QString key = QJsonDocument::fromJson("[" + keyToken + "]").array().at(0).toString();
            blanks();
            if (!take(':')) {
                return found;
            }
            blanks();
            if (value()) {
                found << key;
            }
            blanks();
            if (!take(',')) {
                return found;
            }
        }
    }

private:
    void blanks()
    {
        while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r')) {
            ++_i;
        }
    }
    bool take(char c)
    {
        if (_i < _s.size() && _s[_i] == c) {
            ++_i;
            return true;
        }
        return false;
    }
    // Expects the cursor on the opening quote; the returned token includes both quotes.
    QByteArray string()
    {
        const qsizetype start = _i++;
        while (_i < _s.size() && _s[_i] != '"') {
            // A backslash takes the next character with it, so an escaped quote doesn't end the
            // string.
            _i += _s[_i] == '\\' ? 2 : 1;
        }
        ++_i;
        return _s.mid(start, _i - start);
    }
    // Skips one value; true when it is a number with a fraction or an exponent.
    bool value()
    {
        if (_i >= _s.size()) {
            return false;
        }
        const char c = _s[_i];
        if (c == '"') {
            string();
            return false;
        }
        if (c == '{' || c == '[') {
            // Skips the whole nested value by counting brackets. Numbers inside it aren't
            // reported, since only top-level members are of interest.
            int depth = 0;
            while (_i < _s.size()) {
                const char d = _s[_i];
                // Strings are jumped over whole, so a bracket inside a text doesn't upset the
                // depth.
                if (d == '"') {
                    string();
                    continue;
                }
                ++_i;
                if (d == '{' || d == '[') {
                    ++depth;
                } else if ((d == '}' || d == ']') && --depth == 0) {
                    break;
                }
            }
            return false;
        }
        const qsizetype start = _i;
        while (_i < _s.size() && std::string_view(",}] \t\r\n").find(_s[_i]) == std::string_view::npos) {
            ++_i;
        }
        const QByteArray token = _s.mid(start, _i - start);
        // The first character must be checked before looking for an exponent: true and false also
        // contain an e. 1e3 and 2.0 are reported, -5 is not.
        const bool number = !token.isEmpty() && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
        return number && (token.contains('.') || token.contains('e') || token.contains('E'));
    }

    const QByteArray &_s;
    qsizetype _i = 0;
};

} // namespace

std::optional<QJsonObject> AppConfig::decodeJsonObject(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    QJsonObject object = doc.object();
    // The scan runs on the original text because the parsed object no longer shows how a number
    // was written. A null then reads as missing in fromJson: a stored baudRate of 19200.0 ends up
    // as the default 9600.
    for (const QString &key : NumberFormScanner(text).nonIntegerMembers()) {
        object.insert(key, QJsonValue(QJsonValue::Null));
    }
    return object;
}

// Doesn't fail: a member that is missing or of the wrong type takes its default, so an empty
// object gives a default record.
AppConfig AppConfig::fromJson(const QJsonObject &json)
{
    Values v;
    const QString servidor = _string(json.value(QLatin1String("servidorSoap"))).value_or(QString()).trimmed();
    // The old address is matched exactly, before normalising; any other text goes through
    // normalizarServidorSoap, which has its own fallback.
    if (servidor.isEmpty() || servidor == legacyEndpoint()) {
        v.servidorSoap = defaultEndpoint();
    } else {
        v.servidorSoap = normalizarServidorSoap(servidor);
    }

    const auto intOr = [&](const char *key, qint64 fallback) {
        return _int(json.value(QLatin1String(key))).value_or(fallback);
    };
    const auto textOr = [&](const char *key, const QString &fallback) {
        return _string(json.value(QLatin1String(key))).value_or(fallback);
    };
    // These fallbacks repeat the initialisers of Values in the header; change both together, or a
    // loaded record and a default one will differ.
    v.mesa = intOr("mesa", 2);
    v.baudRate = intOr("baudRate", 9600);
    v.dataBits = intOr("dataBits", 8);
    v.stopBits = intOr("stopBits", 1);
    v.intervaloAtualizacao = intOr("intervaloAtualizacao", 10);
    v.sessao = textOr("sessao", QString());
    v.servidorSessao = textOr("servidorSessao", QString());
    v.impressoraMesa2 = textOr("impressoraMesa2", QString());
    v.empresa = textOr("empresa", defaultEmpresa());
    v.utilizador = textOr("utilizador", defaultUtilizador());
    v.portaCom = textOr("portaCom", defaultPortaCom());
    v.paridade = textOr("paridade", QStringLiteral("None"));
    v.controleFluxo = textOr("controleFluxo", QStringLiteral("Nenhum"));
    return AppConfig(std::move(v));
}

QJsonObject AppConfig::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("mesa"), _v.mesa);
    o.insert(QLatin1String("servidorSoap"), _v.servidorSoap);
    o.insert(QLatin1String("sessao"), _v.sessao);
    o.insert(QLatin1String("servidorSessao"), _v.servidorSessao);
    o.insert(QLatin1String("empresa"), _v.empresa);
    o.insert(QLatin1String("utilizador"), _v.utilizador);
    o.insert(QLatin1String("portaCom"), _v.portaCom);
    o.insert(QLatin1String("impressoraMesa2"), _v.impressoraMesa2);
    o.insert(QLatin1String("baudRate"), _v.baudRate);
    o.insert(QLatin1String("dataBits"), _v.dataBits);
    o.insert(QLatin1String("paridade"), _v.paridade);
    o.insert(QLatin1String("stopBits"), _v.stopBits);
    o.insert(QLatin1String("intervaloAtualizacao"), _v.intervaloAtualizacao);
    o.insert(QLatin1String("controleFluxo"), _v.controleFluxo);
    return o;
}

// Assembles the object by hand, in the order of the fields table below, because QJsonObject would
// sort the members.
QByteArray AppConfig::toJsonText() const
{
    // Texts go through QJsonDocument so escaping stays the JSON writer's business.
    const auto text = [](const QString &s) {
        // A text is written as a one-element array and the outer brackets are cut off: ["COM1"]
        // becomes "COM1", quotes included.
        const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2);
    };
    const auto number = [](qint64 n) { return QByteArray::number(n); };
    const std::pair<const char *, QByteArray> fields[] = {
        {"mesa", number(_v.mesa)},
        {"servidorSoap", text(_v.servidorSoap)},
        {"sessao", text(_v.sessao)},
        {"servidorSessao", text(_v.servidorSessao)},
        {"empresa", text(_v.empresa)},
        {"utilizador", text(_v.utilizador)},
        {"portaCom", text(_v.portaCom)},
        {"impressoraMesa2", text(_v.impressoraMesa2)},
        {"baudRate", number(_v.baudRate)},
        {"dataBits", number(_v.dataBits)},
        {"paridade", text(_v.paridade)},
        {"stopBits", number(_v.stopBits)},
        {"intervaloAtualizacao", number(_v.intervaloAtualizacao)},
        {"controleFluxo", text(_v.controleFluxo)},
    };
    QByteArray out("{");
    for (const auto &[key, value] : fields) {
        // Only the opening brace is there before the first field, so the comma is left out just
        // once.
        if (out.size() > 1) {
            out += ',';
        }
        out += '"';
        out += key;
        out += "\":";
        out += value;
    }
    out += '}';
    return out;
}

// The user name is always replaced, while the rest depends on Changes. An optional holding an
// empty text does overwrite the field; only an unset one keeps it. Values are taken as given, so
// the server address isn't normalised here.
AppConfig AppConfig::copyWith(const QString &utilizador, const Changes &c) const
{
    Values v = _v;
    v.utilizador = utilizador;
    if (c.mesa) {
        v.mesa = *c.mesa;
    }
    if (c.servidorSoap) {
        v.servidorSoap = *c.servidorSoap;
    }
    if (c.sessao) {
        v.sessao = *c.sessao;
    }
    // A server given explicitly wins, even when the session is cleared in the same call. A new
    // non-empty session without a server keeps the current one.
    if (c.servidorSessao) {
        v.servidorSessao = *c.servidorSessao;
    } else if (c.sessao && c.sessao->isEmpty()) {
        v.servidorSessao.clear(); // clearing the session clears its server
    }
    if (c.empresa) {
        v.empresa = *c.empresa;
    }
    if (c.portaCom) {
        v.portaCom = *c.portaCom;
    }
    if (c.impressoraMesa2) {
        v.impressoraMesa2 = *c.impressoraMesa2;
    }
    if (c.baudRate) {
        v.baudRate = *c.baudRate;
    }
    if (c.dataBits) {
        v.dataBits = *c.dataBits;
    }
    if (c.paridade) {
        v.paridade = *c.paridade;
    }
    if (c.stopBits) {
        v.stopBits = *c.stopBits;
    }
    if (c.intervaloAtualizacao) {
        v.intervaloAtualizacao = *c.intervaloAtualizacao;
    }
    if (c.controleFluxo) {
        v.controleFluxo = *c.controleFluxo;
    }
    return AppConfig(std::move(v));
}

QString AppConfig::normalizarServidorSoap(const QString &text)
{
    QString s = text.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.isEmpty()) {
        return defaultEndpoint();
    }
    // Without a scheme, "srv:8080" would be parsed as a URL whose scheme is srv, so one is added
    // before parsing.
    if (!s.contains(QLatin1String("://"))) {
        s.prepend(QLatin1String("https://"));
    }
    const QUrl url(s, QUrl::StrictMode);
    if (!url.isValid()) {
        return defaultEndpoint();
    }
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // Another scheme, such as ftp, falls back to the default endpoint rather than being converted.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || host.isEmpty()) {
        return defaultEndpoint();
    }
    // Rebuilt through QUrl so an IPv6 literal gets its brackets back.
    QUrl out;
    out.setScheme(QStringLiteral("https"));
    out.setHost(host);
    out.setPath(QStringLiteral("/service.asmx"));
    return out.toString();
}

// Gives the host alone, taken from the default endpoint when the stored address doesn't parse.
QString AppConfig::servidorHost() const
{
    const QUrl url(_v.servidorSoap, QUrl::StrictMode);
    if (!url.isValid()) {
        return QUrl(defaultEndpoint()).host();
    }
    // QUrl returns the host without port or brackets, so a colon left in it marks an IPv6 literal:
    // ::1 is returned as [::1].
    const QString host = url.host();
    // An IPv6 literal keeps its brackets, so the host shown for editing normalises back to itself.
    if (host.contains(QLatin1Char(':'))) {
        return QLatin1Char('[') + host + QLatin1Char(']');
    }
    return host;
}

// Builds the usual short form, for example "9600 8N1" for the default settings. A parity other
// than exactly Even or Odd is shown as N.
QString AppConfig::serialResumo() const
{
    QString letra = QStringLiteral("N");
    if (_v.paridade == QLatin1String("Even")) {
        letra = QStringLiteral("E");
    } else if (_v.paridade == QLatin1String("Odd")) {
        letra = QStringLiteral("O");
    }
    return QString::number(_v.baudRate) + QLatin1Char(' ') + QString::number(_v.dataBits) + letra
           + QString::number(_v.stopBits);
}

// Compares the fields one by one, texts exactly and with case; a field left out of this list could
// change without the records comparing as different.
bool AppConfig::operator==(const AppConfig &o) const
{
    const Values &a = _v, &b = o._v;
    return a.mesa == b.mesa && a.servidorSoap == b.servidorSoap && a.sessao == b.sessao
           && a.servidorSessao == b.servidorSessao && a.empresa == b.empresa && a.utilizador == b.utilizador
           && a.portaCom == b.portaCom && a.impressoraMesa2 == b.impressoraMesa2 && a.baudRate == b.baudRate
           && a.dataBits == b.dataBits && a.paridade == b.paridade && a.stopBits == b.stopBits
           && a.intervaloAtualizacao == b.intervaloAtualizacao && a.controleFluxo == b.controleFluxo;
}
