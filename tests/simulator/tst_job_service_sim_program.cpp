// zerna-job-service-sim as the demo starts it: its own CA in the state folder, trusted through
// the same call the app makes for ZERNA_EXTRA_CA_CERTS, and the real client on the other end.

#include "services/jobservice/soap_exceptions.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/workstation/extra_ca_certificates.h"
#include "support/await_task.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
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
    explicit Simulador(QStringList argumentos)
    {
        _processo.setProgram(QStringLiteral(ZERNA_SIM_PROGRAM));
        _processo.setArguments(argumentos);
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
    ChaveLigada
};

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
