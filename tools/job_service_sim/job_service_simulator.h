#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <memory>

namespace pugi {
class xml_node;
}

// A job service that answers Access (login) and Mob requests (Glass.Get queries and the
// Glass.Set REGISTER_LOG command) from a fixture folder (processos.json and the R01 and SVG
// files it names). It works on request and reply bodies only, so it can sit behind the HTTPS
// test double or behind a standalone demo server; it knows nothing of QtTest.
class JobServiceSimulator final {
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/xml; charset=utf-8";
        QByteArray body;
        std::chrono::milliseconds atraso{0}; // wait before answering
    };

    // How a query fails while it is told to fail.
    enum class Falha {
        Http500,     // status 500 with a SOAP fault
        ErroServico, // status 200 with the service's own Error element
    };

    // One job document as received.
    struct Job {
        QString action;                // Glass.Get, Glass.Set
        QString operacao;              // the query word or the command
        QMap<QString, QString> campos; // element name -> text, as sent
        qint64 inteiro(const QString &campo) const { return campos.value(campo).toLongLong(); }
    };

    // One registered send-log entry.
    struct RegistoLog {
        qint64 logId = 0;
        qint64 processoId = 0;
        qint64 mesa = 0;
        QString resultado;
        QString porta;
        QString observacao;
        QString utilizador;
        QDateTime quando;
    };

    // Loads the fixture folder; false with erro() when the data cannot be read. Every file is read
    // inside the folder (see SimDataFolder); `pastasProtegidas` also refuses folders that another
    // user could change.
    bool carregar(const QString &pasta, bool pastasProtegidas = false);
    QString erro() const { return _erro; }

    // Answers one request given its SOAP envelope.
    Reply responder(const QByteArray &envelope);

    // Keeps the send log in the file open on `descritor` (one JSON object a line; `ficheiro` names
    // it in messages): entries already there are loaded, and each new one is appended as it is
    // registered, so a restart keeps them. The descriptor is ours from here on and stays open to
    // the end, so the file is never looked up again by name. False with erro() when the file
    // cannot be read or holds something else.
    bool guardarRegistosEm(int descritor, const QString &ficheiro);

    // Jobs that reached the service, in order (login requests not included).
    QList<Job> jobs() const { return _jobs; }
    QList<RegistoLog> registos() const { return _registos; }

    // Requests carrying another session are refused with "Sessão inválida ou expirada.".
    void setSessaoEsperada(QString sessao) { _sessaoEsperada = std::move(sessao); }
    // What a successful login gives.
    void setLogin(QString sessao, QString empresa, QString servidor);
    // The only user name accepted; empty accepts any.
    void setUtilizador(QString utilizador) { _utilizador = std::move(utilizador); }
    // Password every user logs in with; empty accepts any non-empty password.
    void setPassword(QString password) { _password = std::move(password); }

    // The next `vezes` requests of that query word or command fail.
    void falharPrimeiras(const QString &operacao, int vezes, Falha falha = Falha::Http500);
    // Every later answer to that query word or command waits this long first.
    void setAtraso(const QString &operacao, std::chrono::milliseconds atraso) { _atrasos.insert(operacao, atraso); }
    // Requests of that query word or command seen so far (failed ones included).
    int tentativas(const QString &operacao) const { return _tentativas.value(operacao); }

    // The reply of a query as the service words it, without going through a request.
    static QByteArray envelopeMob(const QString &mensagem);
    static QByteArray envelopeErro(const QString &texto);
    static QByteArray envelopeFault(const QString &texto);

private:
    struct FalhaPendente {
        int vezes = 0;
        Falha falha = Falha::Http500;
    };

    Reply responderAccess(const QByteArray &envelope);
    Reply responderJobOuFalha(const Job &job, const pugi::xml_node &session);
    Reply responderJob(const Job &job);
    QString waiting(qint64 mesa) const;
    QString detail(const QJsonObject &processo) const;
    QString r01(const QJsonObject &processo) const;
    QString svgChapa(const QJsonObject &processo, qint64 chapaNo) const;
    QString history(qint64 mesa) const;
    QString log(const QJsonObject &processo) const;
    Reply registerLog(const Job &job);
    const QJsonObject *processo(qint64 processoId) const;
    QString ficheiro(const QString &relativo) const;

    QString _pasta;
    QString _ficheiroRegistos;
    std::shared_ptr<int> _registosFd;
    QString _erro;
    QList<QJsonObject> _processos;
    QJsonObject _historico;
    QHash<QString, QString> _ficheiros;
    QList<Job> _jobs;
    QList<RegistoLog> _registos;
    QHash<QString, FalhaPendente> _falhas;
    QHash<QString, int> _tentativas;
    QHash<QString, std::chrono::milliseconds> _atrasos;
    QString _sessaoEsperada;
    QString _password;
    QString _utilizador;
    QString _loginSessao = QStringLiteral("sessao-simulada-0001");
    QString _loginEmpresa = QStringLiteral("BRK01");
    QString _loginServidor = QStringLiteral("SIMULADOR");
};
