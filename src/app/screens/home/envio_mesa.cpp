/*
 * Takes one send from dispatch to registration. run() notes the send in the journal when there is
 * one, dispatches the R01 text over the serial line (table 1) or as a print job (table 2),
 * completes the row and then registers the outcome. Both routes come back as the same
 * ResultadoEnvioMesa, so what follows the dispatch is shared, apart from the stop handling of
 * table 1. The phase moves from AEnviar through ARegistar to Terminado, and the fields that belong
 * to a phase are filled before its signal goes out. parar() and pararNoFim() reach the serial
 * worker through one stop source and leave flags that decide the failure's message.
 */
#include "screens/home/envio_mesa.h"

#include "l10n/app_localizations.h"
#include "models/glass_send_log_entry.h"
#include "screens/home/home_screen_state_p.h"
#include "services/jobservice/await_at_most.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "services/tables/background_send_runner.h"
#include "services/tables/glass_send_log_formatter.h"
#include "services/workstation/logging.h"

#include <QCryptographicHash>

#include <cmath>

namespace {

// What either table's send gives registration and the result dialog.
ResultadoEnvioMesa resultadoDoEnvio(bool sucesso, const QString &detalheTecnico, const GlassSendLogEntry &entrada,
                                    const QString &mensagemSucesso, const QString &mensagemFalha, qint64 bytesEnviados,
                                    qint64 bytesTotal, CausaFalha causa)
{
    // Result, port and observation are taken from the formatted log entry, so registration repeats
    // what the entry says; the raw dispatch message travels apart from them.
    return ResultadoEnvioMesa{.sucesso = sucesso,
                              .resultado = entrada.resultado(),
                              .porta = entrada.porta(),
                              .observacao = entrada.observacao(),
                              .mensagemSucesso = mensagemSucesso,
                              .mensagemFalha = mensagemFalha,
                              .detalheTecnico = detalheTecnico,
                              .bytesEnviados = bytesEnviados,
                              .bytesTotal = bytesTotal,
                              .causa = causa};
}

} // namespace

// The key is computed from _p, not from the parameter, which has been moved from by then; _p must
// therefore stay declared before _chave.
EnvioMesa::EnvioMesa(Parametros parametros, QObject *parent)
    : QObject(parent)
    , _p(std::move(parametros))
    , _chave(chaveDe(_p.processo.processoId(), _p.mesa, _p.detalhe))
{
}

EnvioMesa::~EnvioMesa() = default;

// Process 57 on table 1 with an R01 named A.R01 of 1200 characters gives "57|1|A.R01|1200". A
// detail without content counts as length 0.
QString EnvioMesa::chaveDe(qint64 processoId, int mesa, const ProcessoDetalhe &detalhe)
{
    return QString::number(processoId) + QLatin1Char('|') + QString::number(mesa)
           + QLatin1Char('|')
           // The identity names a missing R01 as the catalogue does; it is fixed, whatever the language.
           + detalhe.r01Nome().value_or(QStringLiteral("R01 não disponível")) + QLatin1Char('|')
           + QString::number(detalhe.r01Conteudo().value_or(QString()).size());
}

std::chrono::milliseconds EnvioMesa::limiteEnvioSerial(const AppConfig &config, const QString &r01Conteudo,
                                                       std::chrono::milliseconds margem)
{
    // Without a usable baud rate there is no line time to compute, and zero would end up as the
    // divisor below; the margin alone is the limit.
    if (config.baudRate() <= 0) {
        return margem;
    }
    // Each character goes out as one byte, framed by a start bit, the data bits, the parity bit
    // when there is one, and the stop bits.
    const qint64 paridade = config.paridade() == QLatin1String("None") ? 0 : 1;
    // With 8 data bits, parity "None" and 1 stop bit this is 1 + 8 + 0 + 1 = 10 bits per
    // character; another parity makes it 11. Negative settings count as 0, so the sum never falls
    // below the start bit.
    const qint64 bitsPorByte =
        1 + std::max<qint64>(config.dataBits(), 0) + paridade + std::max<qint64>(config.stopBits(), 0);
    // Worked in floating point to keep the fraction of a second: 12000 characters of 10 bits at
    // 9600 baud take 12.5 s.
    const double segundos = double(r01Conteudo.size()) * double(bitsPorByte) / double(config.baudRate());
    // Rounded up to a whole millisecond, so the limit is not shorter than the line time. The 12.5
    // s above with a margin of 15 s give 27500 ms.
    return margem + std::chrono::milliseconds(qint64(std::ceil(segundos * 1000.0)));
}

