// WAITING: the list of a table's processes, each row shown with its date and piece counts. A
// reply the one-pass reader takes must read the same through the document tree.
#include "fuzz_reply_reader.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_reply_parse_p.h"

#include <cstdio>
#include <cstdlib>

const char *const fuzz::soapAction = "http://brakon.pt/zerna/Mob";

void fuzz::readReply(const SoapReplyUtf8 &reply)
{
    if (const std::optional<QList<ProcessoCorte>> read = soap_reply::waitingInOnePass(reply)) {
        try {
            if (soap_reply::waitingFromTree(reply) != *read) {
                std::fputs("the one pass and the tree read different rows\n", stderr);
                std::abort();
            }
        } catch (const ZernaError &) {
            std::fputs("the one pass read a reply the tree refuses\n", stderr);
            std::abort();
        }
    }
    for (const ProcessoCorte &p : SoapMobClient::parseWaiting(reply)) {
        p.dataFormatada();
        p.pecasResumo();
    }
}
