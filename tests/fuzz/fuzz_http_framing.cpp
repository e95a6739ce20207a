// The reader of an HTTP reply, fed the raw bytes of a connection. Whatever arrives, it ends in
// one state within its limits, and that state does not depend on how the bytes were cut into
// reads: the input read at once and read in small pieces must give the same outcome.
#include "fuzz_support.h"
#include "services/jobservice/http_reply_reader_p.h"

#include <cstdlib>

namespace {

constexpr HttpReplyReader::Limits kLimits{.maxBodyBytes = 4096, .maxHeadBytes = 512, .maxFramingBytes = 2048};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the piece sizes and whether TLS closed properly at the end.
    const uint8_t control = data[0];
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const bool closeNotify = control & 0x80;

    HttpReplyReader whole(kLimits);
    whole.read(input);
    whole.end(closeNotify);

    HttpReplyReader pieces(kLimits);
    const qsizetype step = 1 + (control & 0x0f);
    for (qsizetype at = 0; at < input.size(); at += step) {
        pieces.read(input.sliced(at, qMin(step, input.size() - at)));
    }
    pieces.end(closeNotify);

    if (whole.state() != pieces.state() || whole.state() == HttpReplyReader::State::Reading) {
        std::abort();
    }
    if (whole.state() == HttpReplyReader::State::Failed) {
        if (whole.failureMessage() != pieces.failureMessage() || whole.failureError() != pieces.failureError()
            || whole.failureMessage().isEmpty()) {
            std::abort();
        }
        return 0;
    }
    const HttpsReply a = whole.takeReply();
    const HttpsReply b = pieces.takeReply();
    if (a.status != b.status || a.contentType != b.contentType || a.body != b.body) {
        std::abort();
    }
    if (a.status < 200 || a.status > 999 || a.status == 101 || a.body.size() > kLimits.maxBodyBytes) {
        std::abort();
    }
    return 0;
}
