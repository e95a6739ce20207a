// DETAIL: a process's header, sheets, pieces and preview drawing. A reply the one-pass reader
// takes must read the same through the document tree.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_reply_parse_p.h"

#include <cstdio>
#include <cstdlib>

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    if (const std::optional<ProcessoDetalhe> read = soap_reply::detailInOnePass(reply)) {
        try {
            if (!(soap_reply::detailFromTree(reply) == *read)) {
                std::fputs("the one pass and the tree read different details\n", stderr);
                std::abort();
            }
        } catch (const ZernaError &) {
            std::fputs("the one pass read a reply the tree refuses\n", stderr);
            std::abort();
        }
    }
    const ProcessoDetalhe detalhe = SoapMobClient::parseDetail(reply);
    detalhe.r01Valido();
}
