#pragma once

#include "services/glass_printer_service.h"
#include "services/glass_serial_service.h"

#include <QList>
#include <QString>

// One send-log entry to register on the job service after a send. Immutable.
class GlassSendLogEntry final {
public:
    struct Values {
        QString resultado{}; // "SUCESSO" or "ERRO"
        QString porta{};     // port (table 1) or printer (table 2), as handed in
        QString observacao{};

        bool operator==(const Values &) const = default;
    };

    GlassSendLogEntry() = default;
    explicit GlassSendLogEntry(Values values) : v_(std::move(values)) {}

    const QString &resultado() const { return v_.resultado; }
    const QString &porta() const { return v_.porta; }
    const QString &observacao() const { return v_.observacao; }

    bool operator==(const GlassSendLogEntry &) const = default;

private:
    Values v_;
};

// The entry of a table-1 (serial) send; always exactly one element.
QList<GlassSendLogEntry> buildGlassSendLogEntries(const QString &r01Nome, const QString &porta,
                                                  qint64 processoId, const GlassSerialSendResult &envio);

// The entry of a table-2 (printer) send; always exactly one element. `impressora` is the trimmed
// printer setting, or "não configurada" when that is empty.
QList<GlassSendLogEntry> buildGlassPrinterSendLogEntries(const QString &r01Nome, const QString &impressora,
                                                         qint64 processoId, const GlassPrinterSendResult &envio);

namespace GlassSendLogFormatter {

QString _buildSuccessObservation(const QString &r01Nome, qint64 sentBytes, qint64 processoId);
// The message is trimmed and keeps exactly one final full stop.
QString _buildErrorObservation(const QString &r01Nome, qint64 sentBytes, qint64 totalBytes,
                               const QString &message);
QString _withoutTrailingDot(const QString &text);

QString _buildPrinterSuccessObservation(const QString &r01Nome, qint64 sentBytes, qint64 processoId,
                                        const QString &impressora);
// The message is copied as it came: not trimmed, no full stop added or removed.
QString _buildPrinterErrorObservation(const QString &r01Nome, qint64 sentBytes, qint64 totalBytes,
                                      const QString &impressora, const QString &message);

} // namespace GlassSendLogFormatter
