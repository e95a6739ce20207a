// The program killed (SIGKILL) at random moments while it sends and registers, fifty times over:
// after every restart the journal opens, and in the end every send is registered exactly once, in
// the order of the sends.
#include "services/journal/send_journal.h"
#include "support/service_fixture.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Probe processes run one after another on a single journal folder against a simulated service
// inside this process. Each round waits for the probe's first output, lets it run a short random
// time and kills it; a last run in another mode is left to finish by itself. The journal file is
// then read directly and compared with the log of registrations the simulator kept, matching the
// two by the R01 name written in each observation.
class TestJournalKill : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _amb;

private slots:
    void initTestCase()
    {
        QVERIFY2(_amb.start(), qPrintable(_amb.errorString()));
        QVERIFY(_amb.serveSimulator(QStringLiteral("sessao-simulada-0001")));
    }

    void killedAtAnyMoment()
    {
        QTemporaryDir pasta;
        const QString ca = pasta.filePath(QStringLiteral("ca.pem"));
        {
            QFile f(ca);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(HttpsJobService::caCertificate().toPem());
        }
        const QString journalDir = pasta.filePath(QStringLiteral("dados"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZERNA_EXTRA_CA_CERTS"), ca);
        // Starts the probe and hands its ownership to the caller. Standard output stays apart from
        // standard error, so readyRead on it comes from the probe's own signal and errors are left
        // for the failure message.
        const auto correr = [&](const QString &modo) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->setReadChannel(QProcess::StandardOutput);
            p->start(QStringLiteral(JOURNAL_KILL_PROBE), {journalDir, _amb.address(), modo});
            return p;
        };
        constexpr int rondas = 50;
        for (int i = 0; i < rondas; ++i) {
            std::unique_ptr<QProcess> p = correr(QStringLiteral("enviar"));
            QSignalSpy aberto(p.get(), &QProcess::readyReadStandardOutput);
            // The journal is open (and whatever the last run left completed): kill it at any moment
            // from its first send on. The service answers meanwhile.
            QVERIFY2(aberto.wait(20000),
                     qPrintable(
                         QStringLiteral("ronda %1: %2").arg(i).arg(QString::fromLocal8Bit(p->readAllStandardError()))));
            // The upper bound is excluded, so the wait is 1 to 249 ms.
            QTest::qWait(int(QRandomGenerator::global()->bounded(1, 250)));
            // A probe that had ended by itself would leave nothing to kill, and the round would
            // prove nothing.
            QVERIFY2(p->state() == QProcess::Running,
                     qPrintable(QStringLiteral("ronda %1: terminou com %2").arg(i).arg(p->exitCode())));
            p->kill();
            // The next round opens the same journal, which refuses a second user, so this process
            // must be gone first.
            QVERIFY(p->waitForFinished());
        }
        std::unique_ptr<QProcess> dreno = correr(QStringLiteral("drenar"));
        QSignalSpy fim(dreno.get(), &QProcess::finished);
        QVERIFY(fim.wait(60000));
        QCOMPARE(dreno->exitCode(), 0);

        // Every send of the journal is on the service exactly once, in the order of the sends.
        QHash<QString, qint64> idDe;
        {
            // The inner block destroys the query and the connection object before removeDatabase,
            // which needs the connection to be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fim"));
            db.setDatabaseName(QDir(journalDir).filePath(SendJournal::nomeFicheiro()));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT id, r01_nome, registo FROM envios")));
            while (q.next()) {
                QCOMPARE(q.value(2).toString(), QStringLiteral("registado"));
                idDe.insert(q.value(1).toString(), q.value(0).toLongLong());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fim"));
        // A kill may come before a round's first send, so one row per round is not required; 25
        // rows for 50 rounds keep the checks below from passing on a nearly empty journal.
        QVERIFY2(idDe.size() >= rondas / 2, qPrintable(QString::number(idDe.size())));
        const QRegularExpression arquivo(QStringLiteral("Arquivo=([^;]+);"));
        QHash<QString, int> vezes;
        qint64 anterior = 0;
        int interrompidos = 0;
        for (const JobServiceSimulator::RegistoLog &r : _amb.simulator.registos()) {
            const QString nome = arquivo.match(r.observacao).captured(1);
            QVERIFY2(idDe.contains(nome), qPrintable(r.observacao));
            // Strictly greater: ids 1, 2, 2 fail at the third entry, as do 1, 3, 2.
            QVERIFY2(idDe.value(nome) > anterior, qPrintable(r.observacao));
            anterior = idDe.value(nome);
            ++vezes[nome];
            interrompidos += r.observacao.contains(SendJournal::erroInterrompido()) ? 1 : 0;
        }
        // Each logged name was found in the journal above, so equal sizes mean that no send is
        // missing from the service.
        QCOMPARE(vezes.size(), idDe.size());
        for (auto it = vezes.cbegin(); it != vezes.cend(); ++it) {
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        }
        qInfo("%lld envios, %d interrompidos a meio do envio", qint64(idDe.size()), interrompidos);
    }
};

QTEST_GUILESS_MAIN(TestJournalKill)
#include "tst_journal_kill.moc"
