#include "fuzz_reply_reader.h"
#include "fuzz_support.h"
#include "services/jobservice/soap_reply_parse_p.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        fuzz::readReply(soap_reply::replyText(fuzz::replyOf(data, size), QString::fromLatin1(fuzz::soapAction)));
    } catch (const ZernaError &) {
        // Refusing a reply with the client's own error is a fine outcome; anything else escaping is not.
    }
    return 0;
}
