// The program's end while a table-1 send runs, on the virtual null-modem with its paced queue:
// closing the window asks and the answer decides; SIGTERM, SIGHUP and SIGINT stop the send and
// journal it with the exact count within 3 s; kill -9 leaves a notice for the next login, shown
// once until acknowledged. "Sair" is refused while the send runs.
#include "main.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "support/serial/null_modem.h"
#include "support/service_fixture.h"
#include "widgets/home/envio_resultado_dialog.h"
#include "widgets/home/envios_por_terminar_dialog.h"
#include "widgets/home/filtros_topo.h"
#include "widgets/home/home_screen.h"
#include "widgets/sair_durante_envio_dialog.h"

#include "l10n/app_localizations_pt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>

using namespace std::chrono_literals;

namespace {

const QString kSessao = QStringLiteral("sessao-simulada-0001");
constexpr qint64 kProcesso = 1005;

// One row of the journal, read beside the program that holds it.
struct Linha {
    std::optional<qint64> bytesEnviados;
    QString resultado;
    QString observacao;
    QString aviso;
    qint64 bytesTotal = 0;
};

std::optional<Linha> ultimaLinha(const QString &ficheiro)
{
    std::optional<Linha> linha;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("leitura"));
        db.setDatabaseName(ficheiro);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT bytes_enviados, resultado, observacao, aviso, bytes_total FROM envios "
                                      "WHERE processo_id = %1 ORDER BY id DESC LIMIT 1")
                           .arg(kProcesso))
                && q.next()) {
                linha =
                    Linha{q.value(0).isNull() ? std::nullopt : std::optional<qint64>(q.value(0).toLongLong()),
                          q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toLongLong()};
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("leitura"));
    return linha;
}

} // namespace

class TstSessionEnd final : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _amb;
    std::optional<NullModem::Peer> _peer;
    QTemporaryDir _pasta;
    const AppLocalizationsPt _pt;

    QString dados() const { return _pasta.filePath(QStringLiteral("dados")); }
    QString diario() const { return QDir(SendJournal::pastaPadrao()).filePath(SendJournal::nomeFicheiro()); }

    AppConfig config() const
    {
        return AppConfig(AppConfig::Values{.servidorSoap = _amb.address(),
                                           .sessao = kSessao,
                                           .empresa = QStringLiteral("BRK01"),
                                           .utilizador = QStringLiteral("operador@brakon.pt"),
                                           .portaCom = NullModem::port(),
                                           .baudRate = 115200});
    }

    // Characters of process 1005's R01, one byte each on the line, as the journal counts them.
    qint64 total() const
    {
        const std::optional<Linha> linha = ultimaLinha(diario());
        return linha ? linha->bytesTotal : 0;
    }

    // The workspace of a logged-in root, process 1005 selected and table 1 chosen for its sends.
    static HomeScreenState *preparar(BrakonCorteZernaApp &root, const AppConfig &config)
    {
        root.onLogin(config);
        auto *home = qobject_cast<HomeScreen *>(root.home());
        HomeScreenState *state = home->state();
        if (!QTest::qWaitFor([state] { return !state->processos().isEmpty(); }, 20000)) {
            return nullptr;
        }
        for (const ProcessoCorte &p : state->processos()) {
            if (p.processoId() == kProcesso) {
                state->_carregarDetalhe(p);
            }
        }
        if (!QTest::qWaitFor([state] { return state->podeEnviar() && !state->processoAberto()->carregandoLog(); },
                             20000)) {
            return nullptr;
        }
        state->setEscolherMesa([](qint64, AppConfig) -> QCoro::Task<std::optional<int>> { co_return 1; });
        return state;
    }

    std::unique_ptr<QProcess> sonda()
    {
        auto probe = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dados());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _pasta.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("ZERNA_EXTRA_CA_CERTS"), _pasta.filePath(QStringLiteral("ca.pem")));
        probe->setProcessEnvironment(env);
        probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->start(QStringLiteral(SESSION_END_PROBE), {_amb.address(), kSessao, NullModem::port()});
        return probe;
    }

    // Until the probe is sending (the simulator answers meanwhile, on this thread).
    static bool aEnviar(QProcess &probe)
    {
        if (!QTest::qWaitFor([&probe] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; },
                             30000)) {
            return false;
        }
        return probe.readLine().trimmed() == "a enviar";
    }

