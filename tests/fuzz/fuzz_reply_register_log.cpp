// REGISTER_LOG: the service's answer to a registered send.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply) { SoapMobClient::parseGlassSetResponse(reply); }
