#include "widgets/home/home_screen.h"

#include "l10n/app_localizations.h"
#include "widgets/common/dialog_await.h"
#include "widgets/config_dialog.h"
#include "widgets/foco_de_regresso.h"
#include "widgets/home/area_trabalho.h"
#include "widgets/home/bloqueio_tela.h"
#include "widgets/home/config_resumo.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/envios_por_terminar_dialog.h"
#include "widgets/home/envios_posto_dialog.h"
#include "widgets/home/escolher_mesa_dialog.h"
#include "widgets/home/filtros_topo.h"
#include "widgets/home/historico_dialog.h"
#include "widgets/home/painel_desenho.h"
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
    , _state(new HomeScreenState(std::move(config), std::move(options), this))
    , _onLogout(std::move(onLogout))
{
    setObjectName(QStringLiteral("homeScreen"));
    setAttribute(Qt::WA_StyledBackground);

    _filtros = new FiltrosTopo(this);
    _configResumo = new ConfigResumo(this);
    _lista = new PainelListaPedidos(this);
    _detalhe = new PainelDetalhe(this);
    _area = new AreaTrabalho(_lista, _detalhe, this);
    _area->setUtilizador(_state->config().utilizador());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_filtros);
    layout->addWidget(_configResumo);
    auto *work = new QVBoxLayout;
    work->setContentsMargins(margem, margem, margem, margem);
    work->addWidget(_area);
    layout->addLayout(work, 1);

    _bloqueio = new BloqueioTela(this);
    _snackBar = new SnackBar(this);

    // The operator's choices go to the state; the state's changes come back part by part.
    connect(_filtros, &FiltrosTopo::estadoEscolhido, _state, &HomeScreenState::setFiltroEstado);
    connect(_filtros, &FiltrosTopo::apenasProntosEscolhido, _state, &HomeScreenState::setApenasProntos);
    connect(_filtros, &FiltrosTopo::materialAlternado, _state, &HomeScreenState::_alternarMaterial);
    connect(_filtros, &FiltrosTopo::materiaisLimpos, _state, &HomeScreenState::_limparMateriais);
    connect(_filtros, &FiltrosTopo::atualizar, this, [this] { _state->_carregarPendentes(); });
    // F5 and Ctrl+R refresh the list as the button does (refused, like it, while a load runs).
    for (const QKeySequence &tecla : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *atalho = new QShortcut(tecla, this);
        atalho->setContext(Qt::WidgetWithChildrenShortcut);
        connect(atalho, &QShortcut::activated, this, [this] {
            if (!_state->mensagemBloqueio()) {
                _state->_carregarPendentes();
            }
        });
    }
    connect(_filtros, &FiltrosTopo::historico, this, [this] { _historico(); });
    connect(_filtros, &FiltrosTopo::configuracao, this, [this] { _state->_abrirConfiguracao(); });
    connect(_filtros, &FiltrosTopo::sair, this, [this] {
        if (_onLogout && _state->sairPermitido()) {
            _onLogout();
        }
    });
    connect(_lista, &PainelListaPedidos::selecionar, this,
            [this](const ProcessoCorte &processo) { _state->_carregarDetalhe(processo); });

    connect(_state, &HomeScreenState::listChanged, this, &HomeScreen::_renderLista);
    connect(_state, &HomeScreenState::rowChanged, this, [this](qint64 processoId) {
        _lista->tabela()->modelo()->atualizarLinha(_state->pedidosFiltrados(), processoId);
    });
    connect(_state, &HomeScreenState::selectionChanged, this, &HomeScreen::_renderSelecao);
    connect(_state, &HomeScreenState::maximizedChanged, this, &HomeScreen::_renderMaximizado);
    connect(_state, &HomeScreenState::sendFlagsChanged, this, [this] {
        _detalhe->desenho()->setEnvio(_situacaoEnvio());
        _detalhe->renderEnvio();
    });
    // A stop asked changes the strip at once, before the worker has ended.
    connect(_state, &HomeScreenState::sendProgressChanged, this,
            [this] { _detalhe->desenho()->setEnvio(_situacaoEnvio()); });
    DesenhoFooter *barra = _detalhe->desenho()->footer();
    connect(barra, &DesenhoFooter::recarregar, this, [this] {
        if (_state->processoAberto()) {
            _state->_carregarDetalhe(_state->processoAberto()->processo());
        }
    });
    connect(barra, &DesenhoFooter::alternarMaximizado, this,
            [this] { _state->setDetalheMaximizado(!_state->detalheMaximizado()); });
    connect(barra, &DesenhoFooter::enviar, this, [this] { _state->_enviarMesa(); });
    connect(barra, &DesenhoFooter::pararEnvio, this, [this] { _state->pararEnvio(); });
    connect(_state, &HomeScreenState::historyChanged, this, [this] { _historicoRecebido = true; });
    connect(_state, &HomeScreenState::configChanged, this, [this] { _configResumo->render(_state->config()); });
    connect(_state, &HomeScreenState::overlayChanged, this,
            [this] { _bloqueio->setMensagem(_state->mensagemBloqueio()); });
    connect(_state, &HomeScreenState::journalChanged, this,
            [this] { _configResumo->setEnviosPorRegistar(_state->enviosPorRegistar()); });
    // An open result dialog follows its table-2 job.
    connect(_state, &HomeScreenState::jobStateChanged, this, [this](qint64 processoId) {
        const std::optional<EstadoTrabalho> estado = _state->estadoTrabalho(processoId);
        if (!estado) {
            return;
        }
        for (EnvioResultadoDialog *dialogo : findChildren<EnvioResultadoDialog *>()) {
            if (dialogo->processoDoTrabalho() == processoId) {
                dialogo->setEstadoTrabalho(_state->textos().jobState(*estado));
            }
        }
    });
    connect(_state, &HomeScreenState::queueStateChanged, this,
            [this] { _configResumo->setEstadoFila(_state->estadoFilaMesa2()); });
    connect(_configResumo, &ConfigResumo::chipClicked, this, [this] { _enviosPosto(); });
    connect(_configResumo, &ConfigResumo::enviosPostoPedidos, this, [this] { _enviosPosto(); });
    connect(_state, &HomeScreenState::noticeQueued, _snackBar, &SnackBar::showMessage);
    connect(_state, &HomeScreenState::noticesCleared, _snackBar, &SnackBar::clearAll);

    QPointer<HomeScreen> self(this);
    _state->setAbrirDialogo([self](AppConfig config) -> QCoro::Task<std::optional<AppConfig>> {
        if (!self) {
            co_return std::nullopt;
        }
        const FocoDeRegresso foco;
        co_return co_await ConfigDialog::abrir(self, std::move(config));
    });
    _state->setEscolherMesa([self](qint64 processoId, AppConfig config) -> QCoro::Task<std::optional<int>> {
        if (!self) {
            co_return std::nullopt;
        }
        const FocoDeRegresso foco;
        SituacaoMesas situacao;
        const HomeScreenState *state = self->_state;
        if (state->processoAberto() && state->processoAberto()->processoId() == processoId) {
            situacao.mesaDoProcesso = int(state->processoAberto()->processo().mesaId());
        }
        if (const EnvioMesa *envio = state->envioDaMesa(1)) {
            situacao.aEnviarMesa1 = envio->processoId();
        }
        if (const EnvioMesa *envio = state->envioDaMesa(2)) {
            situacao.aEnviarMesa2 = envio->processoId();
        }
        situacao.anterior = state->envioAnterior(processoId);
        if (const std::optional<EstadoFila> &fila = state->estadoFilaMesa2()) {
            situacao.avisoFilaMesa2 = state->textos().queueWarning(config.impressoraMesa2().trimmed(), fila->situacao);
        }
        co_return co_await EscolherMesaDialog::escolher(self, processoId, std::move(config), situacao);
    });
    _state->setMostrarResultado([self](EnvioResultadoDialogo dialogo) -> QCoro::Task<> {
        if (self) {
            const FocoDeRegresso foco;
            co_await EnvioResultadoDialog::mostrar(self, std::move(dialogo));
        }
    });

    _state->setAvisarEnvios([self](QList<EnvioPorAvisar> envios) -> QCoro::Task<bool> {
        if (!self) {
            co_return false;
        }
        const FocoDeRegresso foco;
        co_return co_await EnviosPorTerminarDialog::mostrar(self, std::move(envios));
    });

    _configResumo->render(_state->config());
    _configResumo->setEnviosPorRegistar(_state->enviosPorRegistar());
    _configResumo->setEstadoFila(_state->estadoFilaMesa2());
    _renderLista();
    _renderSelecao();
    _renderMaximizado();
    _bloqueio->setMensagem(_state->mensagemBloqueio());
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::_renderLista()
{
    _filtros->render(*_state);
    // An empty list says why: still loading, or the load failed; only a loaded list is "no process".
    _lista->setCarga(_state->carregandoPendentes(), _state->listaFalhou() && _state->processos().isEmpty());
    _lista->setProcessos(_state->pedidosFiltrados());
    _lista->setOcultosPorVerificar(_state->ocultosPorVerificar());
    _lista->setSelecionado(_selecionado());
}

