#pragma once

#include "models/glass_send_log_entry.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/glass_serial_service.h"

#include <QList>
#include <QString>

// The entry of a table-1 (serial) send; always exactly one element.
QList<GlassSendLogEntry> buildGlassSendLogEntries(const QString &r01Nome, const QString &porta, qint64 processoId,
                                                  const GlassSerialSendResult &envio);

// The entry of a table-2 (printer) send; always exactly one element. `impressora` is the trimmed
// printer setting, or "não configurada" when that is empty.
QList<GlassSendLogEntry> buildGlassPrinterSendLogEntries(const QString &r01Nome, const QString &impressora,
                                                         qint64 processoId, const GlassPrinterSendResult &envio);

// The entry of a send the program did not see end: a failure with `message`, in the form of its
// table, whose bytes on the wire are unknown ("?"). `destino` is the port or printer of its row.
GlassSendLogEntry buildInterruptedSendLogEntry(int mesa, const QString &r01Nome, const QString &destino,
                                               qint64 totalBytes, const QString &message);

namespace GlassSendLogFormatter {

QString _buildSuccessObservation(const QString &r01Nome, qint64 sentBytes, qint64 processoId);
// The message is trimmed and keeps exactly one final full stop.
QString _buildErrorObservation(const QString &r01Nome, qint64 sentBytes, qint64 totalBytes, const QString &message);
QString _withoutTrailingDot(const QString &text);

QString _buildPrinterSuccessObservation(const QString &r01Nome, qint64 sentBytes, qint64 processoId,
                                        const QString &impressora);
// The message is copied as it came: not trimmed, no full stop added or removed.
QString _buildPrinterErrorObservation(const QString &r01Nome, qint64 sentBytes, qint64 totalBytes,
                                      const QString &impressora, const QString &message);

} // namespace GlassSendLogFormatter