private slots:
    void initTestCase()
    {
        if (!NullModem::active()) {
            QSKIP("needs the virtual null-modem (run through with-null-modem)");
        }
        QVERIFY(_pasta.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dados()));
        QCoreApplication::setOrganizationName(QStringLiteral("Brakon"));
        QCoreApplication::setApplicationName(QStringLiteral("Zerna"));
        QVERIFY2(_amb.startWithKeyring(), qPrintable(_amb.errorString()));
        QVERIFY2(_amb.resetSettingsAndLogin(), qPrintable(_amb.errorString()));
        QVERIFY2(_amb.serveSimulator(kSessao), qPrintable(_amb.errorString()));
        QFile ca(_pasta.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(HttpsJobService::caCertificate().toPem());
        ca.close();
        _peer.emplace();
        QVERIFY(_peer->isOpen());
    }

    void init()
    {
        QVERIFY(QDir(dados()).removeRecursively());
        QVERIFY2(_amb.serveSimulator(kSessao), qPrintable(_amb.errorString()));
        _peer->discard();
    }

    // A signal while a table-1 send runs: the send stops, its outcome is journaled with the count
    // the far end got, the program ends within 3 s; the outcome is registered later with that
    // count, never as a send the program did not see end.
    void signalDuringATable1Send_data()
    {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalDuringATable1Send()
    {
        QFETCH(int, sinal);
        const NullModem::PacedLine ritmo(4000);
        std::unique_ptr<QProcess> probe = sonda();
        QVERIFY(aEnviar(*probe));
        QElapsedTimer relogio;
        relogio.start();
        QCOMPARE(::kill(pid_t(probe->processId()), sinal), 0);
        QVERIFY(QTest::qWaitFor([&probe] { return probe->state() == QProcess::NotRunning; }, 10000));
        const qint64 ms = relogio.elapsed();
        qInfo("signal to exit: %lld ms", static_cast<long long>(ms));
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
        QCOMPARE(probe->exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe->exitCode(), 128 + sinal);
        QCOMPARE(probe->readAll().trimmed(), QByteArray("fim"));

        const qint64 recebidos = _peer->readUntilQuiet().size();
        const std::optional<Linha> linha = ultimaLinha(diario());
        QVERIFY(linha);
        QCOMPARE(linha->bytesEnviados, recebidos);
        QVERIFY2(recebidos > 0 && recebidos < linha->bytesTotal, qPrintable(QString::number(recebidos)));
        QCOMPARE(linha->resultado, QStringLiteral("ERRO"));
        QVERIFY2(linha->observacao.endsWith(QStringLiteral("; Erro=Envio interrompido pelo fim da sessão.")),
                 qPrintable(linha->observacao));
        QCOMPARE(linha->aviso, QStringLiteral("parado"));

        // Registered afterwards (or already), exactly once, with that count.
        {
            SendJournal journal(SendJournal::pastaPadrao());
            QVERIFY(journal.abrir());
            SendOutbox outbox(&journal);
            outbox.setSessao(config());
            QCoro::waitFor(outbox.registarPendentes(true));
            QCOMPARE(journal.contarPendentes(), 0);
        }
        QList<JobServiceSimulator::RegistoLog> registos;
        for (const JobServiceSimulator::RegistoLog &r : _amb.simulator.registos()) {
            if (r.processoId == kProcesso) {
                registos.append(r);
            }
        }
        QCOMPARE(registos.size(), 1);
        QCOMPARE(registos.constFirst().observacao, linha->observacao);
        QVERIFY(registos.constFirst().observacao.contains(
            QStringLiteral("BytesEnviados=%1/%2").arg(recebidos).arg(total())));
        QVERIFY(!registos.constFirst().observacao.contains(SendJournal::erroInterrompido().chopped(1)));
    }

    // kill -9 during a send: at the next login the operator is told which process, which table
    // and that nobody knows how much reached it; once acknowledged, not again.
    void killedDuringASendIsToldOnceAtTheNextLogin()
    {
        {
            const NullModem::PacedLine ritmo(2000);
            std::unique_ptr<QProcess> probe = sonda();
            QVERIFY(aEnviar(*probe));
            probe->kill();
            QVERIFY(probe->waitForFinished());
        }
        _peer->discard();

        QWidget janela;
        auto *root = new BrakonCorteZernaApp(&janela);
        (new QVBoxLayout(&janela))->addWidget(root);
        janela.show();
        QVERIFY(preparar(*root, config()));
        EnviosPorTerminarDialog *aviso = nullptr;
        QTRY_VERIFY((aviso = root->findChild<EnviosPorTerminarDialog *>()) != nullptr && aviso->isVisible());
        const QList<QLabel *> linhas = aviso->findChildren<QLabel *>(QStringLiteral("envioPorTerminar"));
        QCOMPARE(linhas.size(), 1);
        const QString texto = linhas.constFirst()->text();
        QVERIFY2(texto.startsWith(QStringLiteral("Processo 1005 — Mesa 1, iniciado em ")), qPrintable(texto));
        QVERIFY2(texto.endsWith(QStringLiteral(": o programa terminou durante o envio; bytes que chegaram à mesa: ? "
                                               "de %1.")
                                    .arg(total())),
                 qPrintable(texto));
        QCOMPARE(aviso->findChild<QLabel *>(QStringLiteral("enviosPorTerminarInstrucao"))->text(),
                 _pt.partialFileInstruction());
        aviso->findChild<QPushButton *>(QStringLiteral("entendidoButton"))->click();
        QTRY_VERIFY(root->findChild<EnviosPorTerminarDialog *>() == nullptr);

        // The next login: nothing to tell.
        root->onLogout();
        QVERIFY(preparar(*root, config()));
        QCoreApplication::processEvents();
        QCOMPARE(root->findChild<EnviosPorTerminarDialog *>(), nullptr);
        QVERIFY(root->journal()->porAvisar().isEmpty());
    }

    // Closing the window while a table-1 send runs asks, naming the send. "Continuar o envio"
    // keeps it to the end; "Parar o envio e sair" stops it and leaves with the journal row
    // completed with exactly what the far end got. "Sair" is refused meanwhile. Last: the
    // program's end is asked for here.
    void closeDuringATable1Send()
    {
        const NullModem::PacedLine ritmo(4000);
        QWidget janela;
        auto *root = new BrakonCorteZernaApp(&janela);
        (new QVBoxLayout(&janela))->addWidget(root);
        janela.show();
        HomeScreenState *state = preparar(*root, config());
        QVERIFY(state);
        auto *home = qobject_cast<HomeScreen *>(root->home());

        auto perguntar = [&]() -> SairDuranteEnvioDialog * {
            state->_enviarMesa();
            if (!QTest::qWaitFor([state] { return state->progressoEnvio() && state->progressoEnvio()->onLine > 0; },
                                 20000)) {
                return nullptr;
            }
            if (janela.close() || !janela.isVisible()) {
                return nullptr;
            }
            SairDuranteEnvioDialog *dialogo = nullptr;
            const bool aberto = QTest::qWaitFor(
                [&] { return (dialogo = root->findChild<SairDuranteEnvioDialog *>()) && dialogo->isVisible(); }, 5000);
            return aberto ? dialogo : nullptr;
        };

        SairDuranteEnvioDialog *dialogo = perguntar();
        QVERIFY(dialogo);
        const QString texto = dialogo->findChild<QLabel *>(QStringLiteral("sairDuranteEnvioTexto"))->text();
        QVERIFY2(texto.startsWith(QStringLiteral("Está a decorrer um envio para a Mesa 1 (processo 1005, ")),
                 qPrintable(texto));
        QVERIFY2(texto.endsWith(QStringLiteral(" %). Se sair agora, o envio é interrompido e a mesa pode ficar com "
                                               "parte do ficheiro.")),
                 qPrintable(texto));
        auto *continuar = dialogo->findChild<QPushButton *>(QStringLiteral("continuarEnvioButton"));
        QVERIFY(continuar->isDefault());
        // "Sair" meanwhile: refused, with a notice saying why.
        QSignalSpy avisos(state, &HomeScreenState::noticeQueued);
        emit home->filtros()->sair();
        QCOMPARE(root->home(), home);
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(avisos.constFirst().constFirst().toString(), _pt.logoutRefusedWhileSending());

        continuar->click();
        QTRY_VERIFY_WITH_TIMEOUT(state->enviosEmCurso().isEmpty(), 30000);
        QVERIFY(janela.isVisible());
        QCOMPARE(_peer->readUntilQuiet().size(), total());
        QCOMPARE(ultimaLinha(diario())->resultado, QStringLiteral("SUCESSO"));
        EnvioResultadoDialog *resultado = nullptr;
        QTRY_VERIFY((resultado = root->findChild<EnvioResultadoDialog *>()) != nullptr);
        resultado->accept();
        QTRY_VERIFY(root->findChild<EnvioResultadoDialog *>() == nullptr);

        dialogo = perguntar();
        QVERIFY(dialogo);
        dialogo->findChild<QPushButton *>(QStringLiteral("pararESairButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(ultimaLinha(diario())->bytesEnviados.has_value(), 3000);
        const qint64 recebidos = _peer->readUntilQuiet().size();
        const Linha linha = *ultimaLinha(diario());
        QCOMPARE(linha.bytesEnviados, recebidos);
        QVERIFY2(recebidos > 0 && recebidos < total(), qPrintable(QString::number(recebidos)));
        QVERIFY2(linha.observacao.endsWith(QStringLiteral("; Erro=Envio interrompido pelo operador.")),
                 qPrintable(linha.observacao));
        QCOMPARE(linha.aviso, QStringLiteral("parado"));
        // The program may end now: the window closes.
        QTRY_VERIFY(janela.close());
    }
};

QTEST_MAIN(TstSessionEnd)
#include "tst_session_end.moc"
