#pragma once

// The job-service client (this folder): the SOAP 1.1 requests of the shop's service, each sent once
// over our own HTTP/1.1 exchange on a verified TLS connection (https_post), the bounded reading of
// the HTTP reply (http_reply_reader_p.h) and the readers that turn reply XML into records
// (soap_xml, soap_reply_rows). Nothing here knows about screens, tables or local files; a new query
// is a method of SoapMobClient, its envelope builder and its row reader.

#include "models/app_config.h"
#include "models/evento_historico.h"
#include "models/login_result.h"
#include "models/processo_corte.h"
#include "models/processo_detalhe.h"
#include "models/processo_log.h"
#include "models/r01_resultado.h"
#include "services/jobservice/soap_exceptions.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

class GlassSendLogEntry;
struct HttpsReply;

// A reply body as the readers take it: UTF-8, checked against (or converted from) the charset
// the reply named. A UTF-8 reply reaches the parser as it came, without a trip through QString.
struct SoapReplyUtf8 {
    QByteArray bytes;
};

// Client of the job service: a SOAP 1.1 service with the operations Access (login) and Mob (every
// other request, each carrying a job document). Built from the current settings for each use; it
// keeps no connection and no state between calls.
//
// Lifetime: every coroutine member copies the client into its own frame before it first
// suspends, so a temporary client (`SoapMobClient(config).sendJobXml(job)`) is safe. Members
// added elsewhere must keep that rule: read `this` only before the first `co_await`.
//
// Tests reach the private builders of what goes on the wire through
// services/soap_mob_client_test_p.h. Reading replies as document trees is internal
// (services/soap_xml_p.h).
class SoapMobClient final {
public:
    // `maxReplyBytes`: a longer reply body is refused as a network failure before it is parsed;
    // 0 takes the build's limit.
    explicit SoapMobClient(const AppConfig &config, std::chrono::milliseconds timeout = std::chrono::seconds(30),
                           qint64 maxReplyBytes = 0);

    const QString &servidorSoap() const { return _servidorSoap; }
    const QString &sessao() const { return _sessao; }
    const QString &empresa() const { return _empresa; }
    const QString &utilizador() const { return _utilizador; }
    std::chrono::milliseconds timeout() const { return _timeout; }
    qint64 maxReplyBytes() const { return _maxReplyBytes; }

    // Sends one job document with the Mob operation; gives the reply body, not yet parsed.
    QCoro::Task<QString> sendJobXml(QString job) const;

    // Login: sends the user name and password with the Access operation and reads the reply.
    QCoro::Task<LoginResult> autenticar(QString utilizador, QString password) const;
    // Reads an Access reply; `utilizador` is the user name that was sent.
    LoginResult parseAccess(const QString &reply, const QString &utilizador) const;
    LoginResult parseAccess(const SoapReplyUtf8 &reply, const QString &utilizador) const;

    // --- Job queries (Glass.Get) -------------------------------------------------------------
    QCoro::Task<QList<ProcessoCorte>> buscarWaiting(qint64 mesa) const;
    QCoro::Task<ProcessoDetalhe> buscarDetail(qint64 mesa, qint64 processoId) const;
    QCoro::Task<std::optional<R01Resultado>> buscarR01(qint64 mesa, qint64 processoId) const;
    // One request per sheet, in order, each awaited; blank drawings left out; any failure fails all.
    QCoro::Task<QList<ProcessoChapaSvg>> buscarSvgChapas(QList<qint64> chapaNos, qint64 mesa, qint64 processoId) const;
    QCoro::Task<QList<EventoHistorico>> buscarHistory(qint64 mesa) const;
    QCoro::Task<QList<ProcessoLog>> buscarLog(qint64 mesa, qint64 processoId) const;

    // Each reader takes the reply as the transport hands it over.
    static QList<ProcessoCorte> parseWaiting(const SoapReplyUtf8 &reply);
    static ProcessoDetalhe parseDetail(const SoapReplyUtf8 &reply);
    static std::optional<R01Resultado> parseR01(const SoapReplyUtf8 &reply);
    static std::optional<ProcessoChapaSvg> parseSvg(const SoapReplyUtf8 &reply);
    static QList<EventoHistorico> parseHistory(const SoapReplyUtf8 &reply);
    static QList<ProcessoLog> parseLog(const SoapReplyUtf8 &reply);

    // --- Send-log registration (Glass.Set REGISTER_LOG) ---------------------------------------
    QString buildGlassSetRegisterLogXml(qint64 mesa, const QString &observacao, const QString &porta, qint64 processoId,
                                        const QString &resultado) const;
    // One request, no retry; raises SoapMobException when the service does not accept the entry.
    QCoro::Task<void> registrarLog(qint64 mesa, QString observacao, QString porta, qint64 processoId,
                                   QString resultado) const;
    QCoro::Task<void> registrarLog(qint64 mesa, qint64 processoId, GlassSendLogEntry entry) const;
    static void parseGlassSetResponse(const SoapReplyUtf8 &reply);

private:
    friend struct SoapMobClientTest;

    // --- Envelopes and job documents -------------------------------------------------------
    static QString _buildAccessEnvelope(const QString &utilizador, const QString &password);
    // The Mob envelope around an already wrapped job document.
    QString _buildEnvelope(const QString &job) const;
    static QString _indentXml(const QString &text);
    // The five predefined entities, and CR and LF as character references.
    static QString _escapeXml(const QString &text);
    static QString _normalizeXmlNode(const QString &job);
    static QString _removeXmlNamespace(const QString &text);
    // The query job document; the ProcessoId and ChapaNo lines only when given.
    QString _buildGlassGetJobXml(qint64 mesa, const QString &query, std::optional<qint64> processoId = std::nullopt,
                                 std::optional<qint64> chapaNo = std::nullopt) const;

    // --- Transport -------------------------------------------------------------------------
    // POSTs the envelope; gives the decoded body of a 2xx reply. Raises SoapMobException for any
    // other status, and the SoapTransportException family for time-out, network, decoding and
    // address failures.
    QCoro::Task<QString> _postEnvelope(QString envelope, QString soapAction) const;
    // The same, giving the body as the readers take it.
    QCoro::Task<SoapReplyUtf8> _postEnvelopeUtf8(QString envelope, QString soapAction) const;
    // The exchange alone: the reply as received, status and charset not yet checked.
    QCoro::Task<HttpsReply> _postEnvelopeRaw(QString envelope, QString soapAction) const;

    // A text as the readers take it. QString::toUtf8 writes '?' for a lone surrogate, as replies
    // given as text have always been read.
    static SoapReplyUtf8 _utf8(const QString &text) { return {text.toUtf8()}; }
    // Sends one job document; the reply body as the readers take it.
    QCoro::Task<SoapReplyUtf8> _sendJob(QString job) const;
    static LoginResult _parseAccessWith(const SoapReplyUtf8 &reply, const QString &utilizador,
                                        const QString &empresaPadrao);
    // The SOAPAction of an operation: the service namespace followed by its name.
    static QString _soapAction(const char *operation);

    QString _servidorSoap;
    QString _sessao;
    QString _empresa;
    QString _utilizador;
    std::chrono::milliseconds _timeout;
    qint64 _maxReplyBytes;
};
