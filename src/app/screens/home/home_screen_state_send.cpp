// The send of an R01 file to a cutting table as the workspace sees it: guards, table choice, one
// send per table, send-log reload and the result dialog's data. The send itself is EnvioMesa.
#include "screens/home/home_screen_state.h"

#include "l10n/app_localizations.h"
#include "screens/home/home_screen_state_p.h"
#include "screens/state_guard.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"

#include <QCoroSignal>

namespace {

// The dialog's data for the outcome of a send.
EnvioResultadoDialogo resultadoDialogo(const AppLocalizations &textos, const std::optional<QString> &erroRegisto,
                                       const ResultadoEnvioMesa &resultado, qint64 processoId, int mesa)
{
    // Begins with the plain success or failure texts; the blocks below only replace or add to
    // them, so a cause without its own case still shows a usable title and message.
    EnvioResultadoDialogo dialogo;
    dialogo.sucesso = resultado.sucesso;
    dialogo.titulo = resultado.sucesso ? textos.sendCompleted() : textos.sendFailed();
    dialogo.mensagem = resultado.sucesso ? resultado.mensagemSucesso : resultado.mensagemFalha;
    // Only failures get a cause, and a stop is the one cause that also changes the title: the
    // others keep the general failure title.
    if (!resultado.sucesso) {
        // The headline says what happened; a line failure keeps the table's own text.
        switch (resultado.causa) {
        case CausaFalha::Parado:
            dialogo.titulo = textos.sendStopped();
            dialogo.mensagem = textos.sendStoppedHeadline();
            break;
        case CausaFalha::PortaOcupada:
            dialogo.mensagem = textos.portBusyHeadline(resultado.porta);
            break;
        // A time limit is worded by table: table 1 gets the serial text, the other table the
        // printer text.
        case CausaFalha::TempoLimite:
            dialogo.mensagem = mesa == 1 ? textos.serialTimeLimitHeadline() : textos.printerTimeLimitHeadline();
            break;
        case CausaFalha::Linha:
            break;
        }
        // A missing byte count is treated as zero, so nothing is said about a partial file unless
        // some bytes are known to have left. With 1200 of 5000 bytes sent to table 1, the text
        // names both numbers and adds the instruction, also after a stop.
        if (mesa == 1 && resultado.bytesEnviados.value_or(0) > 0) {
            dialogo.parcial = textos.partialSend(*resultado.bytesEnviados, resultado.bytesTotal) + QLatin1Char(' ')
                              + textos.partialFileInstruction();
        }
    }
    // Independent of the send's own outcome: a completed send whose registration failed keeps its
    // success title and gains this warning.
    if (erroRegisto) {
        dialogo.aviso = textos.sendLogNotRegistered();
    }
    if (erroRegisto && resultado.noJournal) {
        dialogo.guardadoNoPosto = textos.sendKeptOnStation();
    }
    dialogo.envio = textos.sendOfProcess(processoId, mesa);
    // The process id is set only together with a delivered job, so a reader of the dialog's data
    // must not count on it in other outcomes.
    if (mesa == 2 && resultado.sucesso && resultado.trabalho > 0) {
        dialogo.estadoTrabalho = textos.jobDelivered();
        dialogo.processoId = processoId;
    }
    // A send that succeeded and was registered leaves the details empty.
    if (!resultado.sucesso || erroRegisto) {
        dialogo.detalhes = DetalhesEnvio{.mesa = mesa,
                                         .destino = resultado.porta,
                                         .bytesEnviados = resultado.bytesEnviados,
                                         .bytesTotal = resultado.bytesTotal,
                                         .mensagemRegistada = resultado.observacao,
                                         .erroRegisto = erroRegisto};
    }
    return dialogo;
}

} // namespace

// Common exit for a refused send. The flag has to be lowered here, because _enviarMesa returns at
// once while it is set and no later send could start.
void HomeScreenState::_cancelarConfirmacaoEnvio(const QString &mensagem)
{
    _confirmandoEnvio = false;
    emit sendFlagsChanged();
    _mostrarSnackBar(mensagem);
}

// Like the two readings below, it answers for the open process only; a send of another process
// gives an empty value even while it runs.
std::optional<QString> HomeScreenState::envioEmCursoChave() const
{
    if (const EnvioMesa *envio = envioDoSelecionado()) {
        return envio->chave();
    }
    return std::nullopt;
}

std::optional<int> HomeScreenState::mesaEmEnvio() const
{
    if (const EnvioMesa *envio = envioDoSelecionado()) {
        return envio->mesa();
    }
    return std::nullopt;
}

std::optional<SendProgressReading> HomeScreenState::progressoEnvio() const
{
    if (const EnvioMesa *envio = envioDoSelecionado()) {
        return envio->progresso();
    }
    return std::nullopt;
}

