#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_xml_p.h"

#include "build_settings.h"
#include "services/jobservice/soap_reply_parse_p.h"
#include "services/workstation/logging.h"

#include "services/jobservice/https_post.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace soap_xml;
using soap_reply::viewOf;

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

// True when the bytes are well-formed UTF-8, as Qt's decoder takes it: no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut off at the end.
bool isUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
#ifdef __SSE2__
        // Runs of ASCII, sixteen bytes at a time.
        while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) == 0) {
            p += 16;
        }
        if (p == end) {
            break;
        }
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
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (size_t(end - p) < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (size_t k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

// --- Reply bodies and their character sets ------------------------------------------------

enum class Charset { Utf8, UsAscii, Latin1 };

// The character set a Content-Type names; ISO-8859-1 when it names none or one not listed here.
Charset charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray name = parameter.mid(equals + 1).trimmed().toLower();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
            name = name.mid(1, name.size() - 2).trimmed();
        }
        // IANA names and aliases of the two sets.
        static const QList<QByteArray> utf8 = {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode-2-0-utf-8"};
        static const QList<QByteArray> ascii = {
            "us-ascii",         "ascii",    "us",     "iso646-us", "ansi_x3.4-1968", "ansi_x3.4-1986",
            "iso_646.irv:1991", "iso-ir-6", "ibm367", "cp367",     "csascii"};
        if (utf8.contains(name)) {
            return Charset::Utf8;
        }
        if (ascii.contains(name)) {
            return Charset::UsAscii;
        }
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
        if (!isUtf8(viewOf(body))) {
            throw SoapDecodingException(QStringLiteral("Resposta SOAP com bytes inválidos em UTF-8."));
        }
        return body.startsWith("\xEF\xBB\xBF") ? body.sliced(3) : body;
    case Charset::UsAscii:
        for (const char byte : body) {
            if (static_cast<unsigned char>(byte) >= 0x80) {
                throw SoapDecodingException(QStringLiteral("Resposta SOAP com bytes inválidos em US-ASCII."));
            }
        }
        return body;
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(body).toUtf8();
}

} // namespace

SoapMobClient::SoapMobClient(const AppConfig &config, std::chrono::milliseconds timeout, qint64 maxReplyBytes)
    : _servidorSoap(config.servidorSoap())
    , _sessao(config.sessao())
    , _empresa(config.empresa())
    , _utilizador(config.utilizador())
    , _timeout(timeout)
    , _maxReplyBytes(maxReplyBytes > 0 ? maxReplyBytes : BuildSettings::maxReplyBytes)
{
}

QString SoapMobClient::_soapAction(const char *operation) { return serviceNamespace() + QLatin1String(operation); }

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
        QStringLiteral("      <Session>%1</Session>").arg(_escapeXml(_sessao)),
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
    for (QString &line : lines) {
        line.prepend(QLatin1String("        "));
    }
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
    if (trimmed.startsWith(QLatin1String("<xml"))) {
        return _removeXmlNamespace(trimmed);
    }
    // QUuid::createUuid draws from the system's cryptographic random source.
    const QString comId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QStringLiteral("<xml ComId=\"%1\">\n").arg(comId) + trimmed + QStringLiteral("\n</xml>");
}

