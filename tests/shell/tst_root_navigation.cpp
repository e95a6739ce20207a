// The root object: always starts on the login screen, swaps screens on login and logout, and
// fixes title, theme and language.
#include "login/login_test_support.h"
#include "main.h"
#include "services/journal/send_journal.h"
#include "services/workstation/log_file.h"
#include "support/find_child.h"
#include "widgets/home/home_screen.h"
#include "widgets/login_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace LoginTest;

// Drives the root object through its public calls and its real widgets, with a job service from
// the fixture answering the login. Each test builds its own root, and what passes from one root or
// screen to the next goes through the stores.
class TstRootNavigation final : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _fixture;
    // Refers into the fixture, so it stays declared after it: members are constructed in the order
    // of declaration.
    HttpsJobService &_service = _fixture.service;

    // Gives the login screen once it has finished loading, so that callers can read or fill its
    // fields. The result is null if another screen is shown or if loading takes longer than 10 s.
    static LoginScreen *loginScreen(BrakonCorteZernaApp &root)
    {
        auto *login = qobject_cast<LoginScreen *>(root.home());
        if (login != nullptr && !QTest::qWaitFor([login] { return !login->state()->carregando(); }, 10000)) {
            return nullptr;
        }
        return login;
    }

private slots:
    // Runs once before the tests; a failure here makes Qt Test skip them all.
    void initTestCase() { QVERIFY2(_fixture.startWithKeyring(), qPrintable(_fixture.errorString())); }

    // Runs before each test, so settings and login data stored by one test do not reach the next.
    void init() { QVERIFY2(_fixture.resetSettingsAndLogin(), qPrintable(_fixture.errorString())); }

    // A session stored by an earlier run does not log anyone in.
    void startsOnLogin()
    {
        storeRaw(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString(),
                                             .sessao = QStringLiteral("sessao-antiga"),
                                             .utilizador = QStringLiteral("ana")}));
        // Confirms that the old session really is in the store; otherwise the missing
        // configuration checked below would prove nothing.
        QCOMPARE(storedConfig().sessao(), QStringLiteral("sessao-antiga"));
        BrakonCorteZernaApp root;
        root.show();
        LoginScreen *login = loginScreen(root);
        QVERIFY(login != nullptr);
        QVERIFY(!root.config().has_value());
        QCOMPARE(child<QLineEdit>(login, "utilizadorField")->text(), QStringLiteral("ana"));
        // Showing the login form must not contact the service, even with an address and a session
        // stored.
        QVERIFY(_service.requests().isEmpty());
    }

    void titleThemeAndLanguage()
    {
        BrakonCorteZernaApp root;
        QCOMPARE(root.windowTitle(), QStringLiteral("Zerna"));
        // A QLocale built without arguments is a copy of the default locale, so this checks what
        // the root set for the whole process.
        QCOMPARE(QLocale().language(), QLocale::Portuguese);
        QCOMPARE(QLocale().territory(), QLocale::Portugal);
        QVERIFY(!qApp->styleSheet().isEmpty());
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xF3, 0xF6, 0xFA));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x25, 0x63, 0xEB));
        // The toolkit's own texts are in European Portuguese.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("Selecionar tudo"));
    }

    // Login through the screen, then "Sair": the new login screen shows the saved user name and
    // password again, read afresh from the stores.
    void loginAndLogout()
    {
        const QString address = _service.url().toString();
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = address}));
        // The answer is queued before the button is pressed. Its session "TK" and company "EMP2"
        // are what the root's configuration must hold afterwards.
        _service.enqueue(
            accessOk(QStringLiteral("TK"), QStringLiteral("EMP2"), QStringLiteral("rui.silva"), QString()));
        BrakonCorteZernaApp root(nullptr, 5s);
        root.show();
        LoginScreen *login = loginScreen(root);
        QVERIFY(login != nullptr);
        QTest::keyClicks(child<QLineEdit>(login, "utilizadorField"), QStringLiteral("rui.silva"));
        // The spaces around the password are deliberate: it must come back after logout exactly as
        // typed, not trimmed.
        QTest::keyClicks(child<QLineEdit>(login, "passwordField"), QStringLiteral(" segredo "));
        child<QCheckBox>(login, "guardarSenhaCheck")->click();
        // Waits for any loading to settle before "entrarButton" is pressed.
        QTRY_VERIFY(!login->state()->carregando());
        // A QPointer turns null when its widget is destroyed, so the test can tell that the old
        // screen is deleted and not just hidden. The check on it waits, as the deletion may come
        // in a later turn of the event loop.
        QPointer<QWidget> oldLogin = login;
        child<QPushButton>(login, "entrarButton")->click();

        QTRY_VERIFY(qobject_cast<HomeScreen *>(root.home()) != nullptr);
        QVERIFY(root.config().has_value());
        QCOMPARE(root.config()->sessao(), QStringLiteral("TK"));
        QCOMPARE(root.config()->empresa(), QStringLiteral("EMP2"));
        QTRY_VERIFY(oldLogin.isNull());

        QPointer<QWidget> home = root.home();
        child<QPushButton>(root.home(), "sairButton")->click();
        // Checked without waiting: the configuration is gone as soon as the click returns, while
        // the old home screen may be deleted later.
        QVERIFY(!root.config().has_value());
        LoginScreen *again = loginScreen(root);
        QVERIFY(again != nullptr);
        QTRY_VERIFY(home.isNull());
        QCOMPARE(child<QLineEdit>(again, "utilizadorField")->text(), QStringLiteral("rui.silva"));
        QCOMPARE(child<QLineEdit>(again, "passwordField")->text(), QStringLiteral(" segredo "));
        QVERIFY(child<QCheckBox>(again, "guardarSenhaCheck")->isChecked());
        // Nothing was cleared in the stores.
        QCOMPARE(storedConfig().utilizador(), QStringLiteral("rui.silva"));
    }

    // Settings saved while logged in are the ones the next login screen shows.
    void settingsSavedInWorkspaceSeenAfterLogout()
    {
        const QString address = _service.url().toString();
        BrakonCorteZernaApp root;
        root.onLogin(AppConfig(AppConfig::Values{.servidorSoap = address, .utilizador = QStringLiteral("ana")}));
        QVERIFY(qobject_cast<HomeScreen *>(root.home()) != nullptr);
        // Written to the store behind the root's back: it was logged in with "ana" and no port.
        // Seeing "beatriz" and "COM8" after logout shows that the new screen reads the store, not
        // the configuration given to onLogin.
        ConfigStorage().save(AppConfig(AppConfig::Values{
            .servidorSoap = address, .utilizador = QStringLiteral("beatriz"), .portaCom = QStringLiteral("COM8")}));
        root.onLogout();
        LoginScreen *login = loginScreen(root);
        QVERIFY(login != nullptr);
        QCOMPARE(login->state()->config().portaCom(), QStringLiteral("COM8"));
        QCOMPARE(child<QLineEdit>(login, "utilizadorField")->text(), QStringLiteral("beatriz"));
    }

    // A back end that cannot start is named on the console and the start goes on.
    // The journal and the log file wait for the login form: it is drawn without them.
    void localFilesOpenOnceTheFormIsShown()
    {
        QTemporaryDir estado;
        QVERIFY(estado.isValid());
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", estado.path().toUtf8());
        // An earlier test in this process may have left the log file installed, and the path has
        // to be empty at the start.
        LogFile::desinstalar();
        QWidget window;
        window.resize(1280, 720);
        auto *root = qobject_cast<BrakonCorteZernaApp *>(zerna_create_root_view(&window));
        QVERIFY(root != nullptr);
        root->resize(window.size()); // as the host lays it out: the form's fields must be visible
        // Set up before the window is shown, so that the signal cannot be missed.
        QSignalSpy shown(root, &BrakonCorteZernaApp::startedUp);
        QVERIFY(LogFile::caminho().isEmpty());
        // Neither available nor with a reason for failing: the journal has not been tried yet.
        QVERIFY(!root->journal()->disponivel() && root->journal()->motivo().isEmpty());

        window.show();
        QVERIFY(shown.wait(10000));
        const QString ficheiro = LogFile::caminho();
        // Success and failure both count here; what matters is that opening was attempted after
        // the form appeared.
        const bool journalTentado = root->journal()->disponivel() || !root->journal()->motivo().isEmpty();
        // The results are already in local variables, and the clean-up comes before the checks,
        // because a failed QVERIFY returns at once and would skip it.
        LogFile::desinstalar();
        // The root leaves its parent's list of children when deleted, so the window does not
        // delete it a second time.
        delete root;
        qputenv("XDG_STATE_HOME", savedState);
        QVERIFY2(ficheiro.startsWith(estado.path()), qPrintable(ficheiro));
        QVERIFY(journalTentado);
        QCOMPARE(shown.size(), 1);
    }

    void entryReportsFailingBackEnds()
    {
        QTemporaryFile capture;
        QVERIFY(capture.open());
        const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        // From here each back end is made to fail: there is no session bus to reach, and the data
        // and settings folders lie below /dev/null, which is not a directory, so nothing can be
        // created there.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent-zerna");
        qputenv("XDG_DATA_HOME", "/dev/null/zerna");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null/zerna"));

        // Empties the buffer first, so that earlier output does not end up in the capture.
        std::fflush(stderr);
        // Keeps a copy of the real standard error. The redirection works on the descriptor itself,
        // so it catches whatever the process writes there, and this copy is what puts it back.
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(capture.handle(), STDERR_FILENO);
        QWidget window;
        QWidget *view = zerna_create_root_view(&window);
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);

        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_DATA_HOME", savedData);

        // Despite the failures the entry must return a view inside the given window, with the
        // login screen on it.
        QVERIFY(view != nullptr);
        QCOMPARE(view->parentWidget(), &window);
        QVERIFY(qobject_cast<LoginScreen *>(qobject_cast<BrakonCorteZernaApp *>(view)->home()) != nullptr);
        // Opened a second time by name to read from the start: the capture's own descriptor shares
        // its position with the redirected output and stands at the end.
        QFile log(capture.fileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(log.readAll());
        // Each of the three back ends must be named with its own line, so one failure does not
        // stop the others from being tried.
        QVERIFY2(lines.contains(QStringLiteral("Falha ao iniciar o armazenamento protegido de credenciais: ")),
                 qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("Falha ao iniciar a pasta de dados da aplicação: ")), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("Falha ao iniciar o armazenamento de preferências: ")),
                 qPrintable(lines));
        delete view;
    }
};

QTEST_MAIN(TstRootNavigation)
#include "tst_root_navigation.moc"
