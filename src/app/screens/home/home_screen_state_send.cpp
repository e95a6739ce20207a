// The send of an R01 file to a cutting table: guards, table choice, dispatch on a background
// worker, registration of the outcome, send-log reload and the result dialog's data.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "models/glass_send_log_entry.h"
#include "screens/home/home_screen_state_p.h"
#include "services/background_send_runner.h"
#include "services/glass_send_log_formatter.h"
#include "services/send_outbox.h"
#include "services/soap_mob_client.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QPointer>

#include <QCoroSignal>

#include <cmath>

namespace {

QString r01NaoDisponivel() { return QStringLiteral("R01 não disponível"); }

// Runs the task to its end on its own and reports its outcome (absent, or the error's text) on
// the future, so a caller can stop waiting for it without stopping it.
QCoro::Task<> conduzir(QCoro::Task<> tarefa, QFutureInterface<std::optional<QString>> fim)
{
    std::optional<QString> erro;
    try {
        co_await std::move(tarefa);
    } catch (...) {
        erro = HomeEstado::textoDoErro(std::current_exception());
    }
    fim.reportResult(erro);
    fim.reportFinished();
}

// The outcome of the task, or `aoExpirar` once `limite` passes (the task is left to finish
// unobserved).
QCoro::Task<std::optional<QString>> comLimite(QCoro::Task<> tarefa, std::chrono::milliseconds limite, QString aoExpirar)
{
    QFutureInterface<std::optional<QString>> fim;
    fim.reportStarted();
    QFuture<std::optional<QString>> futuro = fim.future();
    conduzir(std::move(tarefa), fim); // keeps running when dropped
    QFutureWatcher<std::optional<QString>> vigia;
    vigia.setFuture(futuro);
    const auto acabou =
        co_await qCoro(static_cast<QFutureWatcherBase *>(&vigia), &QFutureWatcherBase::finished, limite);
    if (!acabou || futuro.resultCount() < 1)
        co_return aoExpirar;
    co_return futuro.result();
}

} // namespace

QString HomeScreenState::_chaveEnvio(qint64 processoId, int mesa, const ProcessoDetalhe &detalhe)
{
    return QString::number(processoId) + QLatin1Char('|') + QString::number(mesa) + QLatin1Char('|')
           + detalhe.r01Nome().value_or(r01NaoDisponivel()) + QLatin1Char('|')
           + QString::number(detalhe.r01Conteudo().value_or(QString()).size());
}

std::chrono::milliseconds HomeScreenState::_limiteEnvioSerial(const AppConfig &config, const QString &r01Conteudo,
                                                              std::chrono::milliseconds margem)
{
    if (config.baudRate() <= 0)
        return margem;
    // Each character goes out as one byte, framed by a start bit, the data bits, the parity bit
    // when there is one, and the stop bits.
    const qint64 paridade = config.paridade() == QLatin1String("None") ? 0 : 1;
    const qint64 bitsPorByte =
        1 + std::max<qint64>(config.dataBits(), 0) + paridade + std::max<qint64>(config.stopBits(), 0);
    const double segundos = double(r01Conteudo.size()) * double(bitsPorByte) / double(config.baudRate());
    return margem + std::chrono::milliseconds(qint64(std::ceil(segundos * 1000.0)));
}

void HomeScreenState::_cancelarConfirmacaoEnvio(const QString &mensagem)
{
    _confirmandoEnvio = false;
    emit sendFlagsChanged();
    _mostrarSnackBar(mensagem);
}

QCoro::Task<std::optional<int>> HomeScreenState::_escolherMesaEnvio(qint64 processoId)
{
    if (!_escolherMesa)
        return []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; }();
    return _escolherMesa(processoId, _config);
}

