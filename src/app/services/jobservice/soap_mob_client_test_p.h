/*
 * Forwards each call unchanged to the SoapMobClient function of the same purpose, so tests
 * exercise the production code and not a copy of it. Builders return the text they make. Each
 * reader comes in two overloads: the QString one converts through _utf8 first, the SoapReplyUtf8
 * one passes the reply on directly, and both end in the same parser. No state is kept between
 * calls.
 */
#pragma once
// For the client's tests and benchmarks only: the builders of what goes on the wire, and the
// readers fed a reply given as text (as the fixtures hold them).

#include "services/jobservice/soap_mob_client.h"

struct SoapMobClientTest {
    static QString buildAccessEnvelope(const QString &utilizador, const QString &password)
    {
        return SoapMobClient::_buildAccessEnvelope(utilizador, password);
    }
    // Needs a client, unlike the static builders around it, because the envelope is built by a
    // member call on that object.
    static QString buildEnvelope(const SoapMobClient &client, const QString &job) { return client._buildEnvelope(job); }
    static QString indentXml(const QString &text) { return SoapMobClient::_indentXml(text); }
    static QString escapeXml(const QString &text) { return SoapMobClient::_escapeXml(text); }
    static QString normalizeXmlNode(const QString &job) { return SoapMobClient::_normalizeXmlNode(job); }
    static QString removeXmlNamespace(const QString &text) { return SoapMobClient::_removeXmlNamespace(text); }
    // Leaving out processoId or chapaNo passes std::nullopt, which stays distinct from an id of 0.
    static QString buildGlassGetJobXml(const SoapMobClient &client, qint64 mesa, const QString &query,
                                       std::optional<qint64> processoId = std::nullopt,
                                       std::optional<qint64> chapaNo = std::nullopt)
    {
        return client._buildGlassGetJobXml(mesa, query, processoId, chapaNo);
    }

    // The readers, given the reply as text or as the transport hands it over; both read alike.
    static QList<ProcessoCorte> parseWaiting(const QString &reply) { return SoapMobClient::parseWaiting(_utf8(reply)); }
    // The converted reply is a temporary that ends with this statement, so what a parser returns
    // must not keep views into its bytes.
    static ProcessoDetalhe parseDetail(const QString &reply) { return SoapMobClient::parseDetail(_utf8(reply)); }
    static std::optional<R01Resultado> parseR01(const QString &reply) { return SoapMobClient::parseR01(_utf8(reply)); }
    static std::optional<ProcessoChapaSvg> parseSvg(const QString &reply)
    {
        return SoapMobClient::parseSvg(_utf8(reply));
    }
    static QList<EventoHistorico> parseHistory(const QString &reply)
    {
        return SoapMobClient::parseHistory(_utf8(reply));
    }
    static QList<ProcessoLog> parseLog(const QString &reply) { return SoapMobClient::parseLog(_utf8(reply)); }
    // Has no result to compare: it returns for a Resultado of OK and throws SoapMobException for
    // any other.
    static void parseGlassSetResponse(const QString &reply) { SoapMobClient::parseGlassSetResponse(_utf8(reply)); }
    // From here on the overloads skip the QString conversion, so a benchmark times the parsing
    // alone and a test can supply exact bytes.
    static QList<ProcessoCorte> parseWaiting(const SoapReplyUtf8 &reply) { return SoapMobClient::parseWaiting(reply); }
    static ProcessoDetalhe parseDetail(const SoapReplyUtf8 &reply) { return SoapMobClient::parseDetail(reply); }
    static std::optional<R01Resultado> parseR01(const SoapReplyUtf8 &reply) { return SoapMobClient::parseR01(reply); }
    static std::optional<ProcessoChapaSvg> parseSvg(const SoapReplyUtf8 &reply)
    {
        return SoapMobClient::parseSvg(reply);
    }
    static QList<EventoHistorico> parseHistory(const SoapReplyUtf8 &reply)
    {
        return SoapMobClient::parseHistory(reply);
    }
    static QList<ProcessoLog> parseLog(const SoapReplyUtf8 &reply) { return SoapMobClient::parseLog(reply); }
    static void parseGlassSetResponse(const SoapReplyUtf8 &reply) { SoapMobClient::parseGlassSetResponse(reply); }

private:
    // The SoapMobClient:: qualifier is required: a bare _utf8(text) would find this function and
    // recurse without end.
    static SoapReplyUtf8 _utf8(const QString &text) { return SoapMobClient::_utf8(text); }
};
