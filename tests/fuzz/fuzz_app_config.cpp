// The stored settings text: decoded, read into a record, written back and read again. What is
// written must read back as the same record, or every save would change the settings.
#include "fuzz_support.h"
#include "models/app_config.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QJsonObject> object = AppConfig::decodeJsonObject(text);
    if (!object) {
        return 0;
    }
    const AppConfig config = AppConfig::fromJson(*object);
    const std::optional<QJsonObject> again = AppConfig::decodeJsonObject(config.toJsonText());
    if (!again || !(AppConfig::fromJson(*again) == config)) {
        std::abort();
    }
    config.servidorHost();
    config.serialResumo();
    return 0;
}
