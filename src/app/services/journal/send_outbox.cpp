/*
 * Turns the journal's pending sends into registration requests to the job service and writes the
 * results back. The timer, a new session, the journal's retomado signal or a caller starts a
 * round; _ronda chooses which sends may go now, and _tentar carries out one of them, reading the
 * process's log first where needed. _emCurso keeps rounds apart, and rondaTerminada wakes the
 * coroutines waiting for their turn. Nothing goes out without a session. The outbox, journal and
 * session can all change while a coroutine is suspended, so they are checked again after waits.
 */
#include "services/journal/send_outbox.h"

#include "services/jobservice/registration_outcome.h"
#include "services/jobservice/soap_exceptions.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/workstation/logging.h"

#include <QSet>

namespace {

// Only case and outer blanks are ignored; a trailing slash, for example, makes it a different
// service.
bool sameService(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

SendOutbox::SendOutbox(SendJournal *journal, QObject *parent)
    : SendOutbox(journal, Options{}, parent)
{
}

SendOutbox::SendOutbox(SendJournal *journal, Options options, QObject *parent)
    : QObject(parent)
    , _journal(journal)
    , _options(options)
{
    _desde.start();
    // Only the interval is set here. The timer starts in setSessao, so there are no timed rounds
    // while logged out.
    _periodico.setInterval(_options.roundPeriod);
    connect(&_periodico, &QTimer::timeout, this, &SendOutbox::_onTimer);
    if (_journal) {
        // Outcomes the journal kept while it could not write are registered once it can again.
        connect(_journal, &SendJournal::retomado, this, &SendOutbox::aposRespostaDoServico);
    }
}

SendOutbox::~SendOutbox() = default;

void SendOutbox::setSessao(std::optional<AppConfig> sessao)
{
    _sessao = std::move(sessao);
    // Changes on logout too. A running round keeps its own copy of the session, compares this
    // number after an attempt and stops if it has moved on.
    ++_geracaoSessao;
    if (!_sessao) {
        _periodico.stop();
        return;
    }
    _periodico.start();
    aposRespostaDoServico();
}

void SendOutbox::_onTimer()
{
    if (!_emCurso) {
        aposRespostaDoServico();
    }
}

void SendOutbox::aposRespostaDoServico()
{
    // Unlike registarPendentes, this drops the request when a round is already running instead of
    // queueing behind it.
    if (!_sessao || _emCurso || !_journal || _journal->contarPendentes() == 0) {
        return;
    }
    // The coroutine runs at once up to its first real wait, and dropping the returned task does
    // not cancel it.
    registarPendentes(false); // not awaited
}

// User and service are compared without regard to case, the company with it: "USER1 " matches
// "user1", but company "A1" does not match "a1".
bool SendOutbox::daSessao(const EnvioPendente &envio, const AppConfig &sessao)
{
    // The service records the user from the session, so a send goes out only under its own user.
    return envio.utilizador.trimmed().compare(sessao.utilizador().trimmed(), Qt::CaseInsensitive) == 0
           && envio.empresa.trimmed() == sessao.empresa().trimmed()
           && sameService(envio.servidor, sessao.servidorSoap());
}

qint64 SendOutbox::contarIguais(const QList<ProcessoLog> &log, const EnvioPendente &envio)
{
    qint64 n = 0;
    const QString observacao = envio.observacao.trimmed();
    for (const ProcessoLog &l : log) {
        if (l.observacaoEstruturada()) {
            if (l.resultado().trimmed().compare(envio.resultado.trimmed(), Qt::CaseInsensitive) != 0
                || l.porta().trimmed() != envio.porta.trimmed()
                || ProcessoLog::_extrairMensagemDaObservacao(l.observacaoBruta()) != observacao) {
                continue;
            }
            // The mesa counts against an entry only when the log gives one. For a send from mesa
            // 7, a blank or "7" passes, while "07" does not, since the texts are compared.
            if (!l.mesa().trimmed().isEmpty() && l.mesa().trimmed() != QString::number(envio.mesa)) {
                continue;
            }
            ++n;
        } else if (l.observacaoBruta().trimmed() == observacao) {
            // An entry without structure is matched on its whole raw text alone; its result and
            // port are not looked at.
            ++n;
        }
    }
    return n;
}

QCoro::Task<> SendOutbox::registarPendentes(bool agora)
{
    const QPointer<SendOutbox> self(this);
    // One signal can wake several waiting callers. The first to resume starts its round and sets
    // _emCurso again, so the others must test it anew. The pointer is tested first because
    // _emCurso belongs to an outbox that may be gone.
    while (self && _emCurso) {
        co_await qCoro(this, &SendOutbox::rondaTerminada);
    }
    if (!self) {
        co_return;
    }
    co_await _ronda(std::nullopt, agora);
}

QCoro::Task<RegistrationOutcome> SendOutbox::registarEnvio(qint64 id)
{
    using Why = RegistrationOutcome::Why;
    const QPointer<SendOutbox> self(this);
    while (self && _emCurso) {
        co_await qCoro(this, &SendOutbox::rondaTerminada);
    }
    if (!self || !_journal) {
        co_return RegistrationOutcome::noReply(Why::JournalClosed);
    }
    // Read only after the wait, because the round that just ended may have registered this very
    // send.
    const std::optional<EnvioPendente> envio = _journal->pendente(id);
    if (!envio) {
        co_return _journal->registado(id) ? RegistrationOutcome::accepted()
                                          : RegistrationOutcome::noReply(Why::NotInJournal);
    }
    // The round covers the whole process, not just this send, so that older sends go first.
    // Passing false keeps the normal interval between attempts.
    co_await _ronda(envio->processoId, false);
    if (!self || !_journal) {
        co_return RegistrationOutcome::noReply(Why::JournalClosed);
    }
    if (_journal->registado(id)) {
        co_return RegistrationOutcome::accepted();
    }
    // The round tried it: how that went.
    if (_ultimos.contains(id)) {
        co_return _ultimos.take(id);
    }
    // The session is looked at as it is now, since it may have changed during the round; the send
    // is the copy read before it.
    if (!_sessao || !daSessao(*envio, *_sessao)) {
        co_return RegistrationOutcome::noReply(Why::NoSessionOfItsUser);
    }
    co_return RegistrationOutcome::noReply(Why::OlderSendsPending);
}

QCoro::Task<> SendOutbox::prepararContagem(qint64 id)
{
    if (!_journal || !_sessao) {
        co_return;
    }
    const std::optional<EnvioPendente> envio = _journal->pendente(id);
    // Only a count taken before the first request is of use. If the log held 2 equal entries and a
    // request with a lost reply made it 3, taking 3 as the base would hide that the send had
    // landed.
    if (!envio || envio->contagemBase || envio->desfechoIncerto) {
        co_return;
    }
    // Held separately because the outbox may be destroyed during the read; after it, only local
    // copies and a static method are used.
    const QPointer<SendJournal> journal = _journal;
    try {
        QCoro::Task<QList<ProcessoLog>> pedido =
            SoapMobClient(*_sessao, _options.clientTimeout).buscarLog(envio->mesa, envio->processoId);
        const QList<ProcessoLog> log = co_await std::move(pedido);
        if (journal) {
            journal->definirContagemBase(id, contarIguais(log, *envio));
        }
    } catch (const std::exception &e) {
        qCDebug(lcJournal).noquote()
            << QStringLiteral("Contagem prévia do envio %1 falhou: %2").arg(id).arg(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SendOutbox::_ronda(std::optional<qint64> soProcesso, bool agora)
{
    if (!_journal || !_journal->disponivel() || !_sessao) {
        co_return;
    }
    const QPointer<SendOutbox> self(this);
    // An exit added between here and the end of the round must clear this flag and emit
    // rondaTerminada, or waiting callers and later rounds stay blocked. The exit for a destroyed
    // outbox has nothing left to clear.
    _emCurso = true;
    _ultimos.clear();
    const AppConfig sessao = *_sessao;
    const quint64 geracao = _geracaoSessao;
    // Taken once, so waits are measured up to the start of the round. With a 60 s interval, a send
    // last tried 55 s before the start stays back even if the attempts ahead of it take 10 s.
    const QDateTime agoraMesmo = QDateTime::currentDateTimeUtc();
    QSet<qint64> esperam; // processes whose older send is still pending
    int registados = 0;
    _semResposta = false;
    for (const EnvioPendente &lido : _journal->pendentes()) {
        if (soProcesso && lido.processoId != *soProcesso) {
            continue;
        }
        // Read again: an equal send registered earlier in this round moved its base count.
        const std::optional<EnvioPendente> atual = _journal->pendente(lido.id);
        if (!atual) {
            continue;
        }
        const EnvioPendente &envio = *atual;
        // A send of another user is passed over without marking its process as waiting, so it does
        // not hold back this user's sends in the same process.
        if (esperam.contains(envio.processoId) || !daSessao(envio, sessao)) {
            continue;
        }
        // A send never tried before skips all the waiting rules below.
        if (envio.ultimaTentativa) {
            qint64 passou = envio.ultimaTentativa->msecsTo(agoraMesmo);
            if (passou < 0) {
                // The clock was set back: the attempt counts as made now, and is written so, or the
                // send would wait until the clock passes it again.
                _journal->corrigirTentativa(envio.id, agoraMesmo);
                passou = 0;
            }
            qint64 espera = _options.retryInterval.count();
            if (agora) {
                espera = 0;
                if (envio.desfechoIncerto) {
                    // A request abandoned at the time-out may still land until the client's own
                    // bound. Measured on the steady clock: this run's own request, or one of an
                    // earlier run, which is at least as old as this run.
                    espera = _options.clientTimeout.count();
                    // With the default bound of 30 s, a request this run sent 20 s ago still holds
                    // the send back, and one sent 31 s ago no longer does. For a request of an
                    // earlier run, 10 s by the wall clock and a run 35 s old give 35 s, so the
                    // send may go.
                    passou = _pedidos.contains(envio.id) ? _pedidos.value(envio.id).elapsed()
                                                         : std::max(passou, _desde.elapsed());
                }
            }
            if (passou < espera) {
                // Later sends of this process are held as well, or they would reach the log ahead
                // of this one.
                esperam.insert(envio.processoId);
                continue;
            }
        }
        QCoro::Task<RegistrationOutcome> tentativa = _tentar(sessao, envio);
        const RegistrationOutcome d = co_await std::move(tentativa);
        if (!self) {
            co_return;
        }
        _ultimos.insert(envio.id, d);
        if (d.kind == RegistrationOutcome::Kind::Accepted) {
            ++registados;
        } else if (d.kind == RegistrationOutcome::Kind::NoReply) {
            _semResposta = true;
            break; // the service is not answering: the rest waits for the next round
        } else {
            // The attempt was refused, so only this process is held and the round goes on with the
            // others.
            esperam.insert(envio.processoId);
        }
        // Tested before the next pass, which would use the journal and the copied session again.
        if (geracao != _geracaoSessao || !_journal) {
            break; // logged out or another user logged in meanwhile
        }
    }
    if (registados > 0) {
        qCInfo(lcJournal).noquote()
            << QStringLiteral("%1 envio(s) registado(s) a partir do registo local.").arg(registados);
    }
    // Cleared before the signal, because a waiting coroutine can resume inside the emit and tests
    // the flag straight away.
    _emCurso = false;
    emit rondaTerminada();
}

QCoro::Task<RegistrationOutcome> SendOutbox::_tentar(AppConfig sessao, EnvioPendente envio)
{
    using Why = RegistrationOutcome::Why;
    // Only copies are used past the first wait: the outbox may be gone when a reply comes.
    const QPointer<SendOutbox> self(this);
    const QPointer<SendJournal> journal = _journal;
    const Options options = _options;
    const SoapMobClient cliente(sessao, options.clientTimeout);
    // A send that has its base count and a known outcome, such as a plain refusal, needs no read
    // and goes straight to the request.
    if (!envio.contagemBase || envio.desfechoIncerto) {
        QList<ProcessoLog> log;
        try {
            QCoro::Task<QList<ProcessoLog>> leitura = cliente.buscarLog(envio.mesa, envio.processoId);
            log = co_await std::move(leitura);
        } catch (const std::exception &e) {
            const QString erro = QString::fromUtf8(e.what());
            qCDebug(lcJournal).noquote()
                << QStringLiteral("Leitura do LOG para o envio %1 falhou: %2").arg(envio.id).arg(erro);
            if (journal) {
                journal->marcarEspera(envio.id, erro);
            }
            // A SoapMobException counts as a refusal, so _ronda holds only this process; any other
            // exception counts as no reply and ends the round.
            co_return dynamic_cast<const SoapMobException *>(&e) ? RegistrationOutcome::refused(erro)
                                                                 : RegistrationOutcome::noReply(Why::Failure, erro);
        }
        if (!journal) {
            co_return RegistrationOutcome::noReply(Why::JournalClosed);
        }
        const qint64 iguais = contarIguais(log, envio);
        // With a base of 2, a log that now holds 3 equal entries shows that the earlier request
        // landed; if it still holds 2, the request is sent again.
        if (envio.desfechoIncerto && envio.contagemBase && iguais > *envio.contagemBase) {
            qCInfo(lcJournal).noquote() << QStringLiteral(
                                               "Envio %1 já está no LOG do processo %2: registado sem novo pedido.")
                                               .arg(envio.id)
                                               .arg(envio.processoId);
            journal->marcarRegistado(envio.id);
            co_return RegistrationOutcome::accepted();
        }
        // A base that already exists is kept on a retry, so the comparison stays with the count
        // from before the first request.
        if (!envio.contagemBase) {
            journal->definirContagemBase(envio.id, iguais);
        }
    }
    if (self) {
        // Started before the request leaves, so a round asked for by the operator counts the wait
        // from here.
        self->_pedidos[envio.id].start();
    }
    if (!journal->marcarTentativa(envio.id)) {
        // Without its mark a request whose reply is lost would be sent again without the read-back.
        co_return RegistrationOutcome::noReply(Why::Failure, journal->motivo());
    }
    qCDebug(lcJournal).noquote() << QStringLiteral("A registar o envio %1 (processo %2, tentativa %3).")
                                        .arg(envio.id)
                                        .arg(envio.processoId)
                                        .arg(envio.tentativas + 1);
    // By default this wait ends after 15 s while the client allows the exchange 30 s, so a request
    // given up here can still reach the log.
    QCoro::Task<RegistrationOutcome> pedido = registrationOutcomeWithin(
        cliente.registrarLog(envio.mesa, envio.observacao, envio.porta, envio.processoId, envio.resultado),
        options.registrationTimeout);
    const RegistrationOutcome r = co_await std::move(pedido);
    if (!journal) {
        co_return RegistrationOutcome::noReply(Why::JournalClosed);
    }
    switch (r.kind) {
    case RegistrationOutcome::Kind::Accepted:
        journal->marcarRegistado(envio.id);
        break;
    case RegistrationOutcome::Kind::Refused:
        // A refusal is a definite answer, hence false; a missing reply passes true below, because
        // the request may have been carried out.
        journal->marcarFalha(envio.id, r.error, false);
        qCWarning(lcJournal).noquote() << QStringLiteral("Registo do envio %1 recusado: %2").arg(envio.id).arg(r.error);
        break;
    case RegistrationOutcome::Kind::NoReply: {
        const QString erro = r.why == Why::TimedOut ? QStringLiteral("sem resposta no tempo limite") : r.error;
        journal->marcarFalha(envio.id, erro, true);
        qCDebug(lcJournal).noquote() << QStringLiteral("Registo do envio %1 sem resposta: %2").arg(envio.id).arg(erro);
        break;
    }
    }
    co_return r;
}
