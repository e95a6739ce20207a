// zerna-job-service-sim as the demo starts it: its own CA in the state folder, trusted through
// the same call the app makes for ZERNA_EXTRA_CA_CERTS, and the real client on the other end.

#include "services/jobservice/soap_exceptions.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/workstation/extra_ca_certificates.h"
#include "support/await_task.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kDados = QStringLiteral(ZERNA_SOURCE_DIR "/tools/job_service_sim/demo-data");

QString enderecoAleatorio()
{
    auto *r = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3").arg(r->bounded(1, 255)).arg(r->bounded(0, 256)).arg(r->bounded(1, 255));
}

// The program running until the object goes; started() waits for its "a servir" line.
class Simulador {
public:
    explicit Simulador(QStringList argumentos,
                       const QProcessEnvironment &ambiente = QProcessEnvironment::systemEnvironment())
    {
        _processo.setProgram(QStringLiteral(ZERNA_SIM_PROGRAM));
        _processo.setArguments(argumentos);
        _processo.setProcessEnvironment(ambiente);
    }
    ~Simulador()
    {
        if (_processo.state() != QProcess::NotRunning) {
            _processo.terminate();
            _processo.waitForFinished(5000);
        }
    }
    bool started()
    {
        _processo.start();
        while (!_saida.contains("a servir")) {
            if (!_processo.waitForReadyRead(20000)) {
                return false;
            }
            _saida += _processo.readAllStandardOutput();
        }
        return true;
    }
    QByteArray maisSaida()
    {
        _saida += _processo.readAllStandardOutput();
        return _saida;
    }
    // Exit code and stderr of a run that must end by itself.
    std::pair<int, QString> terminou()
    {
        _processo.start();
        if (!_processo.waitForFinished(20000)) {
            return {-1, QStringLiteral("still running")};
        }
        return {_processo.exitCode(), QString::fromUtf8(_processo.readAllStandardError())};
    }

private:
    QProcess _processo;
    QByteArray _saida;
};

SoapMobClient clienteDe(const QString &endereco, const QString &sessao = {})
{
    AppConfig::Values v;
    v.servidorSoap = QStringLiteral("https://%1/service.asmx").arg(endereco);
    v.sessao = sessao;
    return SoapMobClient(AppConfig(v), 10s);
}

enum class Caso {
    PastaAlheia,
    PastaAberta,
    PastaLigacao,
    ServerCnfLigado,
    RegistosLigado,
    ChaveAberta,
    ChaveAlheia,
    ChaveLigada,
    RegistosFifo
};

// What a data folder names, or is, that the simulator must refuse.
enum class Dados {
    CaminhoAbsoluto,
    PontoPonto,
    PontoPontoAMeio,
    LigacaoParaFora,
    PastaLigadaParaFora,
    ProcessosLigado,
    FifoR01,
    FifoProcessos,
    PastaLigacao,
    PastaAberta,
    SubpastaAberta,
    PastaAlheia
};

void escreverFicheiro(const QString &caminho, const QByteArray &conteudo)
{
    QFile f(caminho);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(caminho));
    QCOMPARE(f.write(conteudo), conteudo.size());
}

// An environment whose openssl, in `pasta`, runs the shell command `antes` the first time it is
// called, then the real openssl: a change made while the simulator makes its certificates,
// after it checked its state folder.
QProcessEnvironment opensslQueAntes(const QString &pasta, const QString &antes)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    const QString stub = pasta + QStringLiteral("/openssl");
    QFile f(stub);
    if (real.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    f.write(QStringLiteral("#!/bin/sh\n"
                           "if [ ! -e '%1/feito' ]; then touch '%1/feito'; %2; fi\n"
                           "exec '%3' \"$@\"\n")
                .arg(pasta, antes, real)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("PATH"), pasta + QLatin1Char(':') + ambiente.value(QStringLiteral("PATH")));
    return ambiente;
}

} // namespace

class TstJobServiceSimProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(_estado.isValid()); }

    void servesTheRealClientAndKeepsTheSendLogAcrossRestarts()
    {
        const QString endereco = enderecoAleatorio();
        const QStringList argumentos{QStringLiteral("--address"),    endereco,
                                     QStringLiteral("--state"),      _estado.path(),
                                     QStringLiteral("--user"),       QStringLiteral("op@demo"),
                                     QStringLiteral("--password"),   QStringLiteral("segredo"),
                                     QStringLiteral("--fail-first"), QStringLiteral("WAITING:1")};
        qint64 processoId = 0;
        {
            Simulador sim(argumentos);
            QVERIFY2(sim.started(), sim.maisSaida().constData());
            const ExtraCaOutcome ca = addExtraCaCertificates(_estado.filePath(QStringLiteral("ca.pem")));
            QVERIFY2(ca.problem.isEmpty(), qPrintable(ca.problem));

            QCOMPARE(raisedMessage<SoapMobException>(
                         clienteDe(endereco).autenticar(QStringLiteral("op@demo"), QStringLiteral("errada"))),
                     QStringLiteral("Utilizador ou palavra-passe inválidos."));
            const LoginResult login =
                awaitTask(clienteDe(endereco).autenticar(QStringLiteral("op@demo"), QStringLiteral("segredo")));
            const SoapMobClient cliente = clienteDe(endereco, login.sessao());

            // --fail-first WAITING:1: the first list fails, the next one comes.
            QVERIFY(!raisedMessage<SoapMobException>(cliente.buscarWaiting(1)).startsWith(QLatin1Char('<')));
            const QList<ProcessoCorte> lista = awaitTask(cliente.buscarWaiting(1));
            QVERIFY(lista.size() >= 5);
            processoId = lista.constFirst().processoId();
            QVERIFY(awaitTask(cliente.buscarR01(1, processoId)).has_value());

            QVERIFY(awaitTask(
                terminou(cliente.registrarLog(1, QStringLiteral("R01 enviado."), QStringLiteral("/dev/ttyZT0"),
                                              processoId, QStringLiteral("SUCESSO")))));
            const QByteArray saida = sim.maisSaida();
            QVERIFY2(saida.contains("Glass.Set REGISTER_LOG Mesa=1 ProcessoId=" + QByteArray::number(processoId)
                                    + " Resultado=SUCESSO -> 200"),
                     saida.constData());
            QVERIFY2(saida.contains("Glass.Get WAITING Mesa=1 -> 500"), saida.constData());
        }
        // A new start on the same state folder: same CA, the entry is still there.
        Simulador sim(argumentos.mid(0, 8));
        QVERIFY2(sim.started(), sim.maisSaida().constData());
        QVERIFY(sim.maisSaida().contains("(1 já registados)"));
        const LoginResult login =
            awaitTask(clienteDe(endereco).autenticar(QStringLiteral("op@demo"), QStringLiteral("segredo")));
        const QList<ProcessoLog> log = awaitTask(clienteDe(endereco, login.sessao()).buscarLog(1, processoId));
        QVERIFY(std::any_of(log.begin(), log.end(), [](const ProcessoLog &e) {
            return e.resultado() == QLatin1String("SUCESSO") && e.porta() == QLatin1String("/dev/ttyZT0");
        }));
    }

    void refusesToStartWithOneClearLine_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("erro");

        QTest::newRow("missing data folder")
            << QStringList{QStringLiteral("--data"), QStringLiteral("/nonexistent/dados")}
            << "a pasta de dados /nonexistent/dados não existe";
        QTest::newRow("data without processos.json")
            << QStringList{QStringLiteral("--data"), QStringLiteral(ZERNA_SOURCE_DIR "/tools")}
            << "Não foi possível abrir " ZERNA_SOURCE_DIR "/tools/processos.json.";
        QTest::newRow("not loopback") << QStringList{QStringLiteral("--address"), QStringLiteral("10.0.0.1")}
                                      << "--address 10.0.0.1 não é um endereço de loopback";
        QTest::newRow("bad fail-first") << QStringList{QStringLiteral("--fail-first"), QStringLiteral("WAITING")}
                                        << "--fail-first WAITING: esperado QUERY:N";
        QTest::newRow("bad delay") << QStringList{QStringLiteral("--delay"), QStringLiteral("depressa")}
                                   << "--delay depressa: esperado MS ou QUERY:MS";
    }

    void refusesToStartWithOneClearLine()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, erro);
        QTemporaryDir estado;
        Simulador sim(
            QStringList{QStringLiteral("--state"), estado.path(), QStringLiteral("--address"), enderecoAleatorio()}
            + argumentos);
        const auto [codigo, stderrTexto] = sim.terminou();
        QCOMPARE(codigo, 1);
        QCOMPARE(stderrTexto, QStringLiteral("zerna-job-service-sim: ") + erro + QLatin1Char('\n'));
    }

    // Run as root, the simulator writes only into a folder that is its user's alone, never
    // through a link, and reuses no key it cannot trust.
    void unsafeStateIsRefused_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("erro"); // the refusal line, {} standing for the state folder

        QTest::newRow("folder of another user")
            << int(Caso::PastaAlheia)
            << "a pasta de estado {} pertence a outro utilizador (uid 65534); use uma pasta sua";
        QTest::newRow("folder writable by others")
            << int(Caso::PastaAberta)
            << "a pasta de estado {} pode ser escrita por outros utilizadores (modo 0777); use uma pasta privada "
               "(chmod 700)";
        QTest::newRow("folder is a link") << int(Caso::PastaLigacao)
                                          << "a pasta de estado {} não é uma pasta (ou é uma ligação simbólica); use "
                                             "uma pasta própria";
        QTest::newRow("linked server.cnf")
            << int(Caso::ServerCnfLigado)
            << "{}/server.cnf é uma ligação simbólica; o simulador não escreve nem lê através dela";
        QTest::newRow("linked registos.jsonl")
            << int(Caso::RegistosLigado)
            << "{}/registos.jsonl é uma ligação simbólica; o simulador não escreve nem lê através dela";
        QTest::newRow("planted CA key readable by others")
            << int(Caso::ChaveAberta)
            << "{}/ca.key não é só do utilizador do simulador (uid 0, modo 0644); não é reutilizado: apague-o ou use "
               "outra pasta de estado";
        QTest::newRow("planted CA key of another user")
            << int(Caso::ChaveAlheia)
            << "{}/ca.key não é só do utilizador do simulador (uid 65534, modo 0600); não é reutilizado: apague-o ou "
               "use outra pasta de estado";
        QTest::newRow("linked CA key") << int(Caso::ChaveLigada)
                                       << "{}/ca.key é uma ligação simbólica; o simulador não escreve nem lê através "
                                          "dela";
        QTest::newRow("registos.jsonl is a FIFO")
            << int(Caso::RegistosFifo) << "{}/registos.jsonl não é um ficheiro normal";
    }
    void unsafeStateIsRefused()
    {
        QFETCH(int, caso);
        QFETCH(QString, erro);
        if (::geteuid() != 0) {
            QSKIP("needs root (chown to another user)");
        }
        QTemporaryDir base;
        const QString estado = base.filePath(QStringLiteral("estado"));
        const QString fora = base.filePath(QStringLiteral("fora"));
        QVERIFY(QDir().mkpath(fora));
        QVERIFY(QDir().mkpath(estado));
        const QByteArray e = QFile::encodeName(estado);
        const QByteArray chavePlantada = "-----BEGIN PRIVATE KEY-----\nplantada\n-----END PRIVATE KEY-----\n";
        const auto plantar = [&](int modo, uid_t dono) {
            for (const char *nome : {"ca.key", "ca.pem"}) {
                QFile f(estado + QLatin1Char('/') + QLatin1String(nome));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(chavePlantada);
            }
            QCOMPARE(::chmod(QFile::encodeName(estado + QStringLiteral("/ca.key")).constData(), mode_t(modo)), 0);
            QCOMPARE(::chown(QFile::encodeName(estado + QStringLiteral("/ca.key")).constData(), dono, 0), 0);
        };
        switch (Caso(caso)) {
        case Caso::PastaAlheia:
            QCOMPARE(::chown(e.constData(), 65534, 65534), 0);
            break;
        case Caso::PastaAberta:
            QCOMPARE(::chmod(e.constData(), 0777), 0);
            break;
        case Caso::PastaLigacao:
            QVERIFY(QDir(estado).removeRecursively());
            QVERIFY(QFile::link(fora, estado));
            break;
        case Caso::ServerCnfLigado:
            QVERIFY(QFile::link(fora + QStringLiteral("/alvo"), estado + QStringLiteral("/server.cnf")));
            break;
        case Caso::RegistosLigado:
            QVERIFY(QFile::link(fora + QStringLiteral("/alvo"), estado + QStringLiteral("/registos.jsonl")));
            break;
        case Caso::ChaveAberta:
            plantar(0644, 0);
            break;
        case Caso::ChaveAlheia:
            plantar(0600, 65534);
            break;
        case Caso::ChaveLigada:
            QVERIFY(QFile::link(fora + QStringLiteral("/alvo"), estado + QStringLiteral("/ca.key")));
            QVERIFY(QFile::link(fora + QStringLiteral("/alvo.pem"), estado + QStringLiteral("/ca.pem")));
            break;
        case Caso::RegistosFifo:
            QCOMPARE(::mkfifo(QFile::encodeName(estado + QStringLiteral("/registos.jsonl")).constData(), 0600), 0);
            break;
        }
        const QStringList antes = QDir(estado).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        Simulador sim({QStringLiteral("--state"), estado, QStringLiteral("--address"), enderecoAleatorio()});
        const auto [codigo, stderrTexto] = sim.terminou();
        QCOMPARE(codigo, 1);
        QCOMPARE(stderrTexto, QStringLiteral("zerna-job-service-sim: ")
                                  + QString(erro).replace(QStringLiteral("{}"), estado) + QLatin1Char('\n'));
        // Nothing written, inside or out, and a planted key left as it was.
        QCOMPARE(QDir(fora).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
        QCOMPARE(QDir(estado).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), antes);
        if (Caso(caso) == Caso::ChaveAberta || Caso(caso) == Caso::ChaveAlheia) {
            QFile chave(estado + QStringLiteral("/ca.key"));
            QVERIFY(chave.open(QIODevice::ReadOnly));
            QCOMPARE(chave.readAll(), chavePlantada);
        }
    }

    // Run as root, the simulator serves only files inside its data folder, read from folders no
    // other user can change; a FIFO is refused, not waited on. {d} stands for the data folder,
    // {f} for a folder outside it.
    void dataOutsideItsFolderIsRefused_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("erro");

        QTest::newRow("absolute path to an outside file")
            << int(Dados::CaminhoAbsoluto)
            << "processos.json nomeia {f}/segredo, fora da pasta de dados {d} (caminho absoluto)";
        QTest::newRow("..") << int(Dados::PontoPonto)
                            << "processos.json nomeia ../fora/segredo, fora da pasta de dados {d} (..)";
        QTest::newRow(".. inside the path")
            << int(Dados::PontoPontoAMeio)
            << "processos.json nomeia r01/../../fora/segredo, fora da pasta de dados {d} (..)";
        QTest::newRow("file linked out")
            << int(Dados::LigacaoParaFora)
            << "{d}/r01/p1.R01 é uma ligação simbólica; o simulador só serve ficheiros dentro da pasta de dados, "
               "sem ligações";
        QTest::newRow("folder linked out")
            << int(Dados::PastaLigadaParaFora)
            << "{d}/r01 é uma ligação simbólica; o simulador só serve ficheiros dentro da pasta de dados, sem "
               "ligações";
        QTest::newRow("processos.json linked out")
            << int(Dados::ProcessosLigado)
            << "{d}/processos.json é uma ligação simbólica; o simulador só serve ficheiros dentro da pasta de "
               "dados, sem ligações";
        QTest::newRow("R01 file is a FIFO") << int(Dados::FifoR01) << "{d}/r01/p1.R01 não é um ficheiro normal";
        QTest::newRow("processos.json is a FIFO")
            << int(Dados::FifoProcessos) << "{d}/processos.json não é um ficheiro normal";
        QTest::newRow("data folder is a link")
            << int(Dados::PastaLigacao) << "a pasta de dados {d} é uma ligação simbólica; indique a pasta em si";
        QTest::newRow("data folder writable by others")
            << int(Dados::PastaAberta)
            << "a pasta de dados {d} pode ser escrita por outros utilizadores (modo 0777); use uma pasta que só o "
               "seu dono altera (chmod 755)";
        QTest::newRow("subfolder writable by others")
            << int(Dados::SubpastaAberta)
            << "a pasta de dados {d}/r01 pode ser escrita por outros utilizadores (modo 0777); use uma pasta que "
               "só o seu dono altera (chmod 755)";
        QTest::newRow("data folder of another user")
            << int(Dados::PastaAlheia)
            << "a pasta de dados {d} pertence a outro utilizador (uid 65534); use uma pasta sua";
    }
    void dataOutsideItsFolderIsRefused()
    {
        QFETCH(int, caso);
        QFETCH(QString, erro);
        if (Dados(caso) == Dados::PastaAlheia && ::geteuid() != 0) {
            QSKIP("needs root (chown to another user)");
        }
        QTemporaryDir base;
        const QString dados = base.filePath(QStringLiteral("dados"));
        const QString fora = base.filePath(QStringLiteral("fora"));
        for (const QString &pasta : {dados, dados + QStringLiteral("/r01"), fora}) {
            QVERIFY(QDir().mkpath(pasta));
            QCOMPARE(::chmod(QFile::encodeName(pasta).constData(), 0755), 0);
        }
        escreverFicheiro(fora + QStringLiteral("/segredo"), "segredo de root\n");
        const auto nomear = [&](const QString &ficheiro) {
            escreverFicheiro(
                dados + QStringLiteral("/processos.json"),
                QStringLiteral(R"({"processos": [{"linha": {"ProcessoId": "1"}, "r01": {"ficheiro": "%1"}}]})")
                    .arg(ficheiro)
                    .toUtf8());
        };
        nomear(QStringLiteral("r01/p1.R01"));
        escreverFicheiro(dados + QStringLiteral("/r01/p1.R01"), "R01\n");
        const QByteArray d = QFile::encodeName(dados);
        switch (Dados(caso)) {
        case Dados::CaminhoAbsoluto:
            nomear(fora + QStringLiteral("/segredo"));
            break;
        case Dados::PontoPonto:
            nomear(QStringLiteral("../fora/segredo"));
            break;
        case Dados::PontoPontoAMeio:
            nomear(QStringLiteral("r01/../../fora/segredo"));
            break;
        case Dados::LigacaoParaFora:
            QVERIFY(QFile::remove(dados + QStringLiteral("/r01/p1.R01")));
            QVERIFY(QFile::link(fora + QStringLiteral("/segredo"), dados + QStringLiteral("/r01/p1.R01")));
            break;
        case Dados::PastaLigadaParaFora:
            QVERIFY(QDir(dados + QStringLiteral("/r01")).removeRecursively());
            QVERIFY(QFile::link(fora, dados + QStringLiteral("/r01")));
            nomear(QStringLiteral("r01/segredo"));
            break;
        case Dados::ProcessosLigado:
            QVERIFY(QFile::rename(dados + QStringLiteral("/processos.json"), fora + QStringLiteral("/p.json")));
            QVERIFY(QFile::link(fora + QStringLiteral("/p.json"), dados + QStringLiteral("/processos.json")));
            break;
        case Dados::FifoR01:
            QVERIFY(QFile::remove(dados + QStringLiteral("/r01/p1.R01")));
            QCOMPARE(::mkfifo(QFile::encodeName(dados + QStringLiteral("/r01/p1.R01")).constData(), 0644), 0);
            break;
        case Dados::FifoProcessos:
            QVERIFY(QFile::remove(dados + QStringLiteral("/processos.json")));
            QCOMPARE(::mkfifo(QFile::encodeName(dados + QStringLiteral("/processos.json")).constData(), 0644), 0);
            break;
        case Dados::PastaLigacao:
            QVERIFY(QFile::rename(dados, base.filePath(QStringLiteral("verdadeira"))));
            QVERIFY(QFile::link(base.filePath(QStringLiteral("verdadeira")), dados));
            break;
        case Dados::PastaAberta:
            QCOMPARE(::chmod(d.constData(), 0777), 0);
            break;
        case Dados::SubpastaAberta:
            QCOMPARE(::chmod(QFile::encodeName(dados + QStringLiteral("/r01")).constData(), 0777), 0);
            break;
        case Dados::PastaAlheia:
            QCOMPARE(::chown(d.constData(), 65534, 65534), 0);
            break;
        }

        QTemporaryDir estado;
        Simulador sim({QStringLiteral("--data"), dados, QStringLiteral("--state"), estado.path(),
                       QStringLiteral("--address"), enderecoAleatorio()});
        const auto [codigo, stderrTexto] = sim.terminou();
        QCOMPARE(codigo, 1);
        QCOMPARE(stderrTexto,
                 QStringLiteral("zerna-job-service-sim: ")
                     + QString(erro).replace(QStringLiteral("{d}"), dados).replace(QStringLiteral("{f}"), fora)
                     + QLatin1Char('\n'));
    }

    // A user who owns the state folder's parent swaps the folder for a link to a folder of their
    // choice while the certificates are being made (openssl, here a stand-in that makes the swap
    // and runs the real one). Everything still lands in the folder that was checked, nothing
    // outside, and sends registered later go there too.
    void stateFolderSwappedForALinkWritesNothingOutside()
    {
        QTemporaryDir base;
        const QString estado = base.filePath(QStringLiteral("estado"));
        const QString verificada = base.filePath(QStringLiteral("estado-verificado"));
        const QString fora = base.filePath(QStringLiteral("fora"));
        const QString stubs = base.filePath(QStringLiteral("bin"));
        for (const QString &pasta : {estado, fora, stubs}) {
            QVERIFY(QDir().mkpath(pasta));
        }
        QCOMPARE(::chmod(QFile::encodeName(estado).constData(), 0700), 0);
        const QProcessEnvironment ambiente =
            opensslQueAntes(stubs, QStringLiteral("mv '%1' '%2' && ln -s '%3' '%1'").arg(estado, verificada, fora));
        QVERIFY(!ambiente.isEmpty());

        const QString endereco = enderecoAleatorio();
        Simulador sim({QStringLiteral("--address"), endereco, QStringLiteral("--state"), estado,
                       QStringLiteral("--user"), QStringLiteral("op@demo"), QStringLiteral("--password"),
                       QStringLiteral("segredo")},
                      ambiente);
        QVERIFY2(sim.started(), sim.maisSaida().constData());
        QVERIFY(QFileInfo(estado).isSymLink());
        const ExtraCaOutcome ca = addExtraCaCertificates(verificada + QStringLiteral("/ca.pem"));
        QVERIFY2(ca.problem.isEmpty(), qPrintable(ca.problem));
        const LoginResult login =
            awaitTask(clienteDe(endereco).autenticar(QStringLiteral("op@demo"), QStringLiteral("segredo")));
        const SoapMobClient cliente = clienteDe(endereco, login.sessao());
        const qint64 processoId = awaitTask(cliente.buscarWaiting(1)).constFirst().processoId();
        QVERIFY(awaitTask(terminou(cliente.registrarLog(
            1, QStringLiteral("R01 enviado."), QStringLiteral("/dev/ttyZT0"), processoId, QStringLiteral("SUCESSO")))));

        QCOMPARE(QDir(fora).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
        QCOMPARE(QDir(verificada)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{QStringLiteral("ca.key"), QStringLiteral("ca.pem"), QStringLiteral("registos.jsonl"),
                              QStringLiteral("server.key"), QStringLiteral("server.pem")}));
        QFile registos(verificada + QStringLiteral("/registos.jsonl"));
        QVERIFY(registos.open(QIODevice::ReadOnly));
        QCOMPARE(registos.readAll().count('\n'), 1);
    }

    // A FIFO put where the send log goes after the checks is refused in one line, not waited on.
    void fifoPutInTheStateFolderAfterTheChecksIsRefused()
    {
        QTemporaryDir base;
        const QString estado = base.filePath(QStringLiteral("estado"));
        const QString stubs = base.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(estado));
        QVERIFY(QDir().mkpath(stubs));
        QCOMPARE(::chmod(QFile::encodeName(estado).constData(), 0700), 0);
        const QProcessEnvironment ambiente =
            opensslQueAntes(stubs, QStringLiteral("mkfifo -m 600 '%1/registos.jsonl'").arg(estado));
        QVERIFY(!ambiente.isEmpty());

        Simulador sim({QStringLiteral("--state"), estado, QStringLiteral("--address"), enderecoAleatorio()}, ambiente);
        const auto [codigo, stderrTexto] = sim.terminou();
        QCOMPARE(codigo, 1);
        QCOMPARE(stderrTexto,
                 QStringLiteral("zerna-job-service-sim: %1/registos.jsonl não é um ficheiro normal\n").arg(estado));
    }

    void portAlreadyTakenIsOneClearLine()
    {
        const QString endereco = enderecoAleatorio();
        QTemporaryDir estado1, estado2;
        Simulador primeiro({QStringLiteral("--address"), endereco, QStringLiteral("--state"), estado1.path()});
        QVERIFY(primeiro.started());
        Simulador segundo({QStringLiteral("--address"), endereco, QStringLiteral("--state"), estado2.path()});
        const auto [codigo, stderrTexto] = segundo.terminou();
        QCOMPARE(codigo, 1);
        QVERIFY2(stderrTexto.startsWith(
                     QStringLiteral("zerna-job-service-sim: não foi possível escutar em %1:443: ").arg(endereco))
                     && stderrTexto.count(QLatin1Char('\n')) == 1,
                 qPrintable(stderrTexto));
    }

private:
    QTemporaryDir _estado;
};

QTEST_GUILESS_MAIN(TstJobServiceSimProgram)
#include "tst_job_service_sim_program.moc"
