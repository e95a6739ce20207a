#pragma once

#include "models/processo_corte.h"

#include <QTableView>

class QVariantAnimation;
class TabelaPedidosModel;

// The process table: a fixed heading row over the rows of the filtered list, one line each, with
// both scrollbars always shown. Laid out at its width but never narrower than 1260 px (it then
// scrolls sideways, heading included). A click anywhere on a row, or Enter on the current row,
// asks for that process; the highlight follows the workspace's selection, not the view's.
class TabelaPedidos final : public QTableView {
    Q_OBJECT
public:
    explicit TabelaPedidos(QWidget *parent = nullptr);

    TabelaPedidosModel *modelo() const { return _model; }
    void setProcessos(QList<ProcessoCorte> processos);
    void setSelecionado(const QString &processoIdTexto);

    static constexpr int larguraMinima = 1260;
    static constexpr int alturaLinha = 44;
    static constexpr int duracaoRealceMs = 160;
    // How far the selected row's background has faded in, 0 to 1.
    qreal realce() const { return _realce; }
    // Column widths for a table `largura` wide.
    static QList<int> largurasColunas(int largura);

signals:
    void selecionar(const ProcessoCorte &processo);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void _ajustarColunas();

    TabelaPedidosModel *_model;
    QVariantAnimation *_fade;
    qreal _realce = 1.0;
};
