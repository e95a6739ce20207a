// SVG.CHAPA: the drawing of one sheet.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply) { SoapMobClient::parseSvg(reply); }
