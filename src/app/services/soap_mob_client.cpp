#include "services/soap_mob_client.h"
#include "services/soap_xml_p.h"

#include "build_settings.h"
#include "services/logging.h"
#include "services/soap_reply_parse_p.h"
#include "services/soap_reply_rows_p.h"

#include "services/https_post.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace soap_xml;

namespace {

const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString kXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

QString serviceNamespace() { return QString::fromUtf8(BuildSettings::soapNamespace); }

// Envelope lines are separated by one empty line (LF LF); no line feed after the last one.
QString joinEnvelopeLines(std::initializer_list<QString> lines)
{
    return QStringList(lines).join(QStringLiteral("\n\n"));
}

QString envelopeHead()
{
    return QStringLiteral("<soap:Envelope xmlns:xsi=\"%1\" xmlns:xsd=\"%2\" xmlns:soap=\"%3\">").arg(kXsi, kXsd, kSoap);
}

const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

// --- XML reading -------------------------------------------------------------------------

bool isElementNamed(const pugi::xml_node &node, std::string_view name)
{
    return node.type() == pugi::node_element && localName(node) == name;
}

// Depth-first, parents before children, without recursion (a hostile reply may nest deeply).
// `visit` returns true to stop.
template <typename Visit> void walkDescendants(const pugi::xml_node &root, Visit visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (visit(node))
            return;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            return;
        node = node.next_sibling();
    }
}

// Length of a well-formed reference starting at `text[0] == '&'`, or 0. Numeric references may
// name any character except NUL, surrogates and values past U+10FFFF: control characters such as
// STX/ETX are accepted because R01 files travel that way.
size_t referenceLength(std::string_view text)
{
    if (text.size() > 2 && text[1] == '#') {
        const bool hex = text[2] == 'x';
        size_t i = hex ? 3 : 2;
        const size_t digitsStart = i;
        char32_t value = 0;
        for (; i < text.size() && text[i] != ';'; ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return 0;
            value = value * (hex ? 16 : 10) + char32_t(digit);
            if (value > 0x10FFFF)
                return 0;
        }
        if (i == digitsStart || i == text.size())
            return 0;
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        return i + 1;
    }
    return soap_reply::predefinedReference(text).length;
}

// pugixml reads some malformed documents leniently into values that would be silently wrong:
// an undeclared entity stays as literal text, "&#0;" or a raw NUL cuts a text short, and a
// reference to a surrogate gives bytes that are no UTF-8. A conforming parser rejects all of
// these, and so do we. Comments, CDATA sections and processing instructions are skipped.
// The same pass notes the words "Error" and "Fault", wherever they stand.
class ReplyScan {
public:
    explicit ReplyScan(std::string_view text)
        : text_(text)
    {
    }

    bool referencesWellFormed()
    {
        size_t i = 0;
#ifdef __SSE2__
        // Sixteen positions at a time; only the bytes that may need a look are visited: '&', NUL,
        // "<!", "<?", "Er" and "Fa". A position consumed by an earlier visit is not looked at again.
        const __m128i amp = _mm_set1_epi8('&');
        const __m128i nul = _mm_setzero_si128();
        const __m128i lt = _mm_set1_epi8('<');
        const __m128i bang = _mm_set1_epi8('!');
        const __m128i question = _mm_set1_epi8('?');
        const __m128i bigE = _mm_set1_epi8('E');
        const __m128i smallR = _mm_set1_epi8('r');
        const __m128i bigF = _mm_set1_epi8('F');
        const __m128i smallA = _mm_set1_epi8('a');
        while (i + 17 <= text_.size()) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text_.data() + i));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text_.data() + i + 1));
            const __m128i markup = _mm_and_si128(_mm_cmpeq_epi8(b0, lt),
                                                 _mm_or_si128(_mm_cmpeq_epi8(b1, bang), _mm_cmpeq_epi8(b1, question)));
            const __m128i words = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, bigE), _mm_cmpeq_epi8(b1, smallR)),
                                               _mm_and_si128(_mm_cmpeq_epi8(b0, bigF), _mm_cmpeq_epi8(b1, smallA)));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b0, amp), _mm_cmpeq_epi8(b0, nul)),
                                              _mm_or_si128(markup, words));
            unsigned mask = unsigned(_mm_movemask_epi8(hits));
            const size_t blockEnd = i + 16;
            const size_t base = i;
            while (mask) {
                const size_t at = base + size_t(__builtin_ctz(mask));
                mask &= mask - 1;
                if (at < i)
                    continue;
                // The escapes of a drawing or a text come thick; the usual ones are taken here.
                if (const size_t length = predefinedLength(at)) {
                    i = at + length;
                    continue;
                }
                i = visit(at);
                if (i == failed)
                    return false;
            }
            i = std::max(i, blockEnd);
        }
