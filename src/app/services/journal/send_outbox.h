#pragma once

#include "models/app_config.h"
#include "models/processo_log.h"
#include "services/jobservice/registration_outcome.h"
#include "services/journal/send_journal.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

// Registers on the job service the sends of the journal that are still pending, oldest first and
// one at a time, each with the same REGISTER_LOG its send would have sent (a fresh ComId). Only
// the sends of the user (and company and service) of the current session go out; the others wait
// for their user to log in. A send whose earlier attempt failed waits a minute before the next;
// one that failed keeps the later sends of its process waiting, so a process's log keeps the
// order of its sends.
//
// When an attempt's outcome is unknown (a time-out, a connection lost after the request went
// out, the program ended during it), the process's log is read back before sending again: more
// entries equal to this one than were counted before its first attempt means it landed.
class SendOutbox final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Each service exchange, whole.
        std::chrono::milliseconds clientTimeout = std::chrono::seconds(30);
        // The wait for one registration; past it the outcome is unknown and the request is left
        // to end unobserved.
        std::chrono::milliseconds registrationTimeout = std::chrono::seconds(15);
        // Between two attempts of one send.
        std::chrono::milliseconds retryInterval = std::chrono::seconds(60);
        // Between two rounds while any send is pending.
        std::chrono::milliseconds roundPeriod = std::chrono::seconds(60);
    };

    explicit SendOutbox(SendJournal *journal, QObject *parent = nullptr);
    SendOutbox(SendJournal *journal, Options options, QObject *parent = nullptr);
    ~SendOutbox() override;

    SendJournal *journal() const { return _journal; }
    // The session registrations go out with (after a login), or none (logged out). A new session
    // starts a round.
    void setSessao(std::optional<AppConfig> sessao);
    const std::optional<AppConfig> &sessao() const { return _sessao; }

    // A round over every pending send of this session; `agora` ignores the minute between attempts
    // (the operator asked), but never sends again while an unseen request may still land.
    // Rounds never overlap: a round asked for during another runs after it.
    QCoro::Task<> registarPendentes(bool agora = false);
    // Starts a round without waiting for it, when any send is pending (after a reply of the service).
    void aposRespostaDoServico();
    // Registers one send (after the older pending sends of its process): accepted when it is
    // registered, otherwise why not. The caller bounds its wait.
    QCoro::Task<RegistrationOutcome> registarEnvio(qint64 id);
    // Counts, before a send's first attempt, its equals already in the process's log; a failed
    // read leaves it to the first attempt. Meant to run beside the dispatch.
    QCoro::Task<> prepararContagem(qint64 id);

    bool emCurso() const { return _emCurso; }
    // Whether the last round stopped because the service did not answer (the reason an operator
    // reads; the journal keeps the transport's own text for the log).
    bool semResposta() const { return _semResposta; }

    // Entries of a log equal to this registration (result, port and observation).
    static qint64 contarIguais(const QList<ProcessoLog> &log, const EnvioPendente &envio);
    // Whether a pending send belongs to the session.
    static bool daSessao(const EnvioPendente &envio, const AppConfig &sessao);

signals:
    void rondaTerminada();

private:
    QCoro::Task<> _ronda(std::optional<qint64> soProcesso, bool agora);
    QCoro::Task<RegistrationOutcome> _tentar(AppConfig sessao, EnvioPendente envio);
    void _onTimer();

    QPointer<SendJournal> _journal;
    Options _options;
    std::optional<AppConfig> _sessao;
    quint64 _geracaoSessao = 0;
    bool _emCurso = false;
    bool _semResposta = false;
    QTimer _periodico;
    // How the last attempt of each send went in this run, for whoever waits on it.
    QHash<qint64, RegistrationOutcome> _ultimos;
    // When this run last sent each send's request, and when it started: clocks nobody sets back.
    QHash<qint64, QElapsedTimer> _pedidos;
    QElapsedTimer _desde;
};