// _aEscrever is up only while _enviarMesaCom() waits for the worker, and a stop already asked for
// rules out another.
bool EnvioMesa::podeParar() const { return _p.mesa == 1 && _aEscrever && !_parado; }

void EnvioMesa::parar()
{
    if (!podeParar()) {
        return;
    }
    // Set before the stop is requested, so that _enviarMesaCom() finds it when the worker comes
    // back and can tell a stop from a line failure.
    _parado = true;
    qCDebug(lcWorkspace).noquote()
        << QStringLiteral("Envio COM do processo %1: parado pelo operador.").arg(_p.processo.processoId());
    _paragem.request_stop();
    // The phase itself is unchanged; the signal goes out because podeParar() and parado() now
    // answer differently.
    emit faseAlterada();
}

void EnvioMesa::pararNoFim(bool pedidoDoOperador)
{
    // Wider than podeParar(): the whole AEnviar phase counts, even before the worker starts. A
    // stop requested that early stays in _paragem, and the token handed over later already carries
    // it.
    if (_p.mesa != 1 || _fase != Fase::AEnviar || _paradoNoFim) {
        return;
    }
    _paradoNoFim = true;
    _saidaDoOperador = pedidoDoOperador;
    // A send the operator had stopped before gets no second request, but it still takes the
    // end-of-program mark that run() reads for the journal.
    if (!_parado) {
        _parado = true;
        qCDebug(lcWorkspace).noquote() << QStringLiteral("Envio COM do processo %1: parado porque o programa termina.")
                                              .arg(_p.processo.processoId());
        _paragem.request_stop();
    }
    emit faseAlterada();
}

void EnvioMesa::_mudarFase(Fase fase)
{
    // Stored before the signal, so a listener that calls fase() or emCurso() sees the new phase.
    _fase = fase;
    emit faseAlterada();
}

// An empty port stays empty for table 1, while table 2 falls back to the "not configured" text.
// _enviarMesaImpressora() uses the same fallback, so the journal row and the registered entry name
// the same printer.
QString EnvioMesa::_destino() const
{
    if (_p.mesa == 1) {
        return _p.config.portaCom().trimmed();
    }
    const QString impressora = _p.config.impressoraMesa2().trimmed();
    return impressora.isEmpty() ? _p.textos->notConfigured() : impressora;
}

