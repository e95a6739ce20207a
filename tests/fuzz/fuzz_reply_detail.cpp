// DETAIL: a process's header, sheets, pieces and preview drawing.
#include "fuzz_reply_reader.h"
#include "services/soap_mob_client.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    const ProcessoDetalhe detalhe = SoapMobClient::parseDetail(reply);
    detalhe.r01Valido();
}
