// Faults of the journal itself during real sends through EnvioMesa: a full disk (a small tmpfs)
// and another program holding the file under BEGIN EXCLUSIVE, at each step of a send. After the
// fault clears and the program starts again, every send is registered exactly once, with the
// outcome it really had. Also: the send's row is on disk before its first byte reaches table 1.
#include "l10n/app_localizations_pt.h"
#include "screens/home/envio_mesa.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "support/serial/null_modem.h"
#include "support/service_fixture.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/mount.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kSessao = QStringLiteral("sessao-simulada-0001");
constexpr qint64 kProcesso = 1001;

// Where in a send the fault strikes: before it starts, at the journal's first change signal, at
// its second, or when the registration request reaches the service.
enum class Passo { Linha, Resultado, Tentativa, Registado };
// The disk filled to the last block, or the file locked by another process.
enum class Falha { DiscoCheio, Trinco };

// One value of the journal's file, read through a connection of its own.
QVariant valor(const QString &ficheiro, const QString &sql)
{
    // A Qt database connection may be used only in the thread that created it, and this function
    // is also called from a reader thread, so each thread gets its own connection name.
    const QString nome = QStringLiteral("leitura-") + QString::number(quintptr(QThread::currentThreadId()));
    // Stays invalid if the file does not open or the query gives no row.
    QVariant v;
    {
        // The inner block destroys the query and the connection object before removeDatabase(),
        // which must not run while either is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(ficheiro);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) {
                v = q.value(0);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return v;
}

} // namespace

// The fault table plays two lives of the program over one folder: a send during which the journal
// fails, then a restart that must settle what was left. The simulator keeps the registrations of
// both lives, and the counters add up the outcomes over the table's rows.
class TestJournalFaults : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _amb;
    std::function<void()> _aoRegistar; // runs when a REGISTER_LOG arrives, before it is answered
    // Sends made, registered once, registered more than once, never registered: over the table.
    int _envios = 0, _umaVez = 0, _duplicados = 0, _perdidos = 0;

    AppConfig sessao(const QString &portaCom = QString()) const
    {
        AppConfig::Values v;
        v.servidorSoap = _amb.service.url().toString();
        v.sessao = kSessao;
        v.empresa = QStringLiteral("BRK01");
        v.utilizador = QStringLiteral("operador@brakon.pt");
        v.portaCom = portaCom;
        v.impressoraMesa2 = QString(); // table 2 fails at once; its failure is still registered
        return AppConfig(v);
    }

    // Builds a send of process 1001 without starting it. The outbox stays owned by the caller and
    // must outlive the run.
    std::unique_ptr<EnvioMesa> envio(int mesa, SendOutbox *outbox, const QString &r01, const AppConfig &config)
    {
        return std::make_unique<EnvioMesa>(EnvioMesa::Parametros{
            .processo = ProcessoCorte(ProcessoCorte::Values{.processoId = kProcesso, .mesaId = mesa}),
            .detalhe = ProcessoDetalhe(ProcessoDetalhe::Values{
                .processoId = kProcesso, .r01Conteudo = r01, .r01Nome = QStringLiteral("P1001.R01")}),
            .mesa = mesa,
            .config = config,
            .textos = std::make_shared<AppLocalizationsPt>(),
            .clientTimeout = 5s,
            .limiteEnvio = 5s,
            .limiteRegisto = 5s,
            .outbox = outbox});
    }

    // The short round period lets an outbox pick up pending rows within a test without being
    // asked. The session is set here because registering needs the service address and credentials
    // it carries.
    static std::unique_ptr<SendOutbox> outboxDe(SendJournal *journal, const AppConfig &config)
    {
        auto outbox = std::make_unique<SendOutbox>(
            journal, SendOutbox::Options{
                         .clientTimeout = 3s, .registrationTimeout = 3s, .retryInterval = 0ms, .roundPeriod = 100ms});
        outbox->setSessao(config);
        return outbox;
    }

