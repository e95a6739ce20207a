#include "services/journal/send_outbox.h"

#include "services/jobservice/await_at_most.h"
#include "services/jobservice/soap_exceptions.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/workstation/logging.h"

#include <QSet>

namespace {

// How a registration request ended, seen from the outbox.
struct Reply {
    enum class Kind { Accepted, Refused, NoReply } kind = Kind::NoReply;
    QString error;
};

// How the request ended; never raises.
QCoro::Task<Reply> replyOf(QCoro::Task<> request)
{
    try {
        co_await std::move(request);
        co_return Reply{Reply::Kind::Accepted, {}};
    } catch (const SoapMobException &e) {
        co_return Reply{Reply::Kind::Refused, e.message()};
    } catch (const ZernaError &e) {
        co_return Reply{Reply::Kind::NoReply, e.message()};
    } catch (const std::exception &e) {
        co_return Reply{Reply::Kind::NoReply, QString::fromUtf8(e.what())};
    }
}

// The request's reply, or NoReply once `limit` passes: the request then runs on unobserved
// and whatever it ends with counts for nothing (its outcome is found by reading the log back).
QCoro::Task<Reply> replyWithin(QCoro::Task<> request, std::chrono::milliseconds limit)
{
    QCoro::Task<std::optional<Reply>> bounded = awaitAtMost(replyOf(std::move(request)), limit);
    const std::optional<Reply> r = co_await std::move(bounded);
    co_return r.value_or(Reply{Reply::Kind::NoReply, QStringLiteral("Tempo limite excedido ao registar o envio.")});
}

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
    _periodico.setInterval(_options.periodo);
    connect(&_periodico, &QTimer::timeout, this, &SendOutbox::temporizador);
}

SendOutbox::~SendOutbox() = default;

void SendOutbox::setSessao(std::optional<AppConfig> sessao)
{
    _sessao = std::move(sessao);
    ++_geracaoSessao;
    if (!_sessao) {
        _periodico.stop();
        return;
    }
    _periodico.start();
    aposRespostaDoServico();
}

void SendOutbox::temporizador()
{
    if (!_emCurso) {
        aposRespostaDoServico();
    }
}

void SendOutbox::aposRespostaDoServico()
{
    if (!_sessao || _emCurso || !_journal || _journal->contarPendentes() == 0) {
        return;
    }
    registarPendentes(false); // not awaited
}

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
            if (!l.mesa().trimmed().isEmpty() && l.mesa().trimmed() != QString::number(envio.mesa)) {
                continue;
            }
            ++n;
        } else if (l.observacaoBruta().trimmed() == observacao) {
            ++n;
        }
    }
    return n;
}

QCoro::Task<> SendOutbox::registarPendentes(bool agora)
{
    const QPointer<SendOutbox> eu(this);
    while (eu && _emCurso) {
        co_await qCoro(this, &SendOutbox::rondaTerminada);
    }
    if (!eu) {
        co_return;
    }
    co_await ronda(std::nullopt, agora);
}

QCoro::Task<std::optional<QString>> SendOutbox::registarEnvio(qint64 id)
{
    const QPointer<SendOutbox> eu(this);
    while (eu && _emCurso) {
        co_await qCoro(this, &SendOutbox::rondaTerminada);
    }
    if (!eu || !_journal) {
        co_return QStringLiteral("O registo local de envios terminou.");
    }
    const std::optional<EnvioPendente> envio = _journal->pendente(id);
    if (!envio) {
        co_return _journal->registado(id)
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("O envio não está no registo local."));
    }
    co_await ronda(envio->processoId, false);
    if (!eu || !_journal) {
        co_return QStringLiteral("O registo local de envios terminou.");
    }
    if (_journal->registado(id)) {
        co_return std::nullopt;
    }
    const std::optional<EnvioPendente> depois = _journal->pendente(id);
    if (depois && depois->ultimaTentativa != envio->ultimaTentativa && !depois->ultimoErro.isEmpty()) {
        co_return depois->ultimoErro;
    }
    if (!_sessao || !daSessao(*envio, *_sessao)) {
        co_return QStringLiteral("Sem sessão do utilizador que fez o envio.");
    }
    co_return QStringLiteral("Há envios anteriores deste processo por registar.");
}

