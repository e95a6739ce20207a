// A UTF-8 reply body is checked and handed to the parser as it came. The check must agree with
// Qt's decoder: the same bodies refused, and for the others the parser gets the bytes of the
// decoded text.
#include "fuzz_support.h"
#include "services/jobservice/soap_reply_parse_p.h"

#include <QStringDecoder>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(body);
    bool refused = false;
    SoapReplyUtf8 reply;
    try {
        reply = soap_reply::replyText(HttpsReply{200, "text/xml; charset=utf-8", body}, QStringLiteral("Mob"));
    } catch (const SoapDecodingException &) {
        refused = true;
    }
    if (refused != decoder.hasError()) {
        std::abort();
    }
    if (!refused && reply.bytes != decoded.toUtf8()) {
        std::abort();
    }
    return 0;
}