QCoro::Task<> HomeScreenState::_enviarMesa()
{
    if (_enviando || _confirmandoEnvio)
        co_return;
    const Guarda guarda(this);
    _removerAvisos();
    _erroLog.reset();
    _confirmandoEnvio = true;
    emit logChanged();
    emit sendFlagsChanged();

    // The send goes on with these, whatever the selection does meanwhile.
    const std::optional<ProcessoCorte> selecionado = _selecionado;
    const std::optional<ProcessoDetalhe> detalhe = _detalhe;
    if (!selecionado) {
        _cancelarConfirmacaoEnvio(_textos->selectProcessBeforeSend());
        co_return;
    }
    if (!detalhe) {
        _cancelarConfirmacaoEnvio(_textos->loadDetailsBeforeSend());
        co_return;
    }
    if (!detalhe->r01Conteudo() || detalhe->r01Conteudo()->isEmpty()) {
        _cancelarConfirmacaoEnvio(_textos->noR01ForSend());
        co_return;
    }
    if (!detalhe->r01Valido()) {
        _cancelarConfirmacaoEnvio(_textos->r01Invalid());
        co_return;
    }

    QCoro::Task<std::optional<int>> escolha = _escolherMesaEnvio(selecionado->processoId());
    const std::optional<int> mesa = co_await std::move(escolha);
    if (!guarda.mostrado())
        co_return;
    if (!mesa || (*mesa != 1 && *mesa != 2)) {
        _confirmandoEnvio = false;
        emit sendFlagsChanged();
        co_return;
    }
    const QString chave = _chaveEnvio(selecionado->processoId(), *mesa, *detalhe);
    if (_envioEmCursoChave == chave) {
        _confirmandoEnvio = false;
        emit sendFlagsChanged();
        co_return;
    }
    _confirmandoEnvio = false;
    _enviando = true;
    _envioEmCursoChave = chave;
    mesaEmEnvio_ = *mesa;
    _mensagemBloqueio.reset();
    emit sendFlagsChanged();
    emit overlayChanged();

    // For the registration, should the workspace be gone by then.
    const AppConfig configDoEnvio = _config;
    const std::chrono::milliseconds clientTimeout = _options.clientTimeout;
    const std::chrono::milliseconds limiteRegisto = _options.limiteRegisto;
    // The row is on disk before the first byte goes out.
    const std::optional<qint64> idJournal = _anotarInicioEnvio(*mesa, *selecionado, *detalhe);
    const QPointer<SendOutbox> outbox = _options.outbox;
    QCoro::Task<ResultadoEnvioMesa> envio =
        *mesa == 1 ? _enviarMesaCom(*detalhe, *selecionado) : _enviarMesaImpressora(*detalhe, *selecionado);
    ResultadoEnvioMesa resultado = co_await std::move(envio);
    if (idJournal && outbox && outbox->journal()) {
        outbox->journal()->concluir(*idJournal, resultado.bytesEnviados, resultado.resultado, resultado.observacao);
        // A journal that failed meanwhile keeps nothing: the send is then registered as before.
        resultado.noJournal = outbox->journal()->disponivel();
    }
    // Registered even when the workspace has gone: the send happened.
    QCoro::Task<std::optional<QString>> registo =
        resultado.noJournal ? _registarPeloJournal(outbox, *idJournal, resultado, limiteRegisto)
        : guarda.mostrado() ? _registrarResultadoEnvio(*mesa, *selecionado, resultado)
                            : _registrar(configDoEnvio, clientTimeout, limiteRegisto, *mesa, *selecionado, resultado);
    const std::optional<QString> erroRegisto = co_await std::move(registo);

    if (!guarda.mostrado())
        co_return;
    if (_selecionado && _selecionado->processoId() == selecionado->processoId())
        _carregarLogOpcional(selecionado->processoId()); // not awaited
    _enviando = false;
    _confirmandoEnvio = false;
    _envioEmCursoChave.reset();
    mesaEmEnvio_.reset();
    _mensagemBloqueio.reset();
    emit sendFlagsChanged();
    emit overlayChanged();
    QCoro::Task<> dialogo = _mostrarResultadoEnvioDialog(erroRegisto, resultado);
    co_await std::move(dialogo);
}

namespace {

// What either table's send gives registration and the result dialog.
ResultadoEnvioMesa resultadoDoEnvio(bool sucesso, const QString &detalheTecnico, const GlassSendLogEntry &entrada,
                                    const QString &mensagemSucesso, const QString &mensagemFalha, qint64 bytesEnviados)
{
    return ResultadoEnvioMesa{.sucesso = sucesso,
                              .resultado = entrada.resultado(),
                              .porta = entrada.porta(),
                              .observacao = entrada.observacao(),
                              .mensagemSucesso = mensagemSucesso,
                              .mensagemFalha = mensagemFalha,
                              .detalheTecnico = detalheTecnico,
                              .bytesEnviados = bytesEnviados};
}

} // namespace

