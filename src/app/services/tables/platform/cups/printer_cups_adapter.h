#pragma once

#include "services/tables/printer_adapter.h"

#include <chrono>

// The print spooler through CUPS (Linux). Same contract and operator texts as the winspool back
// end, so the send log reads the same on every platform. The server is the one libcups would use
// (cupsServer(): CUPS_SERVER, client.conf, or the local socket).
class PrinterCupsAdapter final : public PrinterAdapter {
public:
    struct Limits {
        std::chrono::milliseconds connect{5000};
        // Longest a list or a job may wait on a silent server in total.
        std::chrono::milliseconds list{10000};
        std::chrono::milliseconds job{30000};
    };

    PrinterCupsAdapter() = default;
    explicit PrinterCupsAdapter(Limits limits)
        : _limits(limits)
    {
    }

    QStringList availablePrinters(std::stop_token stop) const override;
    qint64 writeRaw(const QByteArray &bytes, const QString &printerName, std::stop_token stop) const override;
    RawJob writeRawJob(const QByteArray &bytes, const QString &printerName, std::stop_token stop) const override;
    EstadoTrabalho jobState(const QString &printerName, int jobId, std::stop_token stop) const override;
    EstadoFila queueState(const QString &printerName, std::stop_token stop) const override;

private:
    Limits _limits;
};