private slots:
    void initTestCase() { QVERIFY2(_amb.start(0), qPrintable(_amb.errorString())); }

    void init()
    {
        // Each row counts all the simulator's registrations for the process, so it must start from
        // a newly loaded one.
        QVERIFY(_amb.loadSimulator(kSessao));
        _aoRegistar = nullptr;
        _amb.service.setHandler([this](const RecordedRequest &r) {
            if (r.body.contains("REGISTER_LOG") && _aoRegistar) {
                // Emptied before it is called, so the fault strikes once and later registrations
                // pass untouched. It runs before the simulator answers: the service then records
                // the send while the journal can no longer note that it did.
                std::exchange(_aoRegistar, nullptr)();
            }
            const JobServiceSimulator::Reply s = _amb.simulator.responder(r.body);
            return ScriptedReply::raw(s.status, s.contentType, s.body);
        });
    }

    // Rows that were skipped or failed before reaching their count are not in these totals.
    void cleanupTestCase()
    {
        qInfo("tabela de falhas: %d envios, %d registados uma vez, %d duplicados, %d perdidos", _envios, _umaVez,
              _duplicados, _perdidos);
    }

    void faultAtEachStepOfASend_data()
    {
        QTest::addColumn<Passo>("passo");
        QTest::addColumn<Falha>("falha");
        const QList<QPair<const char *, Passo>> passos{{"linha", Passo::Linha},
                                                       {"resultado", Passo::Resultado},
                                                       {"tentativa", Passo::Tentativa},
                                                       {"registado", Passo::Registado}};
        // Four steps with two faults each give eight rows.
        for (const auto &[nome, passo] : passos) {
            QTest::addRow("%s, disco cheio", nome) << passo << Falha::DiscoCheio;
            QTest::addRow("%s, trinco de outro programa", nome) << passo << Falha::Trinco;
        }
    }

    void faultAtEachStepOfASend()
    {
        QFETCH(Passo, passo);
        QFETCH(Falha, falha);
        QTemporaryDir raiz;
        const QString pasta = raiz.filePath(QStringLiteral("dados"));
        QVERIFY(QDir().mkpath(pasta));
        // The tmpfs limits the full disk to this one folder. Mounting needs privileges, hence the
        // skip.
        if (falha == Falha::DiscoCheio
            && ::mount("tmpfs", QFile::encodeName(pasta).constData(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
            QSKIP("needs a private mount namespace (run through its CTest wrapper)");
        }
        // Declared after the temporary folder, so it runs before that folder is removed, also when
        // a check returns early. The detach succeeds even if a file there is still open.
        const auto desmontar = qScopeGuard([&] {
            if (falha == Falha::DiscoCheio) {
                ::umount2(QFile::encodeName(pasta).constData(), MNT_DETACH);
            }
        });
        const QString ficheiro = QDir(pasta).filePath(SendJournal::nomeFicheiro());
        const QString enchimento = QDir(pasta).filePath(QStringLiteral("enchimento"));
        std::unique_ptr<QProcess> trinco;
        bool falhou = false;
        // Brings the fault about and returns only once it is in force, so the send's next journal
        // write meets it.
        const auto falhar = [&] {
            falhou = true;
            if (falha == Falha::DiscoCheio) {
                // An empty WAL: the next write must grow a file on a full disk.
                valor(ficheiro, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                QFile f(enchimento);
                if (f.open(QIODevice::WriteOnly)) {
                    // QFile buffers its writes, so the flush is what makes a full disk show. One
                    // MiB holds 256 blocks of 4096 bytes, less what the journal already occupies.
                    while (f.write(QByteArray(4096, 'x')) == 4096 && f.flush()) {
                    }
                }
                return;
            }
            trinco = std::make_unique<QProcess>();
            trinco->setReadChannel(QProcess::StandardOutput);
            // The arguments are folder, service and mode; the lock mode does not read the service,
            // hence the dash.
            trinco->start(QStringLiteral(JOURNAL_KILL_PROBE), {pasta, QStringLiteral("-"), QStringLiteral("trancar")});
            // The probe prints its line only after BEGIN EXCLUSIVE succeeded, so output here means
            // that the lock is held.
            if (!trinco->waitForReadyRead(10000)) {
                qWarning("lock holder did not start: %s", trinco->readAllStandardError().constData());
            }
        };
        // Serves both faults: removing a filler that does not exist does nothing, and without a
        // lock holder there is nothing to kill. Waiting for the process to end ensures its lock is
        // released before the journal is opened again.
        const auto sarar = [&] {
            QFile::remove(enchimento);
            if (trinco) {
                trinco->kill();
                trinco->waitForFinished();
                trinco.reset();
            }
        };

        const AppConfig config = sessao();
        const QString r01 = QStringLiteral("\x02R01 P1001 ") + QString(200, u'A') + QStringLiteral("\x03");
        // Copied out of the first life, whose send object is gone by the time the registrations
        // are compared.
        ResultadoEnvioMesa verdade;
        {
            auto journal = std::make_unique<SendJournal>(pasta);
            QVERIFY2(journal->abrir(), qPrintable(journal->motivo()));
            journal->setIntervaloRetomada(1h); // only the restart brings it back here
            auto outbox = outboxDe(journal.get(), config);
            // The outbox's opening round must be over first, so that the changes counted below
            // come from the send.
            QTRY_VERIFY(!outbox->emCurso());
            int alteracoes = 0;
            connect(journal.get(), &SendJournal::alterado, this, [&] {
                ++alteracoes;
                // Equality makes each fault strike once: for Tentativa the first change passes,
                // the second calls falhar(), and a third would do nothing.
                if ((passo == Passo::Resultado && alteracoes == 1) || (passo == Passo::Tentativa && alteracoes == 2)) {
                    falhar();
                }
            });
            if (passo == Passo::Linha) {
                falhar();
            }
            if (passo == Passo::Registado) {
                // The stored function refers to locals of this test; init() clears it before the
                // next row in case it was not used.
                _aoRegistar = falhar;
            }
            std::unique_ptr<EnvioMesa> e = envio(2, outbox.get(), r01, config);
            QCoro::waitFor(e->run());
            // Without this, a row whose step was never reached would pass as an ordinary send.
            QVERIFY(falhou);
            QVERIFY(e->resultado());
            verdade = *e->resultado();
            // Each fault took the journal down: what the send did is what is checked.
            QVERIFY2(!journal->disponivel(), "the fault did not reach the journal");
            sarar();
            outbox.reset();
        } // the program ends
        // The next start, with the fault gone.
        {
            SendJournal journal(pasta);
            QVERIFY2(journal.abrir(), qPrintable(journal.motivo()));
            auto outbox = outboxDe(&journal, config);
            // Both conditions are needed: no row pending, and no round still running that could
            // yet register something.
            QTRY_VERIFY_WITH_TIMEOUT(journal.contarPendentes() == 0 && !outbox->emCurso(), 20000);
            QCOMPARE(
                valor(ficheiro, QStringLiteral("SELECT count(*) FROM envios WHERE registo <> 'registado'")).toInt(), 0);
        }
        // Counts over both lives. A send registered before the fault and again after the restart
        // would give 2, a forgotten one 0.
        int vezes = 0;
        for (const JobServiceSimulator::RegistoLog &r : _amb.simulator.registos()) {
            if (r.processoId == kProcesso) {
                ++vezes;
                // Its true outcome, not "the program ended during the send".
                QCOMPARE(r.resultado, verdade.resultado);
                QCOMPARE(r.observacao, verdade.observacao);
                QCOMPARE(r.porta, verdade.porta);
            }
        }
        // Tallied before the final comparison, so a duplicated or lost send still shows in the
        // totals when its row fails.
        ++_envios;
        _umaVez += vezes == 1 ? 1 : 0;
        _duplicados += vezes > 1 ? 1 : 0;
        _perdidos += vezes == 0 ? 1 : 0;
        QCOMPARE(vezes, 1);
    }

    // Read from the table's far end the moment the first byte arrives: the send's row is there.
    void rowOnDiskBeforeTheFirstByte()
    {
        if (!NullModem::active()) {
            QSKIP("needs the virtual null-modem (run through its CTest wrapper)");
        }
        QTemporaryDir pasta;
        SendJournal journal(pasta.path());
        QVERIFY(journal.abrir());
        const AppConfig config = sessao(NullModem::port());
        auto outbox = outboxDe(&journal, config);
        QTRY_VERIFY(!outbox->emCurso());
        NullModem::Peer peer;
        QVERIFY(peer.isOpen());
        // The content is 12000 letters and two control characters, 12002 bytes, which at a pace of
        // 4000 per second gives the three seconds.
        const QString r01 = QStringLiteral("\x02") + QString(12000, u'A') + QStringLiteral("\x03");
        // About three seconds on the line: the first byte arrives well before the send ends.
        const NullModem::PacedLine ritmo(4000);
        // Stays empty if no byte arrives, which tells "never looked" apart from "looked and found
        // no row".
        std::optional<int> linhasAoPrimeiroByte;
        QByteArray recebido;
        // The far end needs its own thread, because this one is occupied by waitFor() until the
        // send ends.
        std::thread mesa([&] {
            recebido = peer.readUntilQuiet(10000, 1); // returns with the first bytes
            if (!recebido.isEmpty()) {
                linhasAoPrimeiroByte =
                    valor(journal.ficheiro(), QStringLiteral("SELECT count(*) FROM envios WHERE registo = 'enviando'"))
                        .toInt();
            }
            recebido += peer.readUntilQuiet(500, 20000);
        });
        std::unique_ptr<EnvioMesa> e = envio(1, outbox.get(), r01, config);
        QCoro::waitFor(e->run());
        // Joined before any check: a failing QVERIFY returns at once, and destroying a thread that
        // is still joinable ends the program. The values it wrote are read only after this.
        mesa.join();
        QVERIFY(e->resultado() && e->resultado()->sucesso);
        // The content is plain ASCII, so its length in characters equals the bytes on the line.
        QCOMPARE(recebido.size(), r01.size());
        QVERIFY(linhasAoPrimeiroByte);
        QCOMPARE(*linhasAoPrimeiroByte, 1);
    }
};

QTEST_GUILESS_MAIN(TestJournalFaults)
#include "tst_journal_faults.moc"
