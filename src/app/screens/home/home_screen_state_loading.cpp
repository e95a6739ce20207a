// Loading of the workspace: the list of both tables, the selected process's detail, R01,
// drawings and send log, the table history and the settings dialog's result.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "screens/home/pedidos_filtro.h"
#include "screens/state_guard.h"
#include "services/jobservice/off_thread.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/journal/send_outbox.h"

using workspace_detail::captureOutcome;
using workspace_detail::StepOutcome;

namespace {

using Guard = StateGuard<HomeScreenState>;

// Both tables' WAITING lists merged (a process in both keeps table 2's row), sorted newest first
// and filtered with `filtros`, off the UI thread. Raises when either request fails.
QCoro::Task<PedidosFiltro::Lista> buscarProcessosWaiting(AppConfig config, std::chrono::milliseconds timeout,
                                                         PedidosFiltro::Filtros filtros)
{
    const SoapMobClient client(config, timeout);
    QList<ProcessoCorte> mesa1 = co_await client.buscarWaiting(1);
    QList<ProcessoCorte> mesa2 = co_await client.buscarWaiting(2);
    // Named before it is awaited: g++ 12 destroys a temporary argument of an awaited call twice.
    QCoro::Task<PedidosFiltro::Lista> preparo =
        runOffThread([mesa1 = std::move(mesa1), mesa2 = std::move(mesa2), filtros = std::move(filtros)]() mutable {
            QList<ProcessoCorte> processos = PedidosFiltro::mesclarMesas(mesa1, mesa2);
            // The tables' own lists go here too, not on the UI thread.
            mesa1 = {};
            mesa2 = {};
            return PedidosFiltro::preparar(std::move(processos), std::move(filtros));
        });
    co_return co_await std::move(preparo);
}

} // namespace

QCoro::Task<> HomeScreenState::_carregarPendentes()
{
    if (_carregandoPendentes) {
        co_return;
    }
    const Guard guard(this);
    _removerAvisos();
    _lerEstadoFila(); // not awaited
    _carregandoPendentes = true;
    _listaFalhou = false;
    _limparContextoProcesso();
    emit listChanged();

    const AppConfig config = _config;
    const quint64 geracao = _configGeracao;
    const PedidosFiltro::Filtros filtros{_filtroEstado, _materiaisSelecionados, _apenasProntos};
    QCoro::Task<StepOutcome<PedidosFiltro::Lista>> busca =
        captureOutcome(buscarProcessosWaiting(config, _options.clientTimeout, filtros));
    StepOutcome<PedidosFiltro::Lista> lista = co_await std::move(busca);
    if (!guard.alive()) {
        co_return;
    }
    if (lista) {
        // Settings saved while the list loaded stay in use.
        if (geracao == _configGeracao && !(config == _config)) {
            _config = config;
            emit configChanged();
        }
        const bool mesmosFiltros = filtros.estado == _filtroEstado && filtros.materiais == _materiaisSelecionados
                                   && filtros.apenasProntos == _apenasProntos;
        const QSet<QString> escolhidos = _materiaisSelecionados;
        _definirLista(std::move(*lista.value));
        if (!mesmosFiltros) {
            // A filter changed while the list was read: the rows shown follow the filters of now.
            _materiaisSelecionados = PedidosFiltro::materiaisPresentes(escolhidos, _processos);
            _recalcularFiltrados();
        }
        _limparContextoProcesso();
        _aposRespostaDoServico();
    } else {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Falha ao atualizar os processos: ") + lista.errorText;
        _mostrarSnackBar(_textos->refreshFailed());
        _listaFalhou = true;
    }
    _carregandoPendentes = false;
    emit listChanged();
}

QCoro::Task<> HomeScreenState::_carregarDetalhe(ProcessoCorte processo)
{
    const qint64 id = processo.processoId();
    ProcessoAberto::Link link{
        .config = _config,
        .clientTimeout = _options.clientTimeout,
        .wait = _options.esperar,
        .texts = _textos,
        .cachedDetail = detalheEmCache(id),
        .cachedDetailReceivedAt = _detalheRecebidoEm.value(id),
        .cachedLog = logsEmCache(id),
        .rowChanged = [this, id](const ProcessoCorte::Changes &changes) { _substituirLinha(id, changes); },
        .detailCached =
            [this, id](const ProcessoDetalhe &detalhe, bool received) {
                _cacheDetalhes.insert(id, detalhe);
                if (received) {
                    _detalheRecebidoEm.insert(id, QDateTime::currentDateTime());
                }
            },
        .logCached = [this, id](const QList<ProcessoLog> &logs) { _cacheLogs.insert(id, logs); },
        .notice = [this](const QString &texto) { _mostrarSnackBar(texto); },
        .serviceReplied = [this] { _aposRespostaDoServico(); },
    };
    _abrirProcesso(std::make_shared<ProcessoAberto>(std::move(processo), std::move(link)));
    // The open process's own guard ends its loads once another is opened or the workspace goes.
    QCoro::Task<> carga = _aberto->_carregarDetalhe();
    co_await std::move(carga);
}

QCoro::Task<bool> HomeScreenState::_executarComBloqueio(QString mensagem, std::function<QCoro::Task<>()> operacao)
{
    const Guard guard(this);
    _mensagemBloqueio = mensagem;
    emit overlayChanged();
    QString erro;
    bool falhou = false;
    try {
        co_await operacao();
    } catch (...) {
        falhou = true;
        erro = workspace_detail::errorTextOf(std::current_exception());
    }
    if (!guard.alive()) {
        co_return false;
    }
    if (falhou) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Falha ao concluir a operação: ") + erro;
        _mostrarSnackBar(_textos->operationFailed());
    }
    _mensagemBloqueio.reset();
    emit overlayChanged();
    co_return !falhou;
}

QCoro::Task<> HomeScreenState::_carregarHistorico(std::optional<qint64> mesa)
{
    const Guard guard(this);
    const AppConfig config = _config;
    const qint64 numero = mesa.value_or(config.mesa());
    const std::chrono::milliseconds timeout = _options.clientTimeout;
    // The operation is held until it ends, so its captures outlive the coroutine.
    QCoro::Task<bool> bloqueio =
        _executarComBloqueio(_textos->processingHistory(), [guard, config, numero, timeout]() -> QCoro::Task<> {
            const SoapMobClient client(config, timeout);
            QList<EventoHistorico> historico = co_await client.buscarHistory(numero);
            if (HomeScreenState *s = guard.state()) {
                s->_historico = std::move(historico);
                s->_historicoMesa = numero;
                emit s->historyChanged();
            }
        });
    const bool ok = co_await std::move(bloqueio);
    if (ok && guard.alive()) {
        _mostrarSnackBar(_textos->historyUpdated());
    }
}

QCoro::Task<> HomeScreenState::_abrirConfiguracao()
{
    if (!_abrirDialogo) {
        co_return;
    }
    const Guard guard(this);
    QCoro::Task<std::optional<AppConfig>> dialogo = _abrirDialogo(_config);
    const std::optional<AppConfig> nova = co_await std::move(dialogo);
    if (!nova || !guard.alive()) {
        co_return;
    }
    _removerAvisos();
    _config = *nova;
    ++_configGeracao;
    emit configChanged();
    _lerEstadoFila(); // not awaited
    if (_options.outbox) {
        _options.outbox->setSessao(_config);
    }
    _limparContextoProcesso();
    try {
        _options.configStorage.save(*nova);
    } catch (const ConfigStorageException &e) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Falha ao guardar a configuração: ") + e.message();
        co_return;
    }
    _mostrarSnackBar(_textos->settingsSaved());
}
