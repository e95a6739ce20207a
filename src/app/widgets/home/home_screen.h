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
struct SituacaoEnvio;

// The workspace after login. Wiring only: it draws HomeScreenState, part by part as the state
// announces changes, and hands the operator's clicks to the state's operations.
class HomeScreen final : public QWidget {
    Q_OBJECT
public:
    HomeScreen(AppConfig config, std::function<void()> onLogout, QWidget *parent = nullptr);
    HomeScreen(AppConfig config, std::function<void()> onLogout, HomeScreenState::Options options,
               QWidget *parent = nullptr);
    ~HomeScreen() override;

    HomeScreenState *state() const { return _state; }
    FiltrosTopo *filtros() const { return _filtros; }
    PainelListaPedidos *lista() const { return _lista; }
    PainelDetalhe *detalhe() const { return _detalhe; }
    AreaTrabalho *area() const { return _area; }
    BloqueioTela *bloqueio() const { return _bloqueio; }
    SnackBar *snackBar() const { return _snackBar; }

    static constexpr int margem = 16;

private:
    // "Envios deste posto", from the chip of the settings strip.
    QCoro::Task<> _enviosPosto();
    void _renderLista();
    void _renderSelecao();
    void _renderMaximizado();
    std::optional<ProcessoCorte> _selecionado() const;
    SituacaoEnvio _situacaoEnvio() const;
    QCoro::Task<> _historico();

    HomeScreenState *_state;
    std::function<void()> _onLogout;
    FiltrosTopo *_filtros;
    ConfigResumo *_configResumo;
    PainelListaPedidos *_lista;
    PainelDetalhe *_detalhe;
    AreaTrabalho *_area;
    BloqueioTela *_bloqueio;
    SnackBar *_snackBar;
    bool _historicoRecebido = false;
};
