#pragma once

#include "models/app_config.h"
#include "screens/home/home_screen_state.h"

#include <QWidget>

#include <functional>

class AreaTrabalho;
class BloqueioTela;
class ConfigResumo;
class FiltrosTopo;
class PainelDetalhe;
class PainelListaPedidos;
class SnackBar;

// The workspace after login. Wiring only: it draws HomeScreenState, part by part as the state
// announces changes, and hands the operator's clicks to the state's operations.
class HomeScreen final : public QWidget {
    Q_OBJECT
public:
    HomeScreen(AppConfig config, std::function<void()> onLogout, QWidget *parent = nullptr);
    HomeScreen(AppConfig config, std::function<void()> onLogout, HomeScreenState::Options options,
               QWidget *parent = nullptr);
    ~HomeScreen() override;

    HomeScreenState *state() const { return state_; }
    FiltrosTopo *filtros() const { return filtros_; }
    PainelListaPedidos *lista() const { return lista_; }
    PainelDetalhe *detalhe() const { return detalhe_; }
    AreaTrabalho *area() const { return area_; }
    BloqueioTela *bloqueio() const { return bloqueio_; }
    SnackBar *snackBar() const { return snackBar_; }

    static constexpr int margem = 16;

private:
    // "Envios deste posto", from the chip of the settings strip.
    QCoro::Task<> _enviosPosto();
    void _renderLista();
    void _renderSelecao();
    void _renderDetalhe();
    QCoro::Task<> _historico();

    HomeScreenState *state_;
    std::function<void()> onLogout_;
    FiltrosTopo *filtros_;
    ConfigResumo *configResumo_;
    PainelListaPedidos *lista_;
    PainelDetalhe *detalhe_;
    AreaTrabalho *area_;
    BloqueioTela *bloqueio_;
    SnackBar *snackBar_;
    bool historicoRecebido_ = false;
};