#endif
        while (i < text_.size()) {
            i = visit(i);
            if (i == failed)
                return false;
        }
        return true;
    }

    const soap_reply::Words &words() const { return words_; }

private:
    static constexpr size_t failed = std::string_view::npos;

    // Length of one of the five predefined references at `i`, or 0.
    size_t predefinedLength(size_t i) const
    {
        return text_[i] == '&' ? soap_reply::predefinedReference(text_.substr(i)).length : 0;
    }

    // Handles the byte at `i`; gives the position after what it consumed, or `failed`.
    size_t visit(size_t i)
    {
        const char c = text_[i];
        if (c == '\0')
            return failed;
        if (c == '<') {
            size_t end = 0;
            if (skip(i, "<!--", "-->", end) || skip(i, "<![CDATA[", "]]>", end) || skip(i, "<?", "?>", end)) {
                noteWords(text_.substr(i, end - i));
                return end;
            }
            return i + 1;
        }
        if (c == '&') {
            const size_t length = referenceLength(text_.substr(i));
            return length == 0 ? failed : i + length;
        }
        if (c == 'E' && text_.substr(i, 5) == "Error")
            words_.error = true;
        else if (c == 'F' && text_.substr(i, 5) == "Fault")
            words_.fault = true;
        return i + 1;
    }

    bool skip(size_t i, std::string_view open, std::string_view close, size_t &end) const
    {
        if (text_.substr(i, open.size()) != open)
            return false;
        const size_t found = text_.find(close, i + open.size());
        end = found == std::string_view::npos ? text_.size() : found + close.size();
        return true;
    }

    void noteWords(std::string_view skipped)
    {
        if (skipped.find("Error") != std::string_view::npos)
            words_.error = true;
        if (skipped.find("Fault") != std::string_view::npos)
            words_.fault = true;
    }

    std::string_view text_;
    soap_reply::Words words_;
};

// Parses a reply. Whitespace-only text is kept (inner texts include it), line ends are kept as
// sent (a CR LF inside an R01 file must reach the table unchanged), and no DTD is accepted: a
// SOAP message must not carry one, and refusing it leaves no room for entity tricks.
std::unique_ptr<pugi::xml_document> parseXml(std::string_view utf8, soap_reply::Words &words)
{
    // The document takes over a copy of the text and parses it in place.
    const size_t size = utf8.size();
    char *buffer = static_cast<char *>(pugi::get_memory_allocation_function()(std::max<size_t>(size, 1)));
    if (!buffer)
        throw std::bad_alloc();
    if (size)
        std::memcpy(buffer, utf8.data(), size);

    ReplyScan scan(std::string_view(buffer, size));
    if (!scan.referencesWellFormed()) {
        pugi::get_memory_deallocation_function()(buffer);
        return nullptr;
    }
    words = scan.words();
    auto document = std::make_unique<pugi::xml_document>();
    constexpr unsigned flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute
                               | pugi::parse_ws_pcdata | pugi::parse_doctype;
    // The document owns the buffer from here on, whatever the outcome.
    if (!document->load_buffer_inplace_own(buffer, size, flags, pugi::encoding_utf8))
        return nullptr;
    int elements = 0;
    for (const pugi::xml_node &child : document->children()) {
        if (child.type() == pugi::node_doctype)
            return nullptr;
        if (child.type() == pugi::node_element)
            ++elements;
    }
    if (elements != 1)
        return nullptr;
    return document;
}

