#pragma once

#include "models/app_config.h"
#include "services/tables/glass_send_result.h"
#include "services/tables/printer_adapter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stop_token>

// What the background worker of one printer send receives: copies only, nothing shared.
struct PrinterSendRequest {
    AppConfig config;
    QString r01Conteudo;
    // Called exactly once, on the worker thread, with the outcome.
    std::function<void(GlassPrinterSendResult)> reply;
};

// Sends the R01 file of a process to table 2 as one RAW print job. Every step blocks: it runs
// only on a background worker (the printer list of the settings dialog excepted).
class GlassPrinterService final {
public:
    explicit GlassPrinterService(std::shared_ptr<const PrinterAdapter> adapter = createPlatformPrinterAdapter());

    // Never raises for an expected failure; only a failure to read the printer list escapes.
    GlassPrinterSendResult enviarR01PorImpressora(const AppConfig &config, const QString &r01Conteudo,
                                                  std::stop_token stop = {}) const;

    // Each UTF-16 code unit becomes its low 8 bits; nothing is checked, dropped or appended.
    static QByteArray _r01RawBytes(const QString &text);

    // Printer names of this machine, sorted on lower-case names. Raises PrinterException.
    static QStringList availablePrinters();

    // Entry of the background worker: runs the send on its own service instance and answers
    // exactly once, whatever happens.
    static void _printerSendWorkerEntry(PrinterSendRequest request, std::stop_token stop = {});

private:
    std::shared_ptr<const PrinterAdapter> _adapter;
};