QCoro::Task<> SendOutbox::prepararContagem(qint64 id)
{
    if (!_journal || !_sessao) {
        co_return;
    }
    const std::optional<EnvioPendente> envio = _journal->pendente(id);
    if (!envio || envio->contagemBase || envio->desfechoIncerto) {
        co_return;
    }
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

QCoro::Task<> SendOutbox::ronda(std::optional<qint64> soProcesso, bool agora)
{
    if (!_journal || !_journal->disponivel() || !_sessao) {
        co_return;
    }
    const QPointer<SendOutbox> eu(this);
    _emCurso = true;
    const AppConfig sessao = *_sessao;
    const quint64 geracao = _geracaoSessao;
    const QDateTime agoraMesmo = QDateTime::currentDateTimeUtc();
    QSet<qint64> esperam; // processes whose older send is still pending
    int registados = 0;
    for (const EnvioPendente &envio : _journal->pendentes()) {
        if (soProcesso && envio.processoId != *soProcesso) {
            continue;
        }
        if (esperam.contains(envio.processoId) || !daSessao(envio, sessao)) {
            continue;
        }
        if (envio.ultimaTentativa) {
            const qint64 passou = envio.ultimaTentativa->msecsTo(agoraMesmo);
            // A request abandoned at the time-out may still land until the client's own bound.
            const qint64 espera =
                agora ? (envio.desfechoIncerto ? _options.clientTimeout.count() : 0) : _options.intervalo.count();
            if (passou < espera) {
                esperam.insert(envio.processoId);
                continue;
            }
        }
        QCoro::Task<Outcome> tentativa = tentar(sessao, envio);
        const Outcome d = co_await std::move(tentativa);
        if (!eu) {
            co_return;
        }
        if (d == Outcome::Registered) {
            ++registados;
        } else if (d == Outcome::NoReply) {
            break; // the service is not answering: the rest waits for the next round
        } else {
            esperam.insert(envio.processoId);
        }
        if (geracao != _geracaoSessao || !_journal) {
            break; // logged out or another user logged in meanwhile
        }
    }
    if (registados > 0) {
        qCInfo(lcJournal).noquote()
            << QStringLiteral("%1 envio(s) registado(s) a partir do registo local.").arg(registados);
    }
    _emCurso = false;
    emit rondaTerminada();
}

QCoro::Task<SendOutbox::Outcome> SendOutbox::tentar(AppConfig sessao, EnvioPendente envio)
{
    // Only copies are used past the first wait: the outbox may be gone when a reply comes.
    const QPointer<SendJournal> journal = _journal;
    const Options opcoes = _options;
    const SoapMobClient cliente(sessao, opcoes.clientTimeout);
    if (!envio.contagemBase || envio.desfechoIncerto) {
        QList<ProcessoLog> log;
        try {
            QCoro::Task<QList<ProcessoLog>> leitura = cliente.buscarLog(envio.mesa, envio.processoId);
            log = co_await std::move(leitura);
        } catch (const std::exception &e) {
            qCDebug(lcJournal).noquote() << QStringLiteral("Leitura do LOG para o envio %1 falhou: %2")
                                                .arg(envio.id)
                                                .arg(QString::fromUtf8(e.what()));
            if (journal) {
                journal->marcarEspera(envio.id, QString::fromUtf8(e.what()));
            }
            co_return dynamic_cast<const SoapMobException *>(&e) ? Outcome::Refused : Outcome::NoReply;
        }
        if (!journal) {
            co_return Outcome::NotTried;
        }
        const qint64 iguais = contarIguais(log, envio);
        if (envio.desfechoIncerto && envio.contagemBase && iguais > *envio.contagemBase) {
            qCInfo(lcJournal).noquote() << QStringLiteral(
                                               "Envio %1 já está no LOG do processo %2: registado sem novo pedido.")
                                               .arg(envio.id)
                                               .arg(envio.processoId);
            journal->marcarRegistado(envio.id);
            co_return Outcome::Registered;
        }
        if (!envio.contagemBase) {
            journal->definirContagemBase(envio.id, iguais);
        }
    }
    journal->marcarTentativa(envio.id);
    qCDebug(lcJournal).noquote() << QStringLiteral("A registar o envio %1 (processo %2, tentativa %3).")
                                        .arg(envio.id)
                                        .arg(envio.processoId)
                                        .arg(envio.tentativas + 1);
    QCoro::Task<Reply> pedido =
        replyWithin(cliente.registrarLog(envio.mesa, envio.observacao, envio.porta, envio.processoId, envio.resultado),
                    opcoes.limiteRegisto);
    const Reply r = co_await std::move(pedido);
    if (!journal) {
        co_return Outcome::NotTried;
    }
    switch (r.kind) {
    case Reply::Kind::Accepted:
        journal->marcarRegistado(envio.id);
        co_return Outcome::Registered;
    case Reply::Kind::Refused:
        journal->marcarFalha(envio.id, r.error, false);
        qCWarning(lcJournal).noquote() << QStringLiteral("Registo do envio %1 recusado: %2").arg(envio.id).arg(r.error);
        co_return Outcome::Refused;
    case Reply::Kind::NoReply:
        break;
    }
    journal->marcarFalha(envio.id, r.error, true);
    qCDebug(lcJournal).noquote() << QStringLiteral("Registo do envio %1 sem resposta: %2").arg(envio.id).arg(r.error);
    co_return Outcome::NoReply;
}
