// WAITING: the list of a table's processes, each row shown with its date and piece counts.
#include "fuzz_reply_reader.h"
#include "services/soap_mob_client.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    for (const ProcessoCorte &p : SoapMobClient::parseWaiting(reply)) {
        p.dataFormatada();
        p.pecasResumo();
    }
}