QCoro::Task<ResultadoEnvioMesa> HomeScreenState::_enviarMesaCom(ProcessoDetalhe detalhe, ProcessoCorte selecionado)
{
    const QString porta = _config.portaCom().trimmed();
    const QString r01 = detalhe.r01Conteudo().value_or(QString());
    const QString r01Nome = detalhe.r01Nome().value_or(r01NaoDisponivel());
    const QString mensagemSucesso = _textos->serialSendSuccess(porta);
    const QString mensagemFalha = _textos->serialSendFailed();
    const std::chrono::milliseconds limite = _limiteEnvioSerial(_config, r01, _options.limiteEnvio);
    qCDebug(lcWorkspace).noquote() << QStringLiteral("Envio COM do processo %1: limite de %2 ms.")
                                          .arg(selecionado.processoId())
                                          .arg(limite.count());
    // Each send has a meter of its own: a report of another send, or one reaching a workspace
    // already gone, changes nothing.
    auto medidor = std::make_shared<SendProgressMeter>();
    medidorEnvio_ = medidor;
    progressoEnvio_ = medidor->add(0, r01.size(), std::chrono::steady_clock::now());
    emit sendProgressChanged();
    const QPointer<HomeScreenState> estado(this);
    auto ouvir = [estado, medidor](SerialSendProgress passo) {
        if (!estado || estado->medidorEnvio_ != medidor)
            return;
        estado->progressoEnvio_ = medidor->add(passo.onLine(), passo.total, std::chrono::steady_clock::now());
        emit estado->sendProgressChanged();
    };
    QCoro::Task<GlassSerialSendResult> tarefa = enviarSerialEmSegundoPlano(_config, r01, limite, std::move(ouvir));
    const GlassSerialSendResult envio = co_await std::move(tarefa);
    if (estado && estado->medidorEnvio_ == medidor) {
        estado->medidorEnvio_.reset();
        estado->progressoEnvio_.reset();
        emit estado->sendProgressChanged();
    }
    const GlassSendLogEntry entrada =
        buildGlassSendLogEntries(r01Nome, porta, selecionado.processoId(), envio).constFirst();
    co_return resultadoDoEnvio(envio.success, envio.message, entrada, mensagemSucesso, mensagemFalha, envio.sentBytes);
}

QCoro::Task<ResultadoEnvioMesa> HomeScreenState::_enviarMesaImpressora(ProcessoDetalhe detalhe,
                                                                       ProcessoCorte selecionado)
{
    QString impressora = _config.impressoraMesa2().trimmed();
    if (impressora.isEmpty())
        impressora = _textos->notConfigured();
    const QString r01 = detalhe.r01Conteudo().value_or(QString());
    const QString r01Nome = detalhe.r01Nome().value_or(r01NaoDisponivel());
    const QString mensagemSucesso = _textos->printerSendSuccess(impressora);
    const QString mensagemFalha = _textos->printerSendFailed();
    QCoro::Task<GlassPrinterSendResult> tarefa = enviarImpressoraEmSegundoPlano(_config, r01, _options.limiteEnvio);
    const GlassPrinterSendResult envio = co_await std::move(tarefa);
    const GlassSendLogEntry entrada =
        buildGlassPrinterSendLogEntries(r01Nome, impressora, selecionado.processoId(), envio).constFirst();
    co_return resultadoDoEnvio(envio.success, envio.message, entrada, mensagemSucesso, mensagemFalha, envio.sentBytes);
}

QCoro::Task<std::optional<QString>> HomeScreenState::_registrarResultadoEnvio(int mesa, ProcessoCorte selecionado,
                                                                              ResultadoEnvioMesa resultado)
{
    return _registrar(_config, _options.clientTimeout, _options.limiteRegisto, mesa, std::move(selecionado),
                      std::move(resultado));
}

QCoro::Task<std::optional<QString>> HomeScreenState::_registrar(AppConfig config, std::chrono::milliseconds timeout,
                                                                std::chrono::milliseconds limite, int mesa,
                                                                ProcessoCorte selecionado, ResultadoEnvioMesa resultado)
{
    QCoro::Task<> pedido =
        SoapMobClient(config, timeout)
            .registrarLog(mesa, resultado.observacao, resultado.porta, selecionado.processoId(), resultado.resultado);
    QCoro::Task<std::optional<QString>> limitado =
        comLimite(std::move(pedido), limite, QStringLiteral("Tempo limite excedido ao registar o envio."));
    co_return co_await std::move(limitado);
}

EnvioResultadoDialogo HomeScreenState::_resultadoDialogo(const std::optional<QString> &erroRegisto,
                                                         const ResultadoEnvioMesa &resultado) const
{
    EnvioResultadoDialogo dialogo;
    dialogo.sucesso = resultado.sucesso;
    dialogo.titulo = resultado.sucesso ? _textos->sendCompleted() : _textos->sendFailed();
    dialogo.mensagem = resultado.sucesso ? resultado.mensagemSucesso : resultado.mensagemFalha;
    if (erroRegisto)
        dialogo.aviso = _textos->sendLogNotRegistered();
    if (erroRegisto && resultado.noJournal)
        dialogo.guardadoNoPosto = _textos->sendKeptOnStation();
    return dialogo;
}

QCoro::Task<> HomeScreenState::_mostrarResultadoEnvioDialog(std::optional<QString> erroRegisto,
                                                            ResultadoEnvioMesa resultado)
{
    if (!resultado.sucesso && !resultado.detalheTecnico.trimmed().isEmpty())
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Detalhe técnico do envio: ") + resultado.detalheTecnico;
    if (erroRegisto && !erroRegisto->trimmed().isEmpty())
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Falha ao registar o histórico: ") + *erroRegisto;
    const EnvioResultadoDialogo dialogo = _resultadoDialogo(erroRegisto, resultado);
    if (!_mostrarResultado)
        co_return;
    QCoro::Task<> mostrado = _mostrarResultado(dialogo);
    co_await std::move(mostrado);
}