QString SoapMobClient::_removeXmlNamespace(const QString &text)
{
    static const QRegularExpression defaultNamespace(QStringLiteral("\\s+xmlns=\"[^\"]*\""),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = defaultNamespace.match(text);
    if (!match.hasMatch()) {
        return text;
    }
    QString result = text;
    result.remove(match.capturedStart(), match.capturedLength());
    return result;
}

// --- Job requests -------------------------------------------------------------------------

QCoro::Task<QString> SoapMobClient::sendJobXml(QString job) const
{
    const QString envelope = _buildEnvelope(_normalizeXmlNode(job));
    // _postEnvelope copies what it needs from this client before it first suspends.
    co_return co_await _postEnvelope(envelope, _soapAction("Mob"));
}

QCoro::Task<SoapReplyUtf8> SoapMobClient::_sendJob(QString job) const
{
    const QString envelope = _buildEnvelope(_normalizeXmlNode(job));
    co_return co_await _postEnvelopeUtf8(envelope, _soapAction("Mob"));
}

// --- Login --------------------------------------------------------------------------------

QCoro::Task<LoginResult> SoapMobClient::autenticar(QString utilizador, QString password) const
{
    // The password travels only inside this envelope; it is never logged.
    const QString envelope = _buildAccessEnvelope(utilizador, password);
    const QString empresaPadrao = _empresa; // read before suspending: the client may be a temporary
    const SoapReplyUtf8 reply = co_await _postEnvelopeUtf8(envelope, _soapAction("Access"));
    co_return _parseAccessWith(reply, utilizador, empresaPadrao);
}

LoginResult SoapMobClient::parseAccess(const QString &reply, const QString &utilizador) const
{
    return _parseAccessWith(_utf8(reply), utilizador, _empresa);
}

LoginResult SoapMobClient::parseAccess(const SoapReplyUtf8 &reply, const QString &utilizador) const
{
    return _parseAccessWith(reply, utilizador, _empresa);
}

LoginResult SoapMobClient::_parseAccessWith(const SoapReplyUtf8 &reply, const QString &utilizador,
                                            const QString &empresaPadrao)
{
    soap_reply::Words words;
    const Document document = soap_reply::parseDocument(viewOf(reply.bytes), words);
    // The same failure as any error element, but a refusal by the Access operation itself is
    // told apart, so the login screen can say the user name or password was refused.
    if (const pugi::xml_node error = _firstElementByName(*document, "Error")) {
        const QString text = _innerText(error).trimmed();
        bool insideResult = false;
        for (pugi::xml_node up = error.parent(); up && !insideResult; up = up.parent()) {
            insideResult = up.type() == pugi::node_element && localName(up) == "AccessResult";
        }
        if (!text.isEmpty() && insideResult) {
            throw SoapAccessRefusedException(text);
        }
    }
    _throwIfSoapError(*document);
    if (const pugi::xml_node fault = _firstElementByName(*document, "Fault")) {
        throw SoapMobException(QStringLiteral("SOAP Fault: ") + _innerText(fault).trimmed());
    }
    const pugi::xml_node result = _firstElementByName(*document, "AccessResult");
    if (!result) {
        throw SoapMobException(QStringLiteral("Resposta sem AccessResult."));
    }
    if (const pugi::xml_node error = _firstElementByName(result, "Error")) {
        const QString text = _innerText(error).trimmed();
        if (!text.isEmpty()) {
            throw SoapAccessRefusedException(text);
        }
    }

    const QString sessao = _firstTextByNames(result, {"Sessao", "Session", "session", "Access", "access"});
    const QString empresa = _firstTextByNames(result, {"Empresa", "Enterprise", "enterprise"});
    const QString user = _firstTextByNames(result, {"Utilizador", "Username", "User", "user", "Email"});
    const QString servidor = _firstTextByNames(result, {"Server", "Servidor"});
    if (sessao.isEmpty()) {
        throw SoapMobException(QStringLiteral("Access autenticou sem devolver Sessao/Session."));
    }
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
    if (operacao == QLatin1String("Access")) {
        return operacao;
    }
    const QString texto = QString::fromUtf8(envelope);
    const auto campo = [&texto](const char *padrao) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(padrao)).match(texto);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QString descricao = operacao;
    for (const char *padrao : {"<Action>([^<]*)</Action>", "<Query>([^<]*)</Query>", "<Command>([^<]*)</Command>"}) {
        const QString valor = campo(padrao);
        if (!valor.isEmpty()) {
            descricao += QLatin1Char(' ') + valor;
        }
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
        if (e.certificateError()) {
            return QStringLiteral("certificado (%1)").arg(*e.certificateError());
        }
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
    QCoro::Task<HttpsReply> pedido = _postEnvelopeRaw(std::move(envelope), soapAction);
    const HttpsReply reply = co_await std::move(pedido);
    co_return soap_reply::replyText(reply, soapAction);
}

QCoro::Task<HttpsReply> SoapMobClient::_postEnvelopeRaw(QString envelope, QString soapAction) const
{
    const std::chrono::milliseconds bound = _timeout;
    const qint64 maxReplyBytes = _maxReplyBytes;
    const QUrl url(_servidorSoap, QUrl::StrictMode);
    if (!url.isValid()) {
        throw SoapAddressException(QStringLiteral("Endereço do serviço inválido: %1").arg(url.errorString()));
    }
    // Stored addresses are always https; this keeps a password and a session token off any
    // other scheme even when a client is built from an address that was never normalised.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        throw SoapAddressException(QStringLiteral("Endereço do serviço sem https: %1").arg(url.toDisplayString()));
    }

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
    // What reached the connection, not the envelope's size: nothing when the host was never found.
    qint64 enviados = 0;
    QElapsedTimer relogio;
    relogio.start();
    HttpsReply reply;
    try {
        reply = co_await postOnce(std::move(request), &enviados);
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
    co_return reply;
}

SoapReplyUtf8 soap_reply::replyText(const HttpsReply &reply, const QString &soapAction)
{
    const int status = reply.status;
    SoapReplyUtf8 body{utf8Body(reply.body, reply.contentType)};
    if (status >= 200 && status <= 299) {
        return body;
    }

    qCDebug(lcSoap).noquote() << QStringLiteral("SOAP %1 retornou HTTP %2.").arg(soapAction).arg(status);
    if (const Document document = soap_reply::parseDocumentOrNull(viewOf(body.bytes))) {
        if (const std::optional<QString> message = _soapErrorMessage(*document)) {
            throw SoapMobException(*message);
        }
    }
    throw SoapMobException(QStringLiteral("SOAP retornou HTTP %1.").arg(status));
}