EnvioMesa *HomeScreenState::envioDaMesa(int mesa) const
{
    // The table number is used directly as the index into _envios, so other numbers are turned
    // away before the lookup. The pointer returned is borrowed: the slot keeps the ownership and
    // is emptied when the send ends.
    if (mesa != 1 && mesa != 2) {
        return nullptr;
    }
    return _envios[mesa].get();
}

EnvioMesa *HomeScreenState::envioDoSelecionado() const
{
    if (!_aberto) {
        return nullptr;
    }
    // Table 1 is looked at first. If the open process is being sent to both tables, its key,
    // progress and stop all refer to the send on table 1.
    for (int mesa : {1, 2}) {
        if (_envios[mesa] && _envios[mesa]->processoId() == _aberto->processoId()) {
            return _envios[mesa].get();
        }
    }
    return nullptr;
}

void HomeScreenState::pararEnvio()
{
    if (EnvioMesa *envio = envioDoSelecionado()) {
        envio->parar();
    }
}

QList<EnvioMesa *> HomeScreenState::enviosEmCurso() const
{
    QList<EnvioMesa *> envios;
    // A slot stays filled until run() is over, so a send that has left the AEnviar phase but is
    // still being registered is listed too.
    for (int mesa : {1, 2}) {
        if (_envios[mesa]) {
            envios.append(_envios[mesa].get());
        }
    }
    return envios;
}

bool HomeScreenState::sairPermitido()
{
    if (enviosEmCurso().isEmpty()) {
        return true;
    }
    _mostrarSnackBar(_textos->logoutRefusedWhileSending());
    return false;
}

QCoro::Task<> HomeScreenState::pararParaSair(bool pedidoDoOperador, std::chrono::milliseconds limite)
{
    // One deadline for both tables, not one each: with a limit of 5000 ms, a first send that takes
    // 3000 ms to stop leaves 2000 ms for the second. The steady clock keeps it right when the
    // system time is changed.
    const auto fim = std::chrono::steady_clock::now() + limite;
    // Held here: the workspace may go while the program ends.
    QList<std::shared_ptr<EnvioMesa>> envios;
    // Both sends are told to stop before either is waited for, so they wind down side by side.
    // Sends past the AEnviar phase are neither stopped nor waited for.
    for (int mesa : {1, 2}) {
        if (_envios[mesa] && _envios[mesa]->fase() == EnvioMesa::Fase::AEnviar) {
            _envios[mesa]->pararNoFim(pedidoDoOperador);
            envios.append(_envios[mesa]);
        }
    }
    for (const std::shared_ptr<EnvioMesa> &envio : envios) {
        while (envio->fase() == EnvioMesa::Fase::AEnviar) {
            // Rounded up, so that a remainder of 0.4 ms still waits 1 ms, and zero or less means
            // the deadline has really passed.
            const auto falta = std::chrono::ceil<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
            if (falta <= std::chrono::milliseconds::zero()) {
                co_return;
            }
            // Wakes on a phase change or when the time is up; which of the two is not looked at,
            // since the loop tests the phase and the deadline again. No member of the workspace is
            // used from here on.
            co_await qCoro(envio.get(), &EnvioMesa::faseAlterada, falta);
        }
    }
}

std::optional<EnvioAnterior> HomeScreenState::envioAnterior(qint64 processoId) const
{
    // The open process's own log is preferred to the cached one; a process that is neither open
    // nor cached gives an empty list. The journal adds its last success when there is one.
    const QList<ProcessoLog> logs =
        _aberto && _aberto->processoId() == processoId ? _aberto->logs() : _cacheLogs.value(processoId);
    const SendJournal *diario = journal();
    return envioAnteriorDe(logs, diario ? diario->ultimoSucesso(processoId) : std::nullopt);
}

