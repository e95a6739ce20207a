#pragma once

// The earlier successful send of a process, from its send log on the service and from this
// workstation's journal (which knows of sends not registered yet): a second send of the same
// process is a deliberate choice.

#include "models/processo_log.h"
#include "services/journal/send_journal.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct EnvioAnterior final {
    int mesa = 0;
    std::optional<QDateTime> quando;
    QString utilizador; // empty when unknown

    bool operator==(const EnvioAnterior &) const = default;
};

// The latest successful send among the log's entries (those naming table 1 or 2) and the
// journal's; absent when neither has one.
std::optional<EnvioAnterior> envioAnteriorDe(const QList<ProcessoLog> &logs,
                                             const std::optional<EnvioBemSucedido> &doPosto);