std::unique_ptr<pugi::xml_document> parseXml(std::string_view utf8)
{
    soap_reply::Words words;
    return parseXml(utf8, words);
}

std::string_view viewOf(const QByteArray &bytes) { return std::string_view(bytes.constData(), size_t(bytes.size())); }

// True when the bytes are well-formed UTF-8, as Qt's decoder takes it: no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut off at the end.
bool isUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
#ifdef __SSE2__
        // Runs of ASCII, sixteen bytes at a time.
        while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) == 0)
            p += 16;
        if (p == end)
            break;
#endif
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80; // bounds of the second byte
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (size_t(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

// --- Transport ---------------------------------------------------------------------------

enum class Charset { Utf8, UsAscii, Latin1 };

// The character set a Content-Type names; ISO-8859-1 when it names none or one not listed here.
Charset charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray name = parameter.mid(equals + 1).trimmed().toLower();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2).trimmed();
        // IANA names and aliases of the two sets.
        static const QList<QByteArray> utf8 = {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode-2-0-utf-8"};
        static const QList<QByteArray> ascii = {
            "us-ascii",         "ascii",    "us",     "iso646-us", "ansi_x3.4-1968", "ansi_x3.4-1986",
            "iso_646.irv:1991", "iso-ir-6", "ibm367", "cp367",     "csascii"};
        if (utf8.contains(name))
            return Charset::Utf8;
        if (ascii.contains(name))
            return Charset::UsAscii;
        return Charset::Latin1;
    }
    return Charset::Latin1;
}

// The body as UTF-8, checked against the charset its Content-Type names. A UTF-8 or US-ASCII
// body is handed on as it came (less a leading byte order mark, which a decoder drops).
QByteArray utf8Body(const QByteArray &body, const QByteArray &contentType)
{
    switch (charsetOf(contentType)) {
    case Charset::Utf8:
        if (!isUtf8(viewOf(body)))
            throw SoapDecodingException(QStringLiteral("Resposta SOAP com bytes inválidos em UTF-8."));
        return body.startsWith("\xEF\xBB\xBF") ? body.sliced(3) : body;
    case Charset::UsAscii:
        for (const char byte : body) {
            if (static_cast<unsigned char>(byte) >= 0x80)
                throw SoapDecodingException(QStringLiteral("Resposta SOAP com bytes inválidos em US-ASCII."));
        }
        return body;
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(body).toUtf8();
}

} // namespace

SoapMobClient::SoapMobClient(const AppConfig &config, std::chrono::milliseconds timeout, qint64 maxReplyBytes)
    : servidorSoap_(config.servidorSoap())
    , sessao_(config.sessao())
    , empresa_(config.empresa())
    , utilizador_(config.utilizador())
    , timeout_(timeout)
    , maxReplyBytes_(maxReplyBytes > 0 ? maxReplyBytes : BuildSettings::maxReplyBytes)
{
}

QString SoapMobClient::soapAction(const char *operation) { return serviceNamespace() + QLatin1String(operation); }

// --- Envelopes and job documents ----------------------------------------------------------

QString SoapMobClient::_buildAccessEnvelope(const QString &utilizador, const QString &password)
{
    return joinEnvelopeLines({
        kXmlDeclaration,
        envelopeHead(),
        QStringLiteral("  <soap:Body>"),
        QStringLiteral("    <Access xmlns=\"%1\">").arg(serviceNamespace()),
        QStringLiteral("      <Username>%1</Username>").arg(_escapeXml(utilizador)),
        QStringLiteral("      <Password>%1</Password>").arg(_escapeXml(password)),
        QStringLiteral("      <IP>Mobile</IP>"),
        QStringLiteral("      <Programa>Zerna</Programa>"),
        QStringLiteral("    </Access>"),
        QStringLiteral("  </soap:Body>"),
        QStringLiteral("</soap:Envelope>"),
    });
}

