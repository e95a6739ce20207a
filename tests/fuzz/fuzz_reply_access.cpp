// Access: the login reply.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"

// Parses each reply with one default-configured client, kept static so that later inputs reuse it.
const char *const fuzz::soapAction = "http://brakon.pt/zerna/Access";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    static const SoapMobClient client{AppConfig()};
    client.parseAccess(reply, QStringLiteral("operador@brakon.pt"));
}
