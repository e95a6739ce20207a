#pragma once

#include "models/estado_fila.h"
#include "models/estado_trabalho.h"
#include "models/zerna_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <stop_token>

// Raised by the printer back ends. Its text form is the message alone, so it can be shown or
// embedded as it is.
class PrinterException final : public ZernaError {
public:
    explicit PrinterException(QString message, qint64 sentBytes = 0)
        : ZernaError(std::move(message))
        , _sentBytes(sentBytes)
    {
    }

    // Bytes written before the failure; 0 unless the write itself failed.
    qint64 sentBytes() const { return _sentBytes; }

    // No print service answers at all (as opposed to one that refuses a request).
    static PrinterException serviceUnavailable()
    {
        PrinterException e(QStringLiteral("O serviço de impressão não está disponível."));
        e._serviceUnavailable = true;
        return e;
    }
    bool isServiceUnavailable() const { return _serviceUnavailable; }

private:
    qint64 _sentBytes;
    bool _serviceUnavailable = false;
};

// The print spooler as the printer dispatch sees it. One back end per platform: winspool on
// Windows, CUPS elsewhere. Calls block; the dispatch makes them on its background worker.
class PrinterAdapter {
public:
    virtual ~PrinterAdapter() = default;

    // Printer names, sorted on their lower-case forms. Raises PrinterException.
    virtual QStringList availablePrinters(std::stop_token stop) const = 0;

    // Submits the bytes as one RAW job titled "Brakon R01" and returns the bytes written, which is
    // always the full length when it returns. Raises PrinterException. A stop request makes a
    // blocked call give up as soon as the back end allows.
    virtual qint64 writeRaw(const QByteArray &bytes, const QString &printerName, std::stop_token stop) const = 0;

    // As writeRaw, and the spooler's id of the job (0 when the back end cannot tell it).
    struct RawJob {
        qint64 bytes = 0;
        int jobId = 0;
    };
    virtual RawJob writeRawJob(const QByteArray &bytes, const QString &printerName, std::stop_token stop) const
    {
        return {writeRaw(bytes, printerName, stop), 0};
    }

    // Where a job of writeRawJob stands now. Never raises: `Desconhecida` when it cannot be told.
    virtual EstadoTrabalho jobState(const QString &printerName, int jobId, std::stop_token stop) const
    {
        Q_UNUSED(printerName);
        Q_UNUSED(jobId);
        Q_UNUSED(stop);
        return {};
    }

    // The queue's state as the spooler reports it now. Never raises: a spooler that cannot be
    // asked gives `Desconhecida`, with the reason among `motivos`.
    virtual EstadoFila queueState(const QString &printerName, std::stop_token stop) const
    {
        Q_UNUSED(printerName);
        Q_UNUSED(stop);
        return {};
    }
};

// The back end of the platform the program was built for.
std::shared_ptr<const PrinterAdapter> createPlatformPrinterAdapter();