QString SoapMobClient::_buildEnvelope(const QString &job) const
{
    return joinEnvelopeLines({
        kXmlDeclaration,
        envelopeHead(),
        QStringLiteral("  <soap:Body>"),
        QStringLiteral("    <Mob xmlns=\"%1\">").arg(serviceNamespace()),
        QStringLiteral("      <Session>%1</Session>").arg(_escapeXml(sessao_)),
        QStringLiteral("      <job>"),
        _indentXml(job),
        QStringLiteral("      </job>"),
        QStringLiteral("    </Mob>"),
        QStringLiteral("  </soap:Body>"),
        QStringLiteral("</soap:Envelope>"),
    });
}

QString SoapMobClient::_indentXml(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.prepend(QLatin1String("        "));
    return lines.join(QLatin1Char('\n'));
}

QString SoapMobClient::_escapeXml(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    escaped.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    // Line breaks inside a value travel as references: the envelope's indent then touches only
    // the job's own lines, and the service reads the value as it was (a raw CR would also be
    // turned into LF by its XML parser).
    escaped.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    return escaped;
}

QString SoapMobClient::_normalizeXmlNode(const QString &job)
{
    const QString trimmed = job.trimmed();
    if (trimmed.startsWith(QLatin1String("<xml")))
        return _removeXmlNamespace(trimmed);
    // QUuid::createUuid draws from the system's cryptographic random source.
    const QString comId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QStringLiteral("<xml ComId=\"%1\">\n").arg(comId) + trimmed + QStringLiteral("\n</xml>");
}

