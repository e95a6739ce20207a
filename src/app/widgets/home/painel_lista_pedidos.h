#pragma once

#include "models/processo_corte.h"

#include <QWidget>

class EmptyState;
class QLabel;
class QStackedWidget;
class TabelaPedidos;

// "Processos disponíveis" with the count of the filtered list, over the table or, when the list is
// empty, the empty state.
class PainelListaPedidos final : public QWidget {
    Q_OBJECT
public:
    explicit PainelListaPedidos(QWidget *parent = nullptr);

    // The list changed (new rows or filters).
    void setProcessos(const QList<ProcessoCorte> &processos);
    void setSelecionado(const std::optional<ProcessoCorte> &selecionado);
    // What an empty list says: loading, the last load failed, or no process passes the filters.
    void setCarga(bool carregando, bool falhou);
    // "N por verificar não mostrados" beside the count; hidden for 0.
    void setOcultosPorVerificar(int n);
    EmptyState *vazio() const { return _vazio; }

    TabelaPedidos *tabela() const { return _tabela; }

signals:
    void selecionar(const ProcessoCorte &processo);

private:
    QLabel *_contagem;
    QLabel *_ocultos = nullptr;
    QStackedWidget *_paginas;
    TabelaPedidos *_tabela;
    EmptyState *_vazio;
};
