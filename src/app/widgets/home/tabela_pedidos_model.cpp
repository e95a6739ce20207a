/*
 * Serves a list of process records to a table view, working out texts, check marks and custom
 * roles on each request. One setter replaces the whole list with a model reset; the other takes a
 * list of the same length and announces one process's row. The selection is kept as identifier
 * text, not as a row number, so it outlives a change of list and may name a process that is not in
 * it. The check mark and the selected role are both answered from that text.
 */
#include "widgets/home/tabela_pedidos_model.h"

#include "l10n/app_localizations.h"
#include "services/jobservice/off_thread.h"

#include <utility>

TabelaPedidosModel::TabelaPedidosModel(const AppLocalizations &l10n, QObject *parent)
    : QAbstractTableModel(parent)
    , _l10n(l10n)
{
}

void TabelaPedidosModel::setProcessos(QList<ProcessoCorte> processos)
{
    // The swap has to happen between the two reset calls: views drop their indexes here and read
    // the new rows after the end call. The selected identifier is left as it was.
    beginResetModel();
    // The list shown before may be the last holder of a million rows: freed off the UI thread.
    releaseOffThread(std::exchange(_processos, std::move(processos)));
    endResetModel();
}

void TabelaPedidosModel::atualizarLinha(QList<ProcessoCorte> processos, qint64 processoId)
{
    // Another length means rows came or went, which dataChanged cannot tell a view, so the model
    // resets. With equal lengths the caller must have kept the order: a difference in any other
    // row is stored but not announced.
    if (processos.size() != _processos.size()) {
        setProcessos(std::move(processos));
        return;
    }
    _processos = std::move(processos);
    for (int row = 0; row < _processos.size(); ++row) {
        // The loop does not stop at the first match, so a process listed twice has both rows
        // redrawn.
        if (_processos.at(row).processoId() == processoId) {
            emit dataChanged(index(row, 0), index(row, Colunas - 1));
        }
    }
}

void TabelaPedidosModel::setSelecionado(const QString &processoIdTexto)
{
    if (processoIdTexto == _selecionado) {
        return;
    }
    // Copied before the overwrite because two rows change: the one losing the mark and the one
    // gaining it. Both are announced after the new value is in place, so a view reading back at
    // once gets the new state.
    const QString anterior = _selecionado;
    _selecionado = processoIdTexto;
    _linhasAlteradas(anterior);
    _linhasAlteradas(_selecionado);
}

void TabelaPedidosModel::_linhasAlteradas(const QString &processoIdTexto)
{
    // Empty stands for no selection; without this test it would match records whose identifier
    // text is empty.
    if (processoIdTexto.isEmpty()) {
        return;
    }
    for (int row = 0; row < _processos.size(); ++row) {
        if (_processos.at(row).processoIdTexto() == processoIdTexto) {
            emit dataChanged(index(row, 0), index(row, Colunas - 1));
        }
    }
}

int TabelaPedidosModel::linhaDe(const QString &processoIdTexto) const
{
    for (int row = 0; row < _processos.size(); ++row) {
        if (_processos.at(row).processoIdTexto() == processoIdTexto) {
            return row;
        }
    }
    return -1;
}

TabelaPedidosModel::Chip TabelaPedidosModel::chip(const ProcessoCorte &processo)
{
    // Never read: the flags say nothing yet, and "Sem R01/SVG" would state it as a fact.
    if (!processo.arquivosVerificados()) {
        return Chip::PorVerificar;
    }
    // Two flags give four outcomes: SVG without R01 is SemR01, R01 without SVG is SemSvg.
    if (processo.temSvg()) {
        return processo.temR01() ? Chip::Pronto : Chip::SemR01;
    }
    return processo.temR01() ? Chip::SemSvg : Chip::SemArquivos;
}

QString TabelaPedidosModel::chipTexto(const AppLocalizations &l10n, Chip chip)
{
    switch (chip) {
    case Chip::Pronto:
        return l10n.chipReady();
    case Chip::SemR01:
        return l10n.chipNoR01();
    case Chip::SemSvg:
        return l10n.chipNoSvg();
    case Chip::PorVerificar:
        return l10n.chipUnverified();
    // Leaves the switch for the shared return below, which also gives the function a result for a
    // value outside the enum.
    case Chip::SemArquivos:
        break;
    }
    return l10n.chipNoFiles();
}

int TabelaPedidosModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : int(_processos.size());
}

int TabelaPedidosModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Colunas; }

QVariant TabelaPedidosModel::data(const QModelIndex &index, int role) const
{
    // Also turns away rows and columns out of range, which keeps the at() below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ProcessoCorte &p = _processos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Processo:
            return p.processoIdTexto();
        case Mesa:
            return p.mesaId() > 0 ? QString::number(p.mesaId()) : QStringLiteral("-");
        case Cliente:
            return p.cliente();
        case Material:
            return p.material();
        case Chapas:
            return QString::number(p.maxChapas());
        case Pecas:
            return p.pecasResumo();
        case Estado:
            return p.estado();
        case Arquivos:
            return chipTexto(_l10n, chip(p));
        case Data:
            return p.dataFormatada();
        case UltimoErro:
            return p.ultimoErro();
        // Sel and Intervalo carry no text.
        default:
            return {};
        }
    case Qt::CheckStateRole:
        if (index.column() == Sel) {
            return p.processoIdTexto() == _selecionado && !_selecionado.isEmpty() ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case SelecionadoRole:
        // Answered for every column, so a whole row can be painted as selected.
        return !_selecionado.isEmpty() && p.processoIdTexto() == _selecionado;
    case ChipRole:
        return index.column() == Arquivos ? QVariant::fromValue(int(chip(p))) : QVariant();
    case SecundarioRole:
        return index.column() == Mesa || index.column() == Chapas || index.column() == Pecas || index.column() == Data
               || index.column() == UltimoErro;
    default:
        return {};
    }
}

QVariant TabelaPedidosModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Colunas) {
        return {};
    }
    switch (section) {
    case Sel:
        return _l10n.columnSelect();
    case Processo:
        return _l10n.columnProcess();
    case Mesa:
        return _l10n.columnTable();
    case Cliente:
        return _l10n.columnClient();
    case Material:
        return _l10n.columnMaterial();
    case Chapas:
        return _l10n.columnSheets();
    case Pecas:
        return _l10n.columnPieces();
    case Estado:
        return _l10n.columnStatus();
    case Arquivos:
        return _l10n.columnFiles();
    case Data:
        return _l10n.columnDate();
    case UltimoErro:
        return _l10n.columnLastError();
    // Within the range checked above, only Intervalo arrives here.
    default:
        return QString();
    }
}

Qt::ItemFlags TabelaPedidosModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Without the selectable and user-checkable flags the view cannot select or tick a row itself;
    // both marks come from the stored identifier.
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