QCoro::Task<> EnvioMesa::run()
{
    const QString r01Nome = _p.detalhe.r01Nome().value_or(_p.textos->r01NotAvailable());
    const qint64 bytesTotal = _p.detalhe.r01Conteudo().value_or(QString()).size();
    qCInfo(lcSend).noquote() << QStringLiteral("Envio do processo %1 para a mesa %2 (%3): %4, %5 bytes.")
                                    .arg(_p.processo.processoId())
                                    .arg(_p.mesa)
                                    .arg(_destino(), r01Nome)
                                    .arg(bytesTotal);
    // The row is on disk before the first byte goes out.
    const std::optional<qint64> idJournal = _anotarInicioEnvio(_destino());
    // The journal's number for the send when it has one, for the lines that follow.
    const QString nome = idJournal ? QString::number(*idJournal) : _chave;
    // The outbox can be destroyed while the dispatch is awaited. The QPointer then turns null, and
    // the checks after the await depend on that.
    const QPointer<SendOutbox> outbox = _p.outbox;
    QCoro::Task<ResultadoEnvioMesa> envio = _p.mesa == 1 ? _enviarMesaCom() : _enviarMesaImpressora();
    ResultadoEnvioMesa resultado = co_await std::move(envio);
    qCInfo(lcSend).noquote() << QStringLiteral("Envio %1 terminou: %2, %3 bytes enviados. %4")
                                    .arg(nome, resultado.resultado)
                                    .arg(resultado.bytesEnviados ? QString::number(*resultado.bytesEnviados)
                                                                 : QStringLiteral("?"))
                                    .arg(resultado.observacao);
    // A send with a row is registered through the journal only: registering it directly as well
    // would register it twice when the row is completed later (or at the next start).
    std::optional<RegistrationOutcome> semPedido;
    // Three outcomes for a send with a row: the journal is gone, the journal could not write the
    // completion, or the row is complete. Only the last leaves semPedido empty and lets the
    // registration below go ahead.
    if (idJournal) {
        resultado.noJournal = true;
        if (!outbox || !outbox->journal()) {
            semPedido = RegistrationOutcome::noReply(RegistrationOutcome::Why::JournalClosed);
        } else if (!outbox->journal()->concluir(*idJournal, resultado.bytesEnviados, resultado.resultado,
                                                resultado.observacao)) {
            semPedido = RegistrationOutcome::noReply(RegistrationOutcome::Why::JournalKeepsIt);
        } else if (_paradoNoFim && !resultado.sucesso) {
            // Reached only once the row is complete. A send that succeeded in spite of the stop,
            // because its bytes were already out, is not marked.
            outbox->journal()->marcarParadoNoFim(*idJournal);
        }
    }
    // Filled before the phase changes, so a listener woken by ARegistar can already read
    // resultado().
    _resultado = resultado;
    _mudarFase(Fase::ARegistar);
    // Registered whatever became of the workspace: the send happened.
    if (semPedido) {
        _registo = semPedido;
    } else {
        QCoro::Task<RegistrationOutcome> registo = idJournal
                                                       ? _registarPeloJournal(outbox, *idJournal, _p.limiteRegisto)
                                                       : _registarDireto(_p.config, _p.clientTimeout, _p.limiteRegisto,
                                                                         _p.mesa, _p.processo.processoId(), resultado);
        _registo = co_await std::move(registo);
    }
    // The text depends on _registo and must be in place before Terminado is announced, when
    // listeners may read both.
    _erroRegisto = _textoDoRegisto(*_registo);
    if (_registo->isAccepted()) {
        qCInfo(lcSend).noquote() << QStringLiteral("Envio %1 registado no serviço.").arg(nome);
    } else {
        qCInfo(lcSend).noquote() << QStringLiteral("Envio %1 por registar: %2%3")
                                        .arg(nome, _erroRegisto.value_or(QString()),
                                             _registo->kind == RegistrationOutcome::Kind::NoReply
                                                 ? QStringLiteral(" (desfecho incerto)")
                                                 : QString());
    }
    _mudarFase(Fase::Terminado);
}

// What the operator reads when the send is not registered. A refusal keeps the error it came with;
// when there was no reply, the reason picks a translated text, except for Failure, which also
// brings its own error.
std::optional<QString> EnvioMesa::_textoDoRegisto(const RegistrationOutcome &registo) const
{
    using Why = RegistrationOutcome::Why;
    if (registo.isAccepted()) {
        return std::nullopt;
    }
    if (registo.kind == RegistrationOutcome::Kind::Refused) {
        return registo.error;
    }
    // There is no default on purpose of the cases: with switch warnings on, a value added to Why
    // and not handled here is reported by the compiler.
    switch (registo.why) {
    case Why::Failure:
        return registo.error;
    case Why::TimedOut:
        return _p.textos->registrationTimedOut();
    case Why::JournalClosed:
        return _p.textos->journalClosed();
    case Why::JournalKeepsIt:
        return _p.textos->journalKeepsOutcome();
    case Why::NotInJournal:
        return _p.textos->sendNotInJournal();
    case Why::NoSessionOfItsUser:
        return _p.textos->noSessionOfSender();
    case Why::OlderSendsPending:
        return _p.textos->olderSendsPending();
    }
    return registo.error;
}

