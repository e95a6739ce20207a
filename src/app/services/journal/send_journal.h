#pragma once

// The send journal and its outbox (this folder): every send is written to a local SQLite file
// before its first byte goes out and completed with its outcome; the outbox registers completed
// sends on the service, retrying when it does not answer and reading back the send log when an
// attempt's outcome is unknown, so no send is lost or registered twice, even across kill -9.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QMap>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <optional>

// What is known of a send when its dispatch starts: written before the first byte goes out.
struct EnvioIniciado final {
    qint64 processoId = 0;
    int mesa = 0;
    QString porta; // port or printer, exactly as the registration names it
    QString r01Nome;
    qint64 bytesTotal = 0; // characters of the R01 text, one byte each on the wire
    QByteArray sha256;     // of the bytes as the table receives them
    QString utilizador;
    QString empresa;
    QString servidor; // the service address the send's session belongs to
};

// A send whose outcome is known and not yet registered on the service.
struct EnvioPendente final {
    qint64 id = 0;
    qint64 processoId = 0;
    int mesa = 0;
    QString porta;
    QString resultado;
    QString observacao;
    QString utilizador;
    QString empresa;
    QString servidor;
    int tentativas = 0;
    std::optional<QDateTime> ultimaTentativa;
    // An attempt was made whose outcome nobody saw: read the log back before sending again.
    bool desfechoIncerto = false;
    // Entries of the process's log with this entry's result, port and observation, counted
    // before the first attempt.
    std::optional<qint64> contagemBase;
    QString ultimoErro;
};

// A send the operator is told of after the next login: it may have left part of a file at the
// table.
struct EnvioPorAvisar final {
    qint64 id = 0;
    qint64 processoId = 0;
    int mesa = 0;
    QDateTime inicio;
    std::optional<qint64> bytesEnviados; // absent: not known
    qint64 bytesTotal = 0;
    // The program did not see it end; otherwise it was stopped because the program ended.
    bool interrompido = false;

    bool operator==(const EnvioPorAvisar &) const = default;
};

// The last send of a process from this workstation that succeeded, registered or not.
struct EnvioBemSucedido final {
    int mesa = 0;
    QDateTime fim;
    QString utilizador;

    bool operator==(const EnvioBemSucedido &) const = default;
};

// The journal of sends of this workstation: one row per send, written before its dispatch starts
// and completed with its outcome and with the state of its registration on the service. It is an
// SQLite file (WAL, schema version in `user_version`), 0600 in a 0700 folder, and holds no
// password and no session token.
//
// Faults of the journal never stop a send: a file that cannot be opened or written makes the
// journal unavailable for the rest of the run, says why once (`indisponivel`) and every later
// call does nothing. A damaged file is moved aside under a time-stamped name and a new one begun.
// Every call runs on the thread that opened it (the UI thread). One program at a time holds a
// journal: a second one started by the same user finds it unavailable and sends as without it.
class SendJournal final : public QObject {
    Q_OBJECT
public:
    static constexpr int versaoEsquema = 3;
    static QString nomeFicheiro() { return QStringLiteral("envios.db"); }
    // The user's local data folder of the application.
    static QString pastaPadrao();
    // The text written for a send the program did not see end.
    static QString erroInterrompido() { return QStringLiteral("O programa terminou durante o envio."); }

    explicit SendJournal(QString pasta = pastaPadrao(), QObject *parent = nullptr);
    ~SendJournal() override;
    Q_DISABLE_COPY_MOVE(SendJournal)

    // Opens (or creates, or upgrades) the file and completes the sends an earlier run did not see
    // end. False when the journal is unavailable; `motivo()` says why.
    bool abrir();
    bool disponivel() const { return _disponivel; }
    const QString &motivo() const { return _motivo; }
    // The file set aside (damaged, or with tables not those of its version) at this opening, if any.
    const QString &ficheiroDanificado() const { return _danificado; }
    const QString &pasta() const { return _pasta; }
    QString ficheiro() const;
    // Why the journal is unavailable (or what was set aside), once: absent after it was taken.
    std::optional<QString> takeNotice();
    // The Qt SQL connection, for read-only models over the table `envios`.
    const QString &connectionName() const { return _connectionName; }

