#include "widgets/home/home_screen.h"

#include "l10n/app_localizations.h"
#include "widgets/common/dialog_await.h"
#include "widgets/config_dialog.h"
#include "widgets/foco_de_regresso.h"
#include "widgets/home/area_trabalho.h"
#include "widgets/home/bloqueio_tela.h"
#include "widgets/home/config_resumo.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/envios_posto_dialog.h"
#include "widgets/home/escolher_mesa_dialog.h"
#include "widgets/home/filtros_topo.h"
#include "widgets/home/historico_dialog.h"
#include "widgets/home/painel_detalhe.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"
#include "widgets/home/tabela_pedidos_model.h"
#include "widgets/snack_bar.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

HomeScreen::HomeScreen(AppConfig config, std::function<void()> onLogout, QWidget *parent)
    : HomeScreen(std::move(config), std::move(onLogout), HomeScreenState::Options{}, parent)
{
}

HomeScreen::HomeScreen(AppConfig config, std::function<void()> onLogout, HomeScreenState::Options options,
                       QWidget *parent)
    : QWidget(parent)
    , state_(new HomeScreenState(std::move(config), std::move(options), this))
    , onLogout_(std::move(onLogout))
{
    setObjectName(QStringLiteral("homeScreen"));
    setAttribute(Qt::WA_StyledBackground);

    filtros_ = new FiltrosTopo(this);
    configResumo_ = new ConfigResumo(this);
    lista_ = new PainelListaPedidos(this);
    detalhe_ = new PainelDetalhe(state_, this);
    area_ = new AreaTrabalho(lista_, detalhe_, this);
    area_->setUtilizador(state_->config().utilizador());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filtros_);
    layout->addWidget(configResumo_);
    auto *work = new QVBoxLayout;
    work->setContentsMargins(margem, margem, margem, margem);
    work->addWidget(area_);
    layout->addLayout(work, 1);

    bloqueio_ = new BloqueioTela(this);
    snackBar_ = new SnackBar(this);

    // The operator's choices go to the state; the state's changes come back part by part.
    connect(filtros_, &FiltrosTopo::estadoEscolhido, state_, &HomeScreenState::setFiltroEstado);
    connect(filtros_, &FiltrosTopo::apenasProntosEscolhido, state_, &HomeScreenState::setApenasProntos);
    connect(filtros_, &FiltrosTopo::materialAlternado, state_, &HomeScreenState::_alternarMaterial);
    connect(filtros_, &FiltrosTopo::materiaisLimpos, state_, &HomeScreenState::_limparMateriais);
    connect(filtros_, &FiltrosTopo::atualizar, this, [this] { state_->_carregarPendentes(); });
    // F5 and Ctrl+R refresh the list as the button does (refused, like it, while a load runs).
    for (const QKeySequence &tecla : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *atalho = new QShortcut(tecla, this);
        atalho->setContext(Qt::WidgetWithChildrenShortcut);
        connect(atalho, &QShortcut::activated, this, [this] {
            if (!state_->mensagemBloqueio()) {
                state_->_carregarPendentes();
            }
        });
    }
    connect(filtros_, &FiltrosTopo::historico, this, [this] { _historico(); });
    connect(filtros_, &FiltrosTopo::configuracao, this, [this] { state_->_abrirConfiguracao(); });
    connect(filtros_, &FiltrosTopo::sair, this, [this] {
        if (onLogout_) {
            onLogout_();
        }
    });
    connect(lista_, &PainelListaPedidos::selecionar, this,
            [this](const ProcessoCorte &processo) { state_->_carregarDetalhe(processo); });

    connect(state_, &HomeScreenState::listChanged, this, &HomeScreen::_renderLista);
    connect(state_, &HomeScreenState::rowChanged, this, [this](qint64 processoId) {
        lista_->tabela()->modelo()->atualizarLinha(state_->pedidosFiltrados(), processoId);
    });
    connect(state_, &HomeScreenState::selectionChanged, this, &HomeScreen::_renderSelecao);
    connect(state_, &HomeScreenState::detailChanged, this, &HomeScreen::_renderDetalhe);
    connect(state_, &HomeScreenState::r01Changed, detalhe_, &PainelDetalhe::renderR01);
    connect(state_, &HomeScreenState::drawingsChanged, detalhe_, &PainelDetalhe::renderDesenhos);
    connect(state_, &HomeScreenState::logChanged, detalhe_, &PainelDetalhe::renderLog);
    connect(state_, &HomeScreenState::sendFlagsChanged, detalhe_, &PainelDetalhe::renderEnvio);
    connect(state_, &HomeScreenState::historyChanged, this, [this] { historicoRecebido_ = true; });
    connect(state_, &HomeScreenState::configChanged, this, [this] { configResumo_->render(state_->config()); });
    connect(state_, &HomeScreenState::overlayChanged, this,
            [this] { bloqueio_->setMensagem(state_->mensagemBloqueio()); });
    connect(state_, &HomeScreenState::journalChanged, this,
            [this] { configResumo_->setEnviosPorRegistar(state_->enviosPorRegistar()); });
    connect(configResumo_, &ConfigResumo::chipClicked, this, [this] { _enviosPosto(); });
    connect(state_, &HomeScreenState::noticeQueued, snackBar_, &SnackBar::showMessage);
    connect(state_, &HomeScreenState::noticesCleared, snackBar_, &SnackBar::clearAll);

    QPointer<HomeScreen> self(this);
    state_->setAbrirDialogo([self](AppConfig config) -> QCoro::Task<std::optional<AppConfig>> {
        if (!self) {
            co_return std::nullopt;
        }
        const FocoDeRegresso foco;
        co_return co_await ConfigDialog::abrir(self, std::move(config));
    });
    state_->setEscolherMesa([self](qint64 processoId, AppConfig config) -> QCoro::Task<std::optional<int>> {
        if (!self) {
            co_return std::nullopt;
        }
        const FocoDeRegresso foco;
        SituacaoMesas situacao;
        const HomeScreenState *state = self->state_;
        if (state->selecionado() && state->selecionado()->processoId() == processoId)
            situacao.mesaDoProcesso = int(state->selecionado()->mesaId());
        if (const EnvioMesa *envio = state->envioDaMesa(1))
            situacao.aEnviarMesa1 = envio->processoId();
        if (const EnvioMesa *envio = state->envioDaMesa(2))
            situacao.aEnviarMesa2 = envio->processoId();
        co_return co_await EscolherMesaDialog::escolher(self, processoId, std::move(config), situacao);
    });
    state_->setMostrarResultado([self](EnvioResultadoDialogo dialogo) -> QCoro::Task<> {
        if (self) {
            const FocoDeRegresso foco;
            co_await EnvioResultadoDialog::mostrar(self, std::move(dialogo));
        }
    });

    configResumo_->render(state_->config());
    configResumo_->setEnviosPorRegistar(state_->enviosPorRegistar());
    _renderLista();
    _renderSelecao();
    _renderDetalhe();
    bloqueio_->setMensagem(state_->mensagemBloqueio());
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::_renderLista()
{
    filtros_->render(*state_);
    // An empty list says why: still loading, or the load failed; only a loaded list is "no process".
    lista_->setCarga(state_->carregandoPendentes(), state_->listaFalhou() && state_->processos().isEmpty());
    lista_->setProcessos(state_->pedidosFiltrados());
    lista_->setSelecionado(state_->selecionado());
}

void HomeScreen::_renderSelecao()
{
    lista_->setSelecionado(state_->selecionado());
    detalhe_->renderDetalhe();
}

void HomeScreen::_renderDetalhe()
{
    area_->setMaximizado(state_->detalheMaximizado());
    detalhe_->renderDetalhe();
}

// The state loads the table's history under the overlay; once it has stored a new one, the
// events are shown until the operator closes them.
QCoro::Task<> HomeScreen::_enviosPosto()
{
    const QPointer<HomeScreenState> state(state_);
    QPointer<QDialog> dialog = new EnviosPostoDialog(
        state_->journal(),
        [state] {
            if (state)
                state->registarAgora();
        },
        this);
    co_await openAndAwait(dialog);
}

QCoro::Task<> HomeScreen::_historico()
{
    QPointer<HomeScreen> self(this);
    const FocoDeRegresso foco;
    historicoRecebido_ = false;
    co_await state_->_carregarHistorico();
    if (!self || !historicoRecebido_) {
        co_return;
    }
    historicoRecebido_ = false;
    co_await HistoricoDialog::mostrar(self, state_->historico());
}