QCoro::Task<ResultadoEnvioMesa> EnvioMesa::_enviarMesaCom()
{
    const AppConfig &config = _p.config;
    const QString porta = config.portaCom().trimmed();
    const QString r01 = _p.detalhe.r01Conteudo().value_or(QString());
    const QString r01Nome = _p.detalhe.r01Nome().value_or(_p.textos->r01NotAvailable());
    const QString mensagemSucesso = _p.textos->serialSendSuccess(porta);
    const QString mensagemFalha = _p.textos->serialSendFailed();
    // For table 1 limiteEnvio is just the margin; the line time of this text is added to it, so a
    // long R01 on a slow line is not cut off.
    const std::chrono::milliseconds limite = limiteEnvioSerial(config, r01, _p.limiteEnvio);
    qCDebug(lcWorkspace).noquote() << QStringLiteral("Envio COM do processo %1: limite de %2 ms.")
                                          .arg(_p.processo.processoId())
                                          .arg(limite.count());
    // Shared by the member and the progress listener. Besides measuring, its address identifies
    // this dispatch when a late reading arrives.
    auto medidor = std::make_shared<SendProgressMeter>();
    _medidor = medidor;
    // A first reading of zero bytes makes progresso() present before the worker has written
    // anything.
    _progresso = medidor->add(0, r01.size(), std::chrono::steady_clock::now());
    // Raised before the two signals, so listeners that ask podeParar() get the new answer.
    _aEscrever = true;
    emit progressoAlterado();
    emit faseAlterada();
    const QPointer<EnvioMesa> self(this);
    auto ouvir = [self, medidor](SerialSendProgress passo) {
        // A reading may arrive after this object is gone or after the dispatch has ended and
        // _medidor was reset. Either way it is dropped; otherwise it would bring back progress for
        // a finished send.
        if (!self || self->_medidor != medidor) {
            return;
        }
        self->_progresso = medidor->add(passo.onLine(), passo.total, std::chrono::steady_clock::now());
        emit self->progressoAlterado();
    };
    QCoro::Task<GlassSerialSendResult> tarefa =
        enviarSerialEmSegundoPlano(config, r01, limite, std::move(ouvir), _paragem.get_token());
    GlassSerialSendResult envio = co_await std::move(tarefa);
    // A stop counts only if the send failed: when everything had gone out before the worker
    // noticed, the success stands.
    if (_parado && !envio.success) {
        // Replaced before the log entry is built below, so the entry is made from the stop message
        // and not from the worker's own text.
        envio.message = _paradoNoFim && !_saidaDoOperador ? _p.textos->sendStoppedAtSessionEnd()
                                                          : _p.textos->sendStoppedByOperator();
        envio.causa = CausaFalha::Parado;
    }
    // Dropping the meter is what makes the listener ignore readings still on their way.
    _medidor.reset();
    _progresso.reset();
    _aEscrever = false;
    emit progressoAlterado();
    // constFirst() needs at least one entry in the list and returns a reference into it. The list
    // is a temporary, so the entry has to be copied into a value here.
    const GlassSendLogEntry entrada =
        buildGlassSendLogEntries(r01Nome, porta, _p.processo.processoId(), envio).constFirst();
    co_return resultadoDoEnvio(envio.success, envio.message, entrada, mensagemSucesso, mensagemFalha, envio.sentBytes,
                               r01.size(), envio.causa);
}

