// Loading of the workspace: the list of both tables, the selected process's detail, R01,
// drawings and send log, the table history and the settings dialog's result.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "screens/home/pedidos_filtro.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/journal/send_outbox.h"

using HomeEstado::_comRetrySoap;
using HomeEstado::captureOutcome;
using HomeEstado::StepOutcome;

namespace {

QString comId(const char *descricao, qint64 processoId)
{
    return QString::fromUtf8(descricao) + QString::number(processoId);
}

} // namespace

QCoro::Task<QList<ProcessoCorte>> HomeScreenState::_buscarProcessosWaiting(AppConfig config) const
{
    const SoapMobClient client(config, _options.clientTimeout);
    const QList<ProcessoCorte> mesa1 = co_await client.buscarWaiting(1);
    const QList<ProcessoCorte> mesa2 = co_await client.buscarWaiting(2);
    co_return PedidosFiltro::mesclarMesas(mesa1, mesa2);
}

QCoro::Task<> HomeScreenState::_carregarPendentes()
{
    if (_carregandoPendentes) {
        co_return;
    }
    const SelectionGuard guard(this);
    _removerAvisos();
    _carregandoPendentes = true;
    _listaFalhou = false;
    _limparContextoProcesso();
    emit listChanged();

    const AppConfig config = _config;
    const quint64 geracao = _configGeracao;
    QCoro::Task<StepOutcome<QList<ProcessoCorte>>> busca = captureOutcome(_buscarProcessosWaiting(config));
    const StepOutcome<QList<ProcessoCorte>> lista = co_await std::move(busca);
    if (!guard.alive()) {
        co_return;
    }
    if (lista) {
        // Settings saved while the list loaded stay in use.
        if (geracao == _configGeracao && !(config == _config)) {
            _config = config;
            emit configChanged();
        }
        _definirProcessos(*lista.value);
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
    const SelectionGuard guard(this, id);
    const std::optional<ProcessoDetalhe> emCache = detalheEmCache(id);
    _selecionado = processo;
    _detalhe = emCache;
    _logs = logsEmCache(id).value_or(QList<ProcessoLog>{});
    _carregandoLog = false;
    _carregandoR01 = false;
    _erroLog.reset();
    _erroR01.reset();
    _carregandoDetalhe = !emCache.has_value();
    _detalheFalhou = false;
    _detalheDesatualizado.reset();
    _carregandoDesenhos = false;
    _desenhosFalharam = false;
    _emitirContexto();

    const qint64 mesa = processo.mesaId() == 0 ? 1 : processo.mesaId();
    QCoro::Task<StepOutcome<ProcessoDetalhe>> tentativas_detalhe = _comRetrySoap<ProcessoDetalhe>(
        _options.esperar, comId("DETAIL processo ", id),
        [guard, mesa, id] {
            HomeScreenState *s = guard.state();
            return SoapMobClient(s->_config, s->_options.clientTimeout).buscarDetail(mesa, id);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<ProcessoDetalhe> detalhe = co_await std::move(tentativas_detalhe);
    if (!guard.valid()) {
        co_return; // another row (or none) is shown now: its own load owns the flags
    }
    if (!detalhe) {
        _carregandoDetalhe = false;
        // Said where the detail shows, not only in a passing notice: nothing to show, or the kept
        // detail with the time it was received.
        if (emCache) {
            _detalheDesatualizado = _detalheRecebidoEm.value(id);
        } else {
            _detalheFalhou = true;
        }
        emit detailChanged();
        if (!emCache) {
            _mostrarSnackBar(_textos->detailLoadFailed());
        }
        co_return;
    }

    _aposRespostaDoServico();
    const ProcessoDetalhe mesclado = _mesclarDetalheComCache(*detalhe.value);
    _cacheDetalhes.insert(id, mesclado);
    _detalheRecebidoEm.insert(id, QDateTime::currentDateTime());
    _detalhe = mesclado;
    _carregandoDetalhe = false;
    // The sheets' drawings and the send log follow the R01: until they are read, their tabs say so
    // rather than "none".
    _carregandoDesenhos = true;
    _carregandoLog = true;
    emit detailChanged();
    emit logChanged();
    emit r01Changed();
    emit drawingsChanged();
    emit sendFlagsChanged(); // podeEnviar() follows the detail's R01
    _substituirLinha(id, {.temSvg = !mesclado.previewSvg().trimmed().isEmpty()});

    co_await _carregarR01Opcional(id);
    if (!guard.valid()) {
        co_return;
    }
    co_await _carregarSvgChapasOpcional(id, mesclado);
    if (!guard.valid()) {
        co_return;
    }
    co_await _carregarLogOpcional(id);
}

QCoro::Task<> HomeScreenState::_carregarR01Opcional(qint64 processoId)
{
    const SelectionGuard guard(this, processoId);
    _carregandoR01 = true;
    _erroR01.reset();
    emit r01Changed();

    QCoro::Task<StepOutcome<std::optional<R01Resultado>>> tentativas_r01 = _comRetrySoap<std::optional<R01Resultado>>(
        _options.esperar, comId("R01 processo ", processoId),
        [guard, processoId] {
            HomeScreenState *s = guard.state();
            return SoapMobClient(s->_config, s->_options.clientTimeout)
                .buscarR01(s->_mesaConsultaDoSelecionado(processoId), processoId);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<std::optional<R01Resultado>> r01 = co_await std::move(tentativas_r01);
    if (!r01) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("R01 indisponível para o processo ")
                                              + QString::number(processoId) + QStringLiteral(": ") + r01.errorText;
    }
    if (!guard.valid()) {
        co_return;
    }
    if (r01 && r01.value->has_value()) {
        const R01Resultado &ficheiro = **r01.value;
        if (_detalhe) {
            _detalhe = _detalhe->copyWith({.r01Conteudo = ficheiro.ficheiroConteudo(),
                                           .r01Nome = ficheiro.ficheiroNome(),
                                           .r01ChapaNo = ficheiro.chapaNo()});
            _cacheDetalhes.insert(processoId, *_detalhe);
            emit detailChanged();
            emit sendFlagsChanged();
        }
        _substituirLinha(processoId, {.temR01 = true});
    } else if (!r01) {
        _erroR01 = _textos->tabLoadFailed();
    }
    _carregandoR01 = false;
    emit r01Changed();
}

QCoro::Task<> HomeScreenState::_carregarSvgChapasOpcional(qint64 processoId, ProcessoDetalhe detalhe)
{
    const SelectionGuard guard(this, processoId);
    _carregandoDesenhos = true;
    _desenhosFalharam = false;
    emit drawingsChanged();
    QList<qint64> chapaNos;
    for (const ProcessoChapa &chapa : detalhe.chapas()) {
        chapaNos.append(chapa.chapaNo());
    }

    QCoro::Task<StepOutcome<QList<ProcessoChapaSvg>>> tentativas_svgs = _comRetrySoap<QList<ProcessoChapaSvg>>(
        _options.esperar, comId("SVG.CHAPA processo ", processoId),
        [guard, processoId, chapaNos] {
            HomeScreenState *s = guard.state();
            return SoapMobClient(s->_config, s->_options.clientTimeout)
                .buscarSvgChapas(chapaNos, s->_mesaConsultaDoSelecionado(processoId), processoId);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<QList<ProcessoChapaSvg>> svgs = co_await std::move(tentativas_svgs);
    if (!svgs) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("SVG.CHAPA indisponível para o processo ")
                                              + QString::number(processoId) + QStringLiteral(": ") + svgs.errorText;
    }
    if (!guard.valid()) {
        co_return;
    }
    _carregandoDesenhos = false;
    _desenhosFalharam = !svgs;
    if (svgs && !svgs.value->isEmpty() && _detalhe) {
        _detalhe = _detalhe->copyWith({.chapaSvgs = *svgs.value});
        _cacheDetalhes.insert(processoId, *_detalhe);
        emit detailChanged();
    }
    emit drawingsChanged();
}

QCoro::Task<> HomeScreenState::_carregarLogOpcional(qint64 processoId)
{
    const SelectionGuard guard(this, processoId);
    _carregandoLog = true;
    _erroLog.reset();
    emit logChanged();

    QCoro::Task<StepOutcome<QList<ProcessoLog>>> tentativas_logs = _comRetrySoap<QList<ProcessoLog>>(
        _options.esperar, comId("LOG processo ", processoId),
        [guard, processoId] {
            HomeScreenState *s = guard.state();
            return SoapMobClient(s->_config, s->_options.clientTimeout)
                .buscarLog(s->_mesaConsultaDoSelecionado(processoId), processoId);
        },
        [guard] { return guard.valid(); });
    const StepOutcome<QList<ProcessoLog>> logs = co_await std::move(tentativas_logs);
    if (!logs) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("LOG indisponível para o processo ")
                                              + QString::number(processoId) + QStringLiteral(": ") + logs.errorText;
    }
    if (!guard.valid()) {
        co_return;
    }
    if (logs) {
        _cacheLogs.insert(processoId, *logs.value);
        _logs = *logs.value;
    } else {
        _erroLog = _textos->tabLoadFailed();
    }
    _carregandoLog = false;
    emit logChanged();
}

QCoro::Task<bool> HomeScreenState::_executarComBloqueio(QString mensagem, std::function<QCoro::Task<>()> operacao)
{
    const SelectionGuard guard(this);
    _mensagemBloqueio = mensagem;
    emit overlayChanged();
    QString erro;
    bool falhou = false;
    try {
        co_await operacao();
    } catch (...) {
        falhou = true;
        erro = HomeEstado::errorTextOf(std::current_exception());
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

QCoro::Task<> HomeScreenState::_carregarHistorico()
{
    const SelectionGuard guard(this);
    const AppConfig config = _config;
    const std::chrono::milliseconds timeout = _options.clientTimeout;
    QCoro::Task<bool> bloqueio = _executarComBloqueio(_textos->processingHistory(), [guard, config, timeout] {
        return HomeScreenState::_buscarHistorico(guard, config, timeout);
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
    const SelectionGuard guard(this);
    QCoro::Task<std::optional<AppConfig>> dialogo = _abrirDialogo(_config);
    const std::optional<AppConfig> nova = co_await std::move(dialogo);
    if (!nova || !guard.alive()) {
        co_return;
    }
    _removerAvisos();
    _config = *nova;
    ++_configGeracao;
    emit configChanged();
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

QCoro::Task<> HomeScreenState::_buscarHistorico(SelectionGuard guard, AppConfig config,
                                                std::chrono::milliseconds timeout)
{
    const SoapMobClient client(config, timeout);
    QList<EventoHistorico> historico = co_await client.buscarHistory(config.mesa());
    if (!guard.alive()) {
        co_return;
    }
    HomeScreenState *s = guard.state();
    s->_historico = std::move(historico);
    emit s->historyChanged();
}
