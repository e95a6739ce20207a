#pragma once

#include <QPointer>
#include <QWidget>

class EmptyState;
class HistoricoTab;
class PainelDesenho;
class PecasTab;
class R01Tab;
class ProcessoAberto;
class QLabel;
class QStackedWidget;
class QTabWidget;
class ResumoPedido;

// The detail of the open process: a loading line, the empty state, or the summary cards over the
// four tabs. Drawn from the open process, redrawn part by part as it announces changes.
class PainelDetalhe final : public QWidget {
    Q_OBJECT
public:
    explicit PainelDetalhe(QWidget *parent = nullptr);

    // Another process is open (or none): it is drawn whole, then followed.
    void setProcesso(ProcessoAberto *processo);
    // The detail or its loading flag changed: everything is drawn again.
    void renderDetalhe();
    // Only that part changed.
    void renderR01();
    void renderDesenhos();
    void renderLog();
    void renderEnvio();

    QTabWidget *tabs() const { return _tabs; }
    PainelDesenho *desenho() const { return _desenho; }
    PecasTab *pecas() const { return _pecas; }
    R01Tab *r01() const { return _r01; }
    HistoricoTab *historico() const { return _historico; }
    EmptyState *vazio() const { return _vazio; }
    // "Dados guardados às HH:MM; o serviço não respondeu." under a kept detail whose reload failed.
    QLabel *desatualizado() const { return _desatualizado; }

private:
    QPointer<ProcessoAberto> _processo;
    QStackedWidget *_paginas;
    QWidget *_carregando;
    EmptyState *_vazio;
    QWidget *_conteudo;
    ResumoPedido *_resumo;
    QLabel *_desatualizado;
    QTabWidget *_tabs;
    PainelDesenho *_desenho;
    PecasTab *_pecas;
    R01Tab *_r01;
    HistoricoTab *_historico;
};
