#pragma once

// The cutting tables (this folder): table 1 over the serial line (GlassSerialService) and table 2
// as one RAW print job (GlassPrinterService), each behind a small adapter whose operating-system
// back ends live in platform/; the background runner that gives each send a thread of its own and
// exactly one result; the progress meter of a serial send; and the formatter of the sentence a
// send registers on the service. A new table transport is an adapter and a back end here.

#include <QString>

#include <utility>

namespace send_table {
struct Serial;  // table 1, over the serial port
struct Printer; // table 2, as one print job
} // namespace send_table

// Why a send did not complete, as the operator is told it; read only when it failed.
enum class CausaFalha {
    Linha,        // the port, the line, the printer or the settings: the table's generic failure
    PortaOcupada, // the port is held by another program
    TempoLimite,  // the send ran out of time
    Parado,       // the operator (or the end of the program) stopped it
};

// Outcome of one send of an R01 to a table; copied from the worker back to the UI thread. Both
// tables give the same fields; the tag keeps one table's result from passing for the other's.
template <typename Table> struct GlassSendResult final {
    bool success = false;
    qint64 totalBytes = 0;
    qint64 sentBytes = 0;
    QString message;
    CausaFalha causa = CausaFalha::Linha;
    // Table 2: the spooler's id of the job it accepted; 0 when none or not known.
    int trabalho = 0;

    // A send that failed after `sentBytes` of `totalBytes`.
    static GlassSendResult failure(QString message, qint64 totalBytes, qint64 sentBytes,
                                   CausaFalha causa = CausaFalha::Linha)
    {
        return {.success = false,
                .totalBytes = totalBytes,
                .sentBytes = sentBytes,
                .message = std::move(message),
                .causa = causa};
    }

    bool operator==(const GlassSendResult &) const = default;
};

using GlassSerialSendResult = GlassSendResult<send_table::Serial>;
using GlassPrinterSendResult = GlassSendResult<send_table::Printer>;
