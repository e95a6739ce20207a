// The R01 text to the bytes each table is sent. The input is read as UTF-16, so characters
// beyond one byte reach the conversion as they would from a reply.
#include "fuzz_support.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    const QByteArray raw = GlassPrinterService::_r01RawBytes(text);
    if (raw.size() != text.size()) {
        std::abort();
    }
    try {
        const QByteArray bytes = GlassSerialService::r01ToBytes(text);
        // Every character fits a byte here, so both tables get the same bytes.
        if (bytes != raw) {
            std::abort();
        }
    } catch (const ZernaError &) {
    }
    return 0;
}
