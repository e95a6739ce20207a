#pragma once

#include <QWidget>

class EmptyState;
class HistoricoTab;
class PainelDesenho;
class PecasTab;
class R01Tab;
class HomeScreenState;
class QLabel;
class QStackedWidget;
class QTabWidget;
class ResumoPedido;

// The detail of the selected process: a loading line, the empty state, or the summary cards over
// the four tabs. Drawn from the workspace state; one update method per part it shows.
class PainelDetalhe final : public QWidget {
    Q_OBJECT
public:
    explicit PainelDetalhe(HomeScreenState *state, QWidget *parent = nullptr);

    // The selection, the detail or its loading flag changed: everything is drawn again.
    void renderDetalhe();
    // Only that part changed.
    void renderR01();
    void renderDesenhos();
    void renderLog();
    void renderEnvio();

    QTabWidget *tabs() const { return tabs_; }
    PainelDesenho *desenho() const { return desenho_; }
    PecasTab *pecas() const { return pecas_; }
    R01Tab *r01() const { return r01_; }
    HistoricoTab *historico() const { return historico_; }
    EmptyState *vazio() const { return vazio_; }
    // "Dados guardados às HH:MM; o serviço não respondeu." under a kept detail whose reload failed.
    QLabel *desatualizado() const { return desatualizado_; }

private:
    HomeScreenState *state_;
    QStackedWidget *paginas_;
    QWidget *carregando_;
    EmptyState *vazio_;
    QWidget *conteudo_;
    ResumoPedido *resumo_;
    QLabel *desatualizado_;
    QTabWidget *tabs_;
    PainelDesenho *desenho_;
    PecasTab *pecas_;
    R01Tab *r01_;
    HistoricoTab *historico_;
};