QString SoapMobClient::_removeXmlNamespace(const QString &text)
{
    static const QRegularExpression defaultNamespace(QStringLiteral("\\s+xmlns=\"[^\"]*\""),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = defaultNamespace.match(text);
    if (!match.hasMatch())
        return text;
    QString result = text;
    result.remove(match.capturedStart(), match.capturedLength());
    return result;
}

// --- Job requests -------------------------------------------------------------------------

QCoro::Task<QString> SoapMobClient::sendJobXml(QString job) const
{
    const QString envelope = _buildEnvelope(_normalizeXmlNode(job));
    // _postEnvelope copies what it needs from this client before it first suspends.
    co_return co_await _postEnvelope(envelope, soapAction("Mob"));
}

QCoro::Task<SoapReplyUtf8> SoapMobClient::sendJob(QString job) const
{
    const QString envelope = _buildEnvelope(_normalizeXmlNode(job));
    co_return co_await _postEnvelopeUtf8(envelope, soapAction("Mob"));
}

// --- Login --------------------------------------------------------------------------------

QCoro::Task<LoginResult> SoapMobClient::autenticar(QString utilizador, QString password) const
{
    // The password travels only inside this envelope; it is never logged.
    const QString envelope = _buildAccessEnvelope(utilizador, password);
    const QString empresaPadrao = empresa_; // read before suspending: the client may be a temporary
    const SoapReplyUtf8 reply = co_await _postEnvelopeUtf8(envelope, soapAction("Access"));
    co_return parseAccessWith(reply, utilizador, empresaPadrao);
}

LoginResult SoapMobClient::parseAccess(const QString &reply, const QString &utilizador) const
{
    return parseAccessWith(utf8(reply), utilizador, empresa_);
}

LoginResult SoapMobClient::parseAccess(const SoapReplyUtf8 &reply, const QString &utilizador) const
{
    return parseAccessWith(reply, utilizador, empresa_);
}

LoginResult SoapMobClient::parseAccessWith(const SoapReplyUtf8 &reply, const QString &utilizador,
                                           const QString &empresaPadrao)
{
    soap_reply::Words words;
    const Document document = soap_reply::parseDocument(viewOf(reply.bytes), words);
    // The same failure as any error element, but a refusal by the Access operation itself is
    // told apart, so the login screen can say the user name or password was refused.
    if (const pugi::xml_node error = _firstElementByName(*document, "Error")) {
        const QString text = _innerText(error).trimmed();
        bool insideResult = false;
        for (pugi::xml_node up = error.parent(); up && !insideResult; up = up.parent())
            insideResult = up.type() == pugi::node_element && localName(up) == "AccessResult";
        if (!text.isEmpty() && insideResult)
            throw SoapAccessRefusedException(text);
    }
    _throwIfSoapError(*document);
    if (const pugi::xml_node fault = _firstElementByName(*document, "Fault"))
        throw SoapMobException(QStringLiteral("SOAP Fault: ") + _innerText(fault).trimmed());
    const pugi::xml_node result = _firstElementByName(*document, "AccessResult");
    if (!result)
        throw SoapMobException(QStringLiteral("Resposta sem AccessResult."));
    if (const pugi::xml_node error = _firstElementByName(result, "Error")) {
        const QString text = _innerText(error).trimmed();
        if (!text.isEmpty())
            throw SoapAccessRefusedException(text);
    }

    const QString sessao = _firstTextByNames(result, {"Sessao", "Session", "session", "Access", "access"});
    const QString empresa = _firstTextByNames(result, {"Empresa", "Enterprise", "enterprise"});
    const QString user = _firstTextByNames(result, {"Utilizador", "Username", "User", "user", "Email"});
    const QString servidor = _firstTextByNames(result, {"Server", "Servidor"});
    if (sessao.isEmpty())
        throw SoapMobException(QStringLiteral("Access autenticou sem devolver Sessao/Session."));
    return LoginResult({
        .empresa = empresa.isEmpty() ? empresaPadrao : empresa,
        .utilizador = user.isEmpty() ? utilizador : user,
        .sessao = sessao,
        .servidor = servidor,
    });
}

// --- Transport ----------------------------------------------------------------------------

namespace {

// What the log file says of a request: the operation, and for a job its action, its query or
// command and its ComId. Nothing else of the envelope (session, user, password) is read.
QString descricaoPedido(const QString &soapAction, const QByteArray &envelope)
{
    const QString operacao = soapAction.mid(soapAction.lastIndexOf(QLatin1Char('/')) + 1);
    if (operacao == QLatin1String("Access"))
        return operacao;
    const QString texto = QString::fromUtf8(envelope);
    const auto campo = [&texto](const char *padrao) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(padrao)).match(texto);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QString descricao = operacao;
    for (const char *padrao : {"<Action>([^<]*)</Action>", "<Query>([^<]*)</Query>", "<Command>([^<]*)</Command>"}) {
        const QString valor = campo(padrao);
        if (!valor.isEmpty())
            descricao += QLatin1Char(' ') + valor;
    }
    return descricao + QStringLiteral(" ComId=") + campo("<xml\\b[^>]*\\bComId=\"([^\"]*)\"");
}

// The class of a failed exchange, for the log file.
QString classeFalha(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SoapTimeoutException &) {
        return QStringLiteral("tempo-esgotado");
    } catch (const SoapNetworkException &e) {
        if (e.certificateError())
            return QStringLiteral("certificado (%1)").arg(*e.certificateError());
        return QStringLiteral("rede (%1)").arg(e.networkError());
    } catch (const SoapDecodingException &) {
        return QStringLiteral("descodificacao");
    } catch (const SoapAddressException &) {
        return QStringLiteral("endereco");
    } catch (const std::exception &) {
        return QStringLiteral("outra");
    } catch (...) {
        return QStringLiteral("outra");
    }
}

} // namespace

QCoro::Task<QString> SoapMobClient::_postEnvelope(QString envelope, QString soapAction) const
{
    // Started before this frame first suspends: it copies what it needs from the client.
    const SoapReplyUtf8 reply = co_await _postEnvelopeUtf8(std::move(envelope), std::move(soapAction));
    // The body has already lost a leading byte order mark; one more is text (fromUtf8 would drop it).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    co_return decoder.decode(reply.bytes);
}