std::optional<ProcessoCorte> HomeScreen::_selecionado() const
{
    const std::shared_ptr<ProcessoAberto> &aberto = _state->processoAberto();
    return aberto ? std::optional<ProcessoCorte>(aberto->processo()) : std::nullopt;
}

SituacaoEnvio HomeScreen::_situacaoEnvio() const
{
    const EnvioMesa *envio = _state->envioDoSelecionado();
    return SituacaoEnvio{.podeEnviar = _state->podeEnviar(),
                         .enviando = _state->enviando(),
                         .maximizado = _state->detalheMaximizado(),
                         .progresso = _state->progressoEnvio(),
                         .filaImpressao = envio && envio->mesa() == 2,
                         .podeParar = envio && envio->podeParar()};
}

void HomeScreen::_renderSelecao()
{
    _lista->setSelecionado(_selecionado());
    _detalhe->desenho()->setEnvio(_situacaoEnvio());
    _detalhe->setProcesso(_state->processoAberto().get());
}

void HomeScreen::_renderMaximizado()
{
    _area->setMaximizado(_state->detalheMaximizado());
    _detalhe->desenho()->setEnvio(_situacaoEnvio());
    _detalhe->renderDetalhe();
}

// The state loads the table's history under the overlay; once it has stored a new one, the
// events are shown until the operator closes them.
QCoro::Task<> HomeScreen::_enviosPosto()
{
    const QPointer<HomeScreenState> state(_state);
    QPointer<QDialog> dialog = new EnviosPostoDialog(
        _state->journal(),
        [state]() -> QCoro::Task<HomeScreenState::RondaRegisto> {
            if (!state) {
                co_return HomeScreenState::RondaRegisto{};
            }
            co_return co_await state->registarAgora();
        },
        this);
    co_await openAndAwait(dialog);
}

QCoro::Task<> HomeScreen::_historico()
{
    QPointer<HomeScreen> self(this);
    const FocoDeRegresso foco;
    _historicoRecebido = false;
    co_await _state->_carregarHistorico();
    if (!self || !_historicoRecebido) {
        co_return;
    }
    _historicoRecebido = false;
    // The other table's history, when the operator switches to it, loads as this one did.
    const HistoricoDialog::Carregar carregar =
        [self](qint64 mesa) -> QCoro::Task<std::optional<QList<EventoHistorico>>> {
        if (!self) {
            co_return std::nullopt;
        }
        self->_historicoRecebido = false;
        co_await self->_state->_carregarHistorico(mesa);
        if (!self || !self->_historicoRecebido) {
            co_return std::nullopt;
        }
        self->_historicoRecebido = false;
        co_return self->_state->historico();
    };
    co_await HistoricoDialog::mostrar(self, _state->historico(), _state->historicoMesa(), carregar);
}
