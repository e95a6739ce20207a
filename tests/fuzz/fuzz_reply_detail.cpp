// DETAIL: a process's header, sheets, pieces and preview drawing.
#include "fuzz_reply_reader.h"
#include "services/soap_mob_client.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const QString &text)
{
    const ProcessoDetalhe detalhe = SoapMobClient::parseDetail(text);
    detalhe.r01Valido();
}