QCoro::Task<> HomeScreenState::_enviarMesa()
{
    // The flag covers the time from the request until the send has its slot. It is raised before
    // the first co_await, so a second request made during the queue reading or the table choice
    // ends here.
    if (enviando() || _confirmandoEnvio) {
        co_return;
    }
    // The workspace can be destroyed during any wait below, so each co_await that is followed by
    // member access is checked with this guard first.
    const StateGuard<HomeScreenState> guard(this);
    _removerAvisos();
    if (_aberto) {
        _aberto->esquecerErroLog();
    }
    _confirmandoEnvio = true;
    emit sendFlagsChanged();

    // The send goes on with these, whatever the selection does meanwhile.
    const std::optional<ProcessoCorte> selecionado =
        _aberto ? std::optional<ProcessoCorte>(_aberto->processo()) : std::nullopt;
    const std::optional<ProcessoDetalhe> detalhe = _aberto ? _aberto->detalhe() : std::nullopt;
    // The order of these checks matters: each one makes sure of the value that the next one
    // dereferences.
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

    // The choice shows the queue as it is now, not as it was when the list loaded.
    QCoro::Task<> fila = _lerEstadoFila();
    co_await std::move(fila);
    if (!guard.alive()) {
        co_return;
    }
    // Without a chooser the task yields no table, which ends below like a cancelled choice. The
    // lambda captures nothing, so its coroutine does not depend on the temporary lambda object.
    QCoro::Task<std::optional<int>> escolha =
        _escolherMesa ? _escolherMesa(selecionado->processoId(), _config)
                      : []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; }();
    const std::optional<int> mesa = co_await std::move(escolha);
    if (!guard.alive()) {
        co_return;
    }
    if (!mesa || (*mesa != 1 && *mesa != 2)) {
        _confirmandoEnvio = false;
        emit sendFlagsChanged();
        co_return;
    }
    // Checked after the choice, because the table may have become busy while the question was
    // open. There is no co_await between this test and the filling of the slot, so another request
    // cannot take the table in between.
    if (const EnvioMesa *ocupada = envioDaMesa(*mesa)) {
        // The same send again is dropped quietly; another one to a busy table is refused, so two
        // files never share one line.
        if (ocupada->chave() == EnvioMesa::chaveDe(selecionado->processoId(), *mesa, *detalhe)) {
            _confirmandoEnvio = false;
            emit sendFlagsChanged();
        } else {
            _cancelarConfirmacaoEnvio(_textos->tableBusy(*mesa));
        }
        co_return;
    }
    auto envio = std::make_shared<EnvioMesa>(EnvioMesa::Parametros{
        .processo = *selecionado,
        .detalhe = *detalhe,
        .mesa = *mesa,
        .config = _config,
        .textos = _textos,
        .clientTimeout = _options.clientTimeout,
        .limiteEnvio = _options.limiteEnvio,
        .limiteRegisto = _options.limiteRegisto,
        .outbox = _options.outbox,
    });
    // Filled before any signal and before run(), so that listeners already find the send through
    // envioDaMesa and enviosEmCurso.
    _envios[*mesa] = envio;
    const qint64 processoId = selecionado->processoId();
    // Progress is passed on only while the process of this send is open, as progressoEnvio reads
    // nothing else. Having this as context ends the connection with the workspace.
    connect(envio.get(), &EnvioMesa::progressoAlterado, this, [this, processoId] {
        if (_aberto && _aberto->processoId() == processoId) {
            emit sendProgressChanged();
        }
    });
    connect(envio.get(), &EnvioMesa::faseAlterada, this, [this] { emit sendFlagsChanged(); });
    _confirmandoEnvio = false;
    _mensagemBloqueio.reset();
    // Emitted before run() is called, so that a listener can connect to the send ahead of its
    // first progress.
    emit envioCriado(envio.get());
    emit sendFlagsChanged();
    emit overlayChanged();

    // Held here until the registration is over, whatever becomes of the workspace.
    QCoro::Task<> corrida = envio->run();
    co_await std::move(corrida);

    if (!guard.alive()) {
        co_return;
    }
    // Empties the slot only if it still holds this very send.
    if (_envios[*mesa] == envio) {
        _envios[*mesa].reset();
    }
    // Compared by id, not by object: the process may have been closed and opened again during the
    // send, and the new object needs the log as well.
    if (_aberto && _aberto->processoId() == processoId) {
        _aberto->_carregarLogOpcional(); // not awaited
    }
    _mensagemBloqueio.reset();
    emit sendFlagsChanged();
    emit overlayChanged();
    // Only a job number above zero can be followed. The tracking runs beside the dialog, which
    // would otherwise wait for the job to end.
    if (envio->mesa() == 2 && envio->resultado()->sucesso && envio->resultado()->trabalho > 0) {
        _acompanharTrabalho(processoId, _config.impressoraMesa2().trimmed(),
                            envio->resultado()->trabalho); // not awaited
    }
    // Relies on run() having left a result, as the lines above do.
    QCoro::Task<> dialogo =
        _mostrarResultadoEnvioDialog(envio->erroRegisto(), *envio->resultado(), processoId, envio->mesa());
    co_await std::move(dialogo);
}

// The arguments are taken by value, so the coroutine has its own copies whatever happens to the
// send while the dialog is open.
QCoro::Task<> HomeScreenState::_mostrarResultadoEnvioDialog(std::optional<QString> erroRegisto,
                                                            ResultadoEnvioMesa resultado, qint64 processoId, int mesa)
{
    if (!resultado.sucesso && !resultado.detalheTecnico.trimmed().isEmpty()) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Detalhe técnico do envio: ") + resultado.detalheTecnico;
    }
    if (erroRegisto && !erroRegisto->trimmed().isEmpty()) {
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Falha ao registar o histórico: ") + *erroRegisto;
    }
    const EnvioResultadoDialogo dialogo = resultadoDialogo(*_textos, erroRegisto, resultado, processoId, mesa);
    // The debug lines above are written even when no dialog can be shown.
    if (!_mostrarResultado) {
        co_return;
    }
    QCoro::Task<> mostrado = _mostrarResultado(dialogo);
    co_await std::move(mostrado);
}
