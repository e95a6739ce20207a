// The login screen where the credential store cannot work. Seen at start (no session bus, or a bus
// without the Secret Service): "remember password" is disabled and a login goes ahead without
// the store. Failing only when used: every failure shows the preferences message, no flag stays
// set, and a successful login keeps its saved settings though the password was not remembered.
#include "login_test_support.h"
#include "screens/login_screen_state.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace LoginTest;
using Erro = LoginScreenState::Erro;

// Drives LoginScreenState through loading, ticking, login and unticking while the credential store
// is out of action, against a local service that returns queued replies. One test forces the store
// to count as available so that it fails on use. The other, run once per data row, changes the
// session bus environment before the state is built. Both save an AppConfig first, because the
// state loads its user name and server address from there.
class TstLoginStoreFailure final : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _fixture;
    // Refers into _fixture, so it has to stay declared after it: members are initialised in
    // declaration order.
    HttpsJobService &_service = _fixture.service;

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so none runs against
        // settings that were not reset or a service that did not start.
        QVERIFY2(_fixture.resetSettings(), qPrintable(_fixture.errorString()));
        QVERIFY2(_fixture.start(), qPrintable(_fixture.errorString()));
    }

    void failingStore()
    {
        const AppConfig before(
            AppConfig::Values{.servidorSoap = _service.url().toString(), .utilizador = QStringLiteral("ana")});
        ConfigStorage().save(before);
        QList<AppConfig> logins;
        LoginScreenState::Options options;
        options.clientTimeout = 5s;
        options.credentials = LoginCredentials(3s);
        // Seemed usable at start, fails when used.
        options.credentialStoreAvailable = true;
        // The callback writes to logins by reference, so logins is declared first and outlives the
        // state.
        LoginScreenState state([&logins](AppConfig c) { logins.append(c); }, options);

        run(state._carregarConfig());
        QVERIFY(!state.carregando());
        // The failed password read must not discard the rest: the error is set, yet "ana" from the
        // saved settings is still shown.
        QCOMPARE(state.erro(), std::optional<Erro>(Erro::Preferencias));
        QCOMPARE(state.utilizador(), QStringLiteral("ana"));
        QVERIFY(!state.guardarSenha());

        // Ticking stores nothing, so it cannot fail.
        run(state._alterarGuardarSenha(true));
        QVERIFY(state.guardarSenha());
        QVERIFY(!state.carregando());

        // Queued before _entrar() so that the login request finds its reply waiting.
        _service.enqueue(
            accessOk(QStringLiteral("TK"), QStringLiteral("EMP"), QStringLiteral("ana"), QStringLiteral("s1")));
        state.setPassword(QStringLiteral("pw"));
        run(state._entrar());
        QVERIFY(!state.entrando());
        QCOMPARE(state.erro(), std::optional<Erro>(Erro::Preferencias));
        // The service accepted the login, but the callback is held back while the preferences
        // error shows. The settings are written all the same: "EMP" and "s1" come from the queued
        // reply, as before held neither.
        QVERIFY(logins.isEmpty());
        const AppConfig stored = storedConfig();
        QCOMPARE(stored.empresa(), QStringLiteral("EMP"));
        QCOMPARE(stored.servidorSessao(), QStringLiteral("s1"));

        // Unticking cannot forget either.
        run(state._alterarGuardarSenha(false));
        QVERIFY(!state.carregando());
        QVERIFY(!state.guardarSenha());
        QCOMPARE(state.erro(), std::optional<Erro>(Erro::Preferencias));
    }

    void storeSeenMissingAtStart_data()
    {
        // The row value selects the branch in the test. "unreachable" has none: it keeps the bus
        // address inherited from the environment, so that address must be one where no store
        // answers.
        QTest::addColumn<QString>("bus"); // "none", "unreachable", "private" (a bus without the Secret Service)
        QTest::newRow("no bus at all") << QStringLiteral("none");
        QTest::newRow("bus address that does not answer") << QStringLiteral("unreachable");
        QTest::newRow("bus without the Secret Service") << QStringLiteral("private");
    }
    void storeSeenMissingAtStart()
    {
        QFETCH(QString, bus);
        const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QProcess daemon;
        QTemporaryDir runtime;
        // D-Bus clients can fall back to a socket named bus in this directory when no address is
        // set. An empty temporary directory keeps the "none" row from finding the real session
        // bus.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        if (bus == QLatin1String("none")) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else if (bus == QLatin1String("private")) {
            // A session bus of its own, with no service to start on demand.
            QFile config(runtime.filePath(QStringLiteral("bus.conf")));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir="
                         + runtime.path().toUtf8()
                         + "</listen>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            // Closing flushes the text to disk before the daemon reads it.
            config.close();
            // With --nofork the daemon stays the direct child of QProcess, so terminate() reaches
            // it. The listen rule names only a directory, so the actual socket address is known
            // only from the line printed on standard output.
            daemon.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
            QVERIFY(daemon.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 10000);
            qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
        }
        const std::optional<QString> reason = LoginCredentials::unavailableReason();

        const AppConfig before(
            AppConfig::Values{.servidorSoap = _service.url().toString(), .utilizador = QStringLiteral("rui")});
        ConfigStorage().save(before);
        QList<AppConfig> logins;
        LoginScreenState::Options options;
        options.clientTimeout = 5s;
        LoginScreenState state([&logins](AppConfig c) { logins.append(c); }, options);
        // Put back only after both the options and the state were built under the altered address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished();
        }
        // Checked after the clean-up because a failing QVERIFY returns at once, which would leave
        // the changed address in place for later rows.
        QVERIFY(reason.has_value());

        QVERIFY(!state.guardarSenhaDisponivel());
        run(state._carregarConfig());
        QCOMPARE(state.erro(), std::optional<Erro>());
        QVERIFY(!state.guardarSenha());
        run(state._alterarGuardarSenha(true));
        // Unlike in failingStore, the tick is refused here, since the store is already known to be
        // missing.
        QVERIFY(!state.guardarSenha());

        _service.enqueue(
            accessOk(QStringLiteral("TK"), QStringLiteral("EMP"), QStringLiteral("rui"), QStringLiteral("s1")));
        state.setPassword(QStringLiteral("pw"));
        run(state._entrar());
        QCOMPARE(state.erro(), std::optional<Erro>());
        // With no password to remember there is no error to show, so the login reaches the
        // callback, exactly once.
        QCOMPARE(logins.size(), 1);
        QCOMPARE(storedConfig().empresa(), QStringLiteral("EMP"));
    }
};

QTEST_GUILESS_MAIN(TstLoginStoreFailure)
#include "tst_login_store_failure.moc"
