// zerna-job-service-sim as the demo starts it: its own CA in the state folder, trusted through
// the same call the app makes for ZERNA_EXTRA_CA_CERTS, and the real client on the other end.

#include "services/extra_ca_certificates.h"
#include "services/soap_exceptions.h"
#include "services/soap_mob_client.h"
#include "support/await_task.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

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
        processo_.setProgram(QStringLiteral(ZERNA_SIM_PROGRAM));
        processo_.setArguments(argumentos);
    }
    ~Simulador()
    {
        if (processo_.state() != QProcess::NotRunning) {
            processo_.terminate();
            processo_.waitForFinished(5000);
        }
    }
    bool started()
    {
        processo_.start();
        while (!saida_.contains("a servir")) {
            if (!processo_.waitForReadyRead(20000))
                return false;
            saida_ += processo_.readAllStandardOutput();
        }
        return true;
    }
    QByteArray maisSaida()
    {
        saida_ += processo_.readAllStandardOutput();
        return saida_;
    }
    // Exit code and stderr of a run that must end by itself.
    std::pair<int, QString> terminou()
    {
        processo_.start();
        if (!processo_.waitForFinished(20000))
            return {-1, QStringLiteral("still running")};
        return {processo_.exitCode(), QString::fromUtf8(processo_.readAllStandardError())};
    }

private:
    QProcess processo_;
    QByteArray saida_;
};

SoapMobClient clienteDe(const QString &endereco, const QString &sessao = {})
{
    AppConfig::Values v;
    v.servidorSoap = QStringLiteral("https://%1/service.asmx").arg(endereco);
    v.sessao = sessao;
    return SoapMobClient(AppConfig(v), 10s);
}

} // namespace

class TstJobServiceSimProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(estado_.isValid()); }

    void servesTheRealClientAndKeepsTheSendLogAcrossRestarts()
    {
        const QString endereco = enderecoAleatorio();
        const QStringList argumentos{QStringLiteral("--address"),    endereco,
                                     QStringLiteral("--state"),      estado_.path(),
                                     QStringLiteral("--user"),       QStringLiteral("op@demo"),
                                     QStringLiteral("--password"),   QStringLiteral("segredo"),
                                     QStringLiteral("--fail-first"), QStringLiteral("WAITING:1")};
        qint64 processoId = 0;
        {
            Simulador sim(argumentos);
            QVERIFY2(sim.started(), sim.maisSaida().constData());
            const ExtraCaOutcome ca = addExtraCaCertificates(estado_.filePath(QStringLiteral("ca.pem")));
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
    QTemporaryDir estado_;
};

QTEST_GUILESS_MAIN(TstJobServiceSimProgram)
#include "tst_job_service_sim_program.moc"
