#pragma once

#include <QWidget>

class EmptyState;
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

    // The selection, the detail or its loading flag changed.
    void renderDetalhe();

    QTabWidget *tabs() const { return tabs_; }

private:
    HomeScreenState *state_;
    QStackedWidget *paginas_;
    QWidget *carregando_;
    EmptyState *vazio_;
    QWidget *conteudo_;
    ResumoPedido *resumo_;
    QTabWidget *tabs_;
};
