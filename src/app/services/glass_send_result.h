#pragma once

#include <QString>

#include <utility>

namespace send_table {
struct Serial;  // table 1, over the serial port
struct Printer; // table 2, as one print job
} // namespace send_table

// Outcome of one send of an R01 to a table; copied from the worker back to the UI thread. Both
// tables give the same fields; the tag keeps one table's result from passing for the other's.
template <typename Table> struct GlassSendResult final {
    bool success = false;
    qint64 totalBytes = 0;
    qint64 sentBytes = 0;
    QString message;

    // A send that failed after `sentBytes` of `totalBytes`.
    static GlassSendResult failure(QString message, qint64 totalBytes, qint64 sentBytes)
    {
        return {.success = false, .totalBytes = totalBytes, .sentBytes = sentBytes, .message = std::move(message)};
    }

    bool operator==(const GlassSendResult &) const = default;
};

using GlassSerialSendResult = GlassSendResult<send_table::Serial>;
using GlassPrinterSendResult = GlassSendResult<send_table::Printer>;