    // The row of a send about to start; absent when the journal is unavailable.
    std::optional<qint64> iniciar(const EnvioIniciado &envio);
    // The outcome; `bytesEnviados` absent when not known. The send then waits for registration.
    // False when it could not be written: the journal then keeps the outcome in memory, tries again
    // (`retomar`) and writes it, at the latest when it is destroyed; until then the send must not
    // be registered, or the next start would register it again as interrupted.
    bool concluir(qint64 id, std::optional<qint64> bytesEnviados, const QString &resultado, const QString &observacao);
    // Outcomes kept in memory because the file refused them.
    int retidos() const { return int(_retidos.size()); }
    // Writes the kept outcomes; when all are on disk the journal is available again. True then.
    bool retomar();
    // Between two tries of `retomar` while outcomes are kept.
    void setIntervaloRetomada(std::chrono::milliseconds intervalo);
    void definirContagemBase(qint64 id, qint64 contagem);
    // Written before an attempt goes out, so a run that ends during it leaves the outcome unknown.
    // False when it could not be written: the request must not go out then.
    bool marcarTentativa(qint64 id);
    void marcarRegistado(qint64 id);
    // `incerto`: the request may have reached the service.
    void marcarFalha(qint64 id, const QString &erro, bool incerto);
    // A last attempt found later than `agora` (the clock was set back) becomes `agora`.
    void corrigirTentativa(qint64 id, const QDateTime &agora);
    // A round could not even try (the log could not be read): the send waits as after an attempt.
    void marcarEspera(qint64 id, const QString &erro);

    // A send stopped because the program ends: told to the operator at the next start.
    void marcarParadoNoFim(qint64 id);
    // Sends to tell the operator of, not yet acknowledged, oldest first.
    QList<EnvioPorAvisar> porAvisar() const;
    void confirmarAviso(qint64 id);
    std::optional<EnvioBemSucedido> ultimoSucesso(qint64 processoId) const;

    // Pending sends, oldest first.
    QList<EnvioPendente> pendentes() const;
    std::optional<EnvioPendente> pendente(qint64 id) const;
    bool registado(qint64 id) const;
    int contarPendentes() const;
    // Time spent in the journal's calls since it was made (what sends pay for it).
    std::chrono::nanoseconds tempoGasto() const { return _gasto; }

signals:
    // Rows were added or their state changed.
    void alterado();
    // The journal became unavailable (or a damaged file was set aside); emitted once per cause.
    void indisponivel(QString motivo);
    // Available again after the outcomes it kept were written.
    void retomado();

private:
    bool _abrirFicheiro();
    enum class Migracao { Feita, Incompativel, Falhou };
    Migracao _migrar();
    // Copies the sends not yet registered of a file set aside into this one; how many.
    int _copiarPendentes(const QString &deParte);
    bool _completarInterrompidos();
    void _marcarAviso(qint64 id, const QString &aviso);
    bool _ficheiroIntegro();
    // Moves the file (and its WAL) aside as envios-<tipo>-<time>.db; `_danificado` names it.
    void _setAside(const QString &tipo);
    bool _execute(const QString &sql);
    // A write that must be on the disk when it returns, with every write before it (the row of a
    // send before its dispatch, an attempt before its request), or one that may wait for the next.
    enum class Escrita { Normal, Duravel };
    struct Consulta {
        std::optional<QSqlQuery> query; // when the statement ran
        QString erro;                   // why not, when the journal was available
        explicit operator bool() const { return query.has_value(); }
    };
    // What every call does first: nothing when the journal is unavailable; otherwise the statement
    // prepared on the journal's connection with `valores` bound, run, and its time counted.
    Consulta _consultar(const QString &sql, const QVariantList &valores = {}, Escrita escrita = Escrita::Normal) const;
    // A write: when it fails the journal becomes unavailable. True when it ran.
    bool _escrever(const QString &onde, const QString &sql, const QVariantList &valores,
                   Escrita escrita = Escrita::Normal);
    // Marks the journal unavailable after a failed statement; false always.
    bool _fail(const QString &onde, const QString &erro);
    QDateTime _now() const;

    // An outcome the file refused, kept until it can be written.
    struct Retido {
        std::optional<qint64> bytesEnviados;
        QString resultado;
        QString observacao;
        QDateTime fim;
    };
    bool _escreverConclusao(qint64 id, const Retido &r);

    QString _pasta;
    // Held while the journal is open: a second copy of the program on the same journal would
    // take this one's running send for one that ended with the program, and register its rows too.
    QLockFile _lock;
    QString _connectionName;
    QString _motivo;
    QString _danificado;
    std::optional<QString> _aviso;
    bool _disponivel = false;
    // Opened in this run: only then can it come back after a fault.
    bool _aberto = false;
    QMap<qint64, Retido> _retidos;
    QTimer _retomada;
    mutable std::chrono::nanoseconds _gasto{0};
};
