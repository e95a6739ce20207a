// LOG: a process's send log, each entry shown as the log screen shows it.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    for (const ProcessoLog &entry : SoapMobClient::parseLog(reply)) {
        entry.mensagemExibicao();
        entry.resultadoExibicao();
        entry.portaExibicao();
        entry.dataTimeFormatada();
    }
}