QCoro::Task<SoapReplyUtf8> SoapMobClient::_postEnvelopeUtf8(QString envelope, QString soapAction) const
{
    const std::chrono::milliseconds bound = timeout_;
    const qint64 maxReplyBytes = maxReplyBytes_;
    const QUrl url(servidorSoap_, QUrl::StrictMode);
    if (!url.isValid())
        throw SoapAddressException(QStringLiteral("Endereço do serviço inválido: %1").arg(url.errorString()));
    // Stored addresses are always https; this keeps a password and a session token off any
    // other scheme even when a client is built from an address that was never normalised.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw SoapAddressException(QStringLiteral("Endereço do serviço sem https: %1").arg(url.toDisplayString()));

    // One exchange on a connection of its own that never sends the request a second time: a
    // service may have acted on a request whose answer was lost, and only the caller may decide
    // to ask again. A redirect is not followed; it goes through the status rule below.
    HttpsPostRequest request;
    request.url = url;
    request.headers.append({QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8")});
    request.headers.append({QByteArray("SOAPAction"), soapAction.toUtf8()});
    request.body = envelope.toUtf8();
    request.bound = bound;
    request.maxBodyBytes = maxReplyBytes;
    // One line per request in the log file.
    const QString pedido = descricaoPedido(soapAction, request.body);
    const qsizetype enviados = request.body.size();
    QElapsedTimer relogio;
    relogio.start();
    HttpsReply reply;
    try {
        reply = co_await postOnce(std::move(request));
    } catch (...) {
        qCInfo(lcSoap).noquote() << QStringLiteral("Pedido %1: falhou (%2); %3 bytes enviados; %4 ms.")
                                        .arg(pedido, classeFalha(std::current_exception()))
                                        .arg(enviados)
                                        .arg(relogio.elapsed());
        throw;
    }
    qCInfo(lcSoap).noquote() << QStringLiteral("Pedido %1: HTTP %2; %3 bytes enviados, %4 recebidos; %5 ms.")
                                    .arg(pedido)
                                    .arg(reply.status)
                                    .arg(enviados)
                                    .arg(reply.body.size())
                                    .arg(relogio.elapsed());
    co_return soap_reply::replyText(reply, soapAction);
}

SoapReplyUtf8 soap_reply::replyText(const HttpsReply &reply, const QString &soapAction)
{
    const int status = reply.status;
    SoapReplyUtf8 body{utf8Body(reply.body, reply.contentType)};
    if (status >= 200 && status <= 299)
        return body;

    qCDebug(lcSoap).noquote() << QStringLiteral("SOAP %1 retornou HTTP %2.").arg(soapAction).arg(status);
    if (const Document document = parseXml(viewOf(body.bytes))) {
        if (const std::optional<QString> message = _soapErrorMessage(*document))
            throw SoapMobException(*message);
    }
    throw SoapMobException(QStringLiteral("SOAP retornou HTTP %1.").arg(status));
}

// --- Reply reading ------------------------------------------------------------------------

soap_xml::Document soap_xml::_parseDocument(const QString &text)
{
    soap_reply::Words words;
    return soap_reply::parseDocument(viewOf(text.toUtf8()), words);
}

soap_xml::Document soap_reply::parseDocument(std::string_view utf8, Words &words)
{
    soap_xml::Document document = parseXml(utf8, words);
    if (!document)
        throw SoapMobException(QStringLiteral("Resposta SOAP/XML inválida."));
    return document;
}

std::optional<QString> soap_xml::_soapErrorMessage(const QString &text)
{
    const Document document = parseXml(viewOf(text.toUtf8()));
    if (!document)
        return std::nullopt;
    return _soapErrorMessage(*document);
}

std::optional<QString> soap_xml::_soapErrorMessage(const pugi::xml_node &document)
{
    // Only the first Error element counts; a blank one is no error, whatever follows it.
    if (const pugi::xml_node error = _firstElementByName(document, "Error")) {
        const QString text = _innerText(error).trimmed();
        if (!text.isEmpty())
            return text;
    }
    if (const pugi::xml_node fault = _firstElementByName(document, "Fault")) {
        const pugi::xml_node faultString = _firstElementByName(fault, "faultstring");
        const QString text = _innerText(faultString ? faultString : fault).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

void soap_xml::_throwIfSoapError(const pugi::xml_node &document)
{
    if (const std::optional<QString> message = _soapErrorMessage(document))
        throw SoapMobException(*message);
}

pugi::xml_node soap_xml::_optionalMessage(const pugi::xml_node &document)
{
    if (const pugi::xml_node fault = _firstElementByName(document, "Fault"))
        throw SoapMobException(QStringLiteral("SOAP Fault: ") + _innerText(fault).trimmed());
    const pugi::xml_node result = _firstElementByName(document, "MobResult");
    if (!result)
        return {};
    if (const pugi::xml_node message = _firstChildElementByName(result, "Message"))
        return message;
    return _firstElementByName(result, "Message");
}

pugi::xml_node soap_xml::_message(const pugi::xml_node &document)
{
    if (const pugi::xml_node message = _optionalMessage(document))
        return message;
    if (!_firstElementByName(document, "MobResult"))
        throw SoapMobException(QStringLiteral("Resposta sem MobResult."));
    throw SoapMobException(QStringLiteral("Resposta sem Message."));
}

// --- Element finding ----------------------------------------------------------------------

QList<pugi::xml_node> soap_xml::_elementsByName(const pugi::xml_node &node, std::string_view name)
{
    QList<pugi::xml_node> found;
    walkDescendants(node, [&](const pugi::xml_node &candidate) {
        if (isElementNamed(candidate, name))
            found.append(candidate);
        return false;
    });
    return found;
}

QList<pugi::xml_node> soap_xml::_childElementsByName(const pugi::xml_node &element, std::string_view name)
{
    QList<pugi::xml_node> found;
    for (const pugi::xml_node &child : element.children()) {
        if (isElementNamed(child, name))
            found.append(child);
    }
    return found;
}

pugi::xml_node soap_xml::_firstElementByName(const pugi::xml_node &node, std::string_view name)
{
    pugi::xml_node found;
    walkDescendants(node, [&](const pugi::xml_node &candidate) {
        if (!isElementNamed(candidate, name))
            return false;
        found = candidate;
        return true;
    });
    return found;
}

pugi::xml_node soap_xml::_firstChildElementByName(const pugi::xml_node &element, std::string_view name)
{
    for (const pugi::xml_node &child : element.children()) {
        if (isElementNamed(child, name))
            return child;
    }
    return {};
}

QString soap_xml::_text(const pugi::xml_node &element, std::string_view name)
{
    const pugi::xml_node child = _firstChildElementByName(element, name);
    return child ? _innerText(child).trimmed() : QString();
}

QString soap_xml::_innerText(const pugi::xml_node &node)
{
    std::string text;
    walkDescendants(node, [&](const pugi::xml_node &candidate) {
        if (candidate.type() == pugi::node_pcdata || candidate.type() == pugi::node_cdata)
            text += candidate.value();
        return false;
    });
    return QString::fromStdString(text);
}

QString soap_xml::_firstTextByNames(const pugi::xml_node &element, std::initializer_list<std::string_view> names)
{
    // A blank element under an earlier name does not stop the search.
    for (const std::string_view name : names) {
        const pugi::xml_node found = _firstElementByName(element, name);
        const QString text = found ? _innerText(found).trimmed() : QString();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString soap_xml::_responsePreview(const QString &text)
{
    constexpr qsizetype limit = 300;
    const QString line = text.simplified();
    // Counted in characters, so a cut never splits a surrogate pair.
    qsizetype index = 0;
    for (qsizetype count = 0; index < line.size(); ++count) {
        if (count == limit)
            return line.left(index) + QStringLiteral("...");
        const bool pair =
            line.at(index).isHighSurrogate() && index + 1 < line.size() && line.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return line;
}