// Table 2 offers neither progress nor a stop: the text goes out as one job, and limiteEnvio
// applies as it is, whatever the length of the text.
QCoro::Task<ResultadoEnvioMesa> EnvioMesa::_enviarMesaImpressora()
{
    QString impressora = _p.config.impressoraMesa2().trimmed();
    if (impressora.isEmpty()) {
        impressora = _p.textos->notConfigured();
    }
    const QString r01 = _p.detalhe.r01Conteudo().value_or(QString());
    const QString r01Nome = _p.detalhe.r01Nome().value_or(_p.textos->r01NotAvailable());
    const QString mensagemSucesso = _p.textos->printerSendSuccess(impressora);
    const QString mensagemFalha = _p.textos->printerSendFailed();
    QCoro::Task<GlassPrinterSendResult> tarefa = enviarImpressoraEmSegundoPlano(_p.config, r01, _p.limiteEnvio);
    const GlassPrinterSendResult envio = co_await std::move(tarefa);
    const GlassSendLogEntry entrada =
        buildGlassPrinterSendLogEntries(r01Nome, impressora, _p.processo.processoId(), envio).constFirst();
    ResultadoEnvioMesa resultado = resultadoDoEnvio(envio.success, envio.message, entrada, mensagemSucesso,
                                                    mensagemFalha, envio.sentBytes, r01.size(), envio.causa);
    // Added afterwards because resultadoDoEnvio() is common to both tables and knows nothing of
    // spooler jobs.
    resultado.trabalho = envio.trabalho;
    if (envio.trabalho > 0) {
        qCInfo(lcWorkspace).noquote() << QStringLiteral("Processo %1: trabalho %2 entregue à fila %3")
                                             .arg(QString::number(_p.processo.processoId()),
                                                  QString::number(envio.trabalho), impressora);
    }
    co_return resultado;
}

// Static and with its arguments by value: the coroutine keeps its own copies while suspended and
// touches no member of the send.
QCoro::Task<RegistrationOutcome> EnvioMesa::_registarDireto(AppConfig config, std::chrono::milliseconds timeout,
                                                            std::chrono::milliseconds limite, int mesa,
                                                            qint64 processoId, ResultadoEnvioMesa resultado)
{
    // The temporary client lives until the whole expression ends, and so through the await.
    co_return co_await registrationOutcomeWithin(
        SoapMobClient(config, timeout)
            .registrarLog(mesa, resultado.observacao, resultado.porta, processoId, resultado.resultado),
        limite);
}

std::optional<qint64> EnvioMesa::_anotarInicioEnvio(const QString &porta)
{
    SendOutbox *outbox = _p.outbox;
    SendJournal *journal = outbox ? outbox->journal() : nullptr;
    // No outbox, no journal or an unavailable one all give an absent id, which sends run() to
    // _registarDireto().
    if (!journal || !journal->disponivel()) {
        return std::nullopt;
    }
    const QString r01 = _p.detalhe.r01Conteudo().value_or(QString());
    // User, company and server come from the settings held since the table was chosen, so the row
    // describes the send as it was started.
    const std::optional<qint64> id = journal->iniciar(EnvioIniciado{
        .processoId = _p.processo.processoId(),
        .mesa = _p.mesa,
        .porta = porta,
        .r01Nome = _p.detalhe.r01Nome().value_or(_p.textos->r01NotAvailable()),
        .bytesTotal = r01.size(),
        // One byte per character, as both tables put them on the wire.
        .sha256 = QCryptographicHash::hash(r01.toLatin1(), QCryptographicHash::Sha256),
        .utilizador = _p.config.utilizador(),
        .empresa = _p.config.empresa(),
        .servidor = _p.config.servidorSoap(),
    });
    // Without an id the dispatch still goes ahead; the send is then registered directly.
    if (id) {
        outbox->prepararContagem(*id); // beside the dispatch, not awaited
    }
    return id;
}

QCoro::Task<RegistrationOutcome> EnvioMesa::_registarPeloJournal(QPointer<SendOutbox> outbox, qint64 id,
                                                                 std::chrono::milliseconds limite)
{
    // Checked again although run() has just looked: the phase signal ran listeners in between, and
    // the next step dereferences both.
    if (!outbox || !outbox->journal()) {
        co_return RegistrationOutcome::noReply(RegistrationOutcome::Why::JournalClosed);
    }
    // The registration goes on past this wait; the outbox keeps its outcome.
    QCoro::Task<std::optional<RegistrationOutcome>> limitado = awaitAtMost(outbox->registarEnvio(id), limite);
    const std::optional<RegistrationOutcome> registo = co_await std::move(limitado);
    // An absent value means the wait ran out, not that the registration failed, hence TimedOut.
    co_return registo.value_or(RegistrationOutcome::noReply(RegistrationOutcome::Why::TimedOut));
}
