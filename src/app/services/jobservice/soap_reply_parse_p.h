#pragma once
// Internal to the job-service client: the reply parse shared by its source files.

#include "services/jobservice/https_post.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_xml_p.h"

#include <QString>

#include <optional>
#include <string_view>

namespace soap_reply {

// Which of the words "Error" and "Fault" the reply text holds anywhere. A reply without a word
// cannot hold an element of that name, so a full-tree search for it can be skipped.
struct Words {
    bool error = false;
    bool fault = false;
};

inline std::string_view viewOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}
inline std::string_view viewOf(const SoapReplyUtf8 &reply) { return viewOf(reply.bytes); }

// soap_xml::_parseDocument of UTF-8 text, which also reports the words; the check for them
// rides on the pass that validates the references.
soap_xml::Document parseDocument(std::string_view utf8, Words &words);
// The same without raising: a null document for text that is not one.
soap_xml::Document parseDocumentOrNull(std::string_view utf8);

// What the transport hands the readers: the body of a 2xx reply decoded by the charset its
// Content-Type names. Raises SoapDecodingException for bytes invalid in that charset, and
// SoapMobException for any other status (with the service's own error text when it gives one).
SoapReplyUtf8 replyText(const HttpsReply &reply, const QString &soapAction);

// The two ways the WAITING and DETAIL readers take. A plain reply is read in one pass over its
// bytes (nothing when it is not plain); any reply can be read through its document tree, with
// every rule and error. The readers take the first and fall back to the second; tests hold the
// two to the same result.
std::optional<QList<ProcessoCorte>> waitingInOnePass(const SoapReplyUtf8 &reply);
QList<ProcessoCorte> waitingFromTree(const SoapReplyUtf8 &reply);
std::optional<ProcessoDetalhe> detailInOnePass(const SoapReplyUtf8 &reply);
ProcessoDetalhe detailFromTree(const SoapReplyUtf8 &reply);

} // namespace soap_reply
