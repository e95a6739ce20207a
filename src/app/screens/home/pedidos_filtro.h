#pragma once

#include "models/processo_corte.h"
#include "models/processo_detalhe.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The process list's pure parts: the two tables merged into one list, the three filters, the
// materials offered by the material filter, and the fresh detail merged with the cached one.
// No state and no signals, so the table tests and the benchmark call them directly.
namespace PedidosFiltro {

// The status filter's value that lets every row through, whatever its status.
inline QString estadoTodos() { return QStringLiteral("Pendentes"); }

struct Filtros {
    QString estado = estadoTodos();
    QSet<QString> materiais{}; // empty: every material
    bool apenasProntos = false;
};

// Both tables' WAITING lists as one: a process in both keeps the later table's row at the place
// of its first appearance; then newest first (rows without a creation time carry the epoch and
// come last). Rows with equal times keep the merged order.
QList<ProcessoCorte> mesclarMesas(const QList<ProcessoCorte> &mesa1, const QList<ProcessoCorte> &mesa2);

bool passa(const ProcessoCorte &processo, const Filtros &filtros);
// The rows that pass all three filters, in list order.
QList<ProcessoCorte> filtrar(const QList<ProcessoCorte> &processos, const Filtros &filtros);

// Every distinct non-empty trimmed material, sorted on the lower-case forms code unit by code unit;
// materials that differ only in case are both listed.
QStringList materiais(const QList<ProcessoCorte> &processos);

// The selected materials that some row still carries (exact comparison).
QSet<QString> materiaisPresentes(const QSet<QString> &selecionados, const QList<ProcessoCorte> &processos);

// A new list as the workspace shows it, worked out in one go (off the UI thread for a long list):
// every row, the chosen materials some row still carries, the rows the filters let through with
// those materials, and the materials offered.
struct Lista {
    QList<ProcessoCorte> processos;
    QSet<QString> materiaisSelecionados;
    QList<ProcessoCorte> filtrados;
    QStringList materiais;
};
Lista preparar(QList<ProcessoCorte> processos, Filtros filtros);

// The fresh detail with the cached R01 and (when the cache has any) drawings carried over.
ProcessoDetalhe mesclarDetalheComCache(const ProcessoDetalhe &detalhe, const std::optional<ProcessoDetalhe> &cache);

} // namespace PedidosFiltro
