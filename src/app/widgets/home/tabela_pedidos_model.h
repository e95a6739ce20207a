#pragma once

#include "models/processo_corte.h"

#include <QAbstractTableModel>
#include <QList>

class AppLocalizations;

// The process list as a table, fed plain records through one setter. Cells are made when the view
// asks for them, so only the rows on screen cost anything. Which row is the selected one is told
// by the view (it belongs to the workspace state); changing it touches those rows only.
class TabelaPedidosModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna {
        Sel,
        Processo,
        Mesa, // the table that listed the process, narrow
        Cliente,
        Material,
        Chapas,
        Pecas,
        Estado,
        Arquivos,
        Data,
        Intervalo, // an empty 16 px gap before the last column
        UltimoErro,
        Colunas
    };
    enum Papel {
        SelecionadoRole = Qt::UserRole + 1, // bool
        ChipRole,                           // Chip
        SecundarioRole,                     // bool: drawn in the secondary grey
    };
    enum class Chip { Pronto, SemR01, SemSvg, SemArquivos, PorVerificar };

    explicit TabelaPedidosModel(const AppLocalizations &l10n, QObject *parent = nullptr);

    void setProcessos(QList<ProcessoCorte> processos);
    // The same rows with one process's row replaced in place: only that row is redrawn.
    void atualizarLinha(QList<ProcessoCorte> processos, qint64 processoId);
    // The selected process's identifier text, or empty for none.
    void setSelecionado(const QString &processoIdTexto);
    const QString &selecionado() const { return _selecionado; }
    const ProcessoCorte &processo(int row) const { return _processos.at(row); }
    // First row of that process, or -1.
    int linhaDe(const QString &processoIdTexto) const;

    static Chip chip(const ProcessoCorte &processo);
    static QString chipTexto(const AppLocalizations &l10n, Chip chip);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void _linhasAlteradas(const QString &processoIdTexto);

    const AppLocalizations &_l10n;
    QList<ProcessoCorte> _processos;
    QString _selecionado;
};
