// R01: the cutting file of a process, then the bytes both tables would be sent.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    const std::optional<R01Resultado> r01 = SoapMobClient::parseR01(reply);
    if (!r01) {
        return;
    }
    GlassPrinterService::_r01RawBytes(r01->ficheiroConteudo());
    GlassSerialService::r01ToBytes(r01->ficheiroConteudo());
}
