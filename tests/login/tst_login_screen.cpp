// The login screen's widgets: what they show for each state and that they call the state's
// operations (Enter in the password field, the buttons, the box).
#include "l10n/app_localizations_pt.h"
#include "login_test_support.h"
#include "support/find_child.h"
#include "widgets/acerca_dialog.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/config_dialog.h"
#include "widgets/login_screen.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace LoginTest;

// Every test here builds a real LoginScreen with makeScreen, waits for idle() and then works its
// child widgets, which are looked up by object name. Settings and credentials have to be stored
// before makeScreen, because loading them starts with the screen, and a scripted reply has to be
// queued before the key or click that sends the request. Accepted logins come back through the
// callback into _logins.
class TstLoginScreen final : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _fixture;
    // A reference into _fixture, so _fixture has to stay declared above it: members are
    // initialised in declaration order.
    HttpsJobService &_service = _fixture.service;
    // The widget tree holds a pointer to this object. Declared before _root, it is destroyed after
    // the tree.
    AppLocalizationsPt _l10n;
    // Owns the window and, as parent, the LoginScreen in it and the dialogs the screen opens.
    std::unique_ptr<QWidget> _root;
    // Receives the configuration of each login the screen reports as accepted. An empty list at
    // the end of a test therefore shows that nobody got in.
    QList<AppConfig> _logins;

    // Returns a screen owned by _root, so the pointer is valid until cleanup() or the next call,
    // which replaces the root. With no argument the option stays empty and the state finds out for
    // itself whether a credential store exists; true or false forces the answer.
    LoginScreen *makeScreen(std::optional<bool> storeAvailable = std::nullopt)
    {
        _root = std::make_unique<QWidget>();
        // Installed on the parent before the screen is constructed under it, so a lookup of the
        // texts made during construction already finds them.
        AppLocalizationsScope::install(_root.get(), &_l10n);
        _root->resize(900, 700);
        LoginScreenState::Options options;
        // The longest scripted delay in this class is 700 ms, well under this bound, so a slow
        // reply is not mistaken for a time-out.
        options.clientTimeout = 5s;
        options.credentialStoreAvailable = storeAvailable;
        auto *screen = new LoginScreen([this](AppConfig c) { _logins.append(c); }, options, _root.get());
        // The screen is a plain child with no layout around it, so it has to be given the 900 by
        // 700 of the root by hand.
        screen->resize(_root->size());
        _root->show();
        return screen;
    }

    // Both flags count: the first covers loading, the second a login request. Loading fills the
    // fields asynchronously, so tests wait for this before they type, otherwise the loaded values
    // could replace what was typed.
    static bool idle(LoginScreen *screen) { return !screen->state()->carregando() && !screen->state()->entrando(); }

private slots:
    // Qt Test runs this once before the tests. If the service or the keyring session does not
    // start, the failure here keeps all the tests from running.
    void initTestCase() { QVERIFY2(_fixture.startWithKeyring(), qPrintable(_fixture.errorString())); }

    // Runs before each test and before each row of a table. The test object is shared by all of
    // them, so logins collected earlier have to be dropped here.
    void init()
    {
        QVERIFY2(_fixture.resetSettingsAndLogin(), qPrintable(_fixture.errorString()));
        _logins.clear();
    }

    // Runs after a failed test as well. The screen is gone before the next init() resets the
    // settings, so it cannot work on them.
    void cleanup() { _root.reset(); }

    // storedUser goes into the settings, while remembered adds a credentials entry "rui" / " pw "
    // for the service address. The last three columns are what the screen has to show once it has
    // loaded.
    void showsLoadedState_data()
    {
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("userText");
        QTest::addColumn<QString>("passwordText");
        QTest::addColumn<bool>("checked");
        QTest::newRow("default user: empty field") << AppConfig::defaultUtilizador() << false << ""
                                                   << "" << false;
        QTest::newRow("stored user") << "ana@vidros.pt" << false << "ana@vidros.pt"
                                     << "" << false;
        QTest::newRow("remembered") << "ana@vidros.pt" << true << "rui"
                                    << " pw " << true;
    }

    void showsLoadedState()
    {
        QFETCH(QString, storedUser);
        QFETCH(bool, remembered);
        // Saved before the screen exists, since this is what its first load reads.
        ConfigStorage().save(
            AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString(), .utilizador = storedUser}));
        if (remembered) {
            storeLogin(_service.url().toString(), QStringLiteral("rui"), QStringLiteral(" pw "));
        }
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        auto *password = child<QLineEdit>(screen, "passwordField");
        QTEST(child<QLineEdit>(screen, "utilizadorField")->text(), "userText");
        QTEST(password->text(), "passwordText");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTEST(child<QCheckBox>(screen, "guardarSenhaCheck")->isChecked(), "checked");
        QCOMPARE(child<QCheckBox>(screen, "guardarSenhaCheck")->text(), QStringLiteral("Guardar palavra-passe"));
        QCOMPARE(child<QLabel>(screen, "loginTitle")->text(), QStringLiteral("Corte de zerna"));
        QCOMPARE(child<QPushButton>(screen, "entrarButton")->text(), QStringLiteral("Entrar"));
        QCOMPARE(child<QPushButton>(screen, "configuracaoButton")->text(), QStringLiteral("Configuração"));
        // isVisible() is true only if every parent is shown too, which is why makeScreen shows the
        // root window.
        QVERIFY(child<QLabel>(screen, "logo")->isVisible());
        QVERIFY(!child<QLabel>(screen, "erroLabel")->isVisible());
    }

    void storeMissingDisablesTheBox_data()
    {
        QTest::addColumn<bool>("available");
        QTest::newRow("store in the session") << true;
        QTest::newRow("no store in the session") << false;
    }
    // The answer about the store is forced through the options, so both rows run in the same
    // keyring session. With false the box is disabled, the explaining label is visible and the
    // tool tip has text; with true it is the reverse.
    void storeMissingDisablesTheBox()
    {
        QFETCH(bool, available);
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        LoginScreen *screen = makeScreen(available);
        QTRY_VERIFY(idle(screen));
        auto *box = child<QCheckBox>(screen, "guardarSenhaCheck");
        QCOMPARE(box->isEnabled(), available);
        QCOMPARE(child<QLabel>(screen, "semCofreLabel")->isVisible(), !available);
        QCOMPARE(box->toolTip().isEmpty(), available);
        if (!available) {
            QCOMPARE(child<QLabel>(screen, "semCofreLabel")->text(),
                     QStringLiteral("Sem cofre de palavras-passe: a palavra-passe não será guardada."));
        }
    }

    // Three stages share one screen: the tab order, a refused login and an abandoned login. Each
    // starts from the focus and the field contents the previous one left, so their order matters.
    void keyboard()
    {
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        LoginScreen *screen = makeScreen();
        // Without an active window QApplication::focusWidget() is null and the key clicks below
        // would have no target.
        QVERIFY(QTest::qWaitForWindowActive(_root.get()));
        QTRY_VERIFY(idle(screen));
        auto *utilizador = child<QLineEdit>(screen, "utilizadorField");
        auto *password = child<QLineEdit>(screen, "passwordField");
        auto *configuracao = child<QPushButton>(screen, "configuracaoButton");
        QTRY_COMPARE(QApplication::focusWidget(), utilizador);

        // Tab goes round the form and from the last button straight back to the first field.
        QList<QWidget *> order;
        // The form has six stops. Six presses come back to the user field and the seventh reaches
        // the password again, which shows that the round goes on.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget());
        }
        QCOMPARE(order, (QList<QWidget *>{password, child<QCheckBox>(screen, "guardarSenhaCheck"),
                                          child<QPushButton>(screen, "entrarButton"), configuracao,
                                          child<QPushButton>(screen, "acercaButton"), utilizador, password}));

        // A refused login leaves the password ready to be typed over.
        QTest::keyClicks(utilizador, QStringLiteral("rui"));
        // These keys are sent to the widget named in the call, so the focus does not have to be
        // moved first.
        QTest::keyClicks(password, QStringLiteral("errada"));
        // Queued before Return is pressed, because the request takes the next reply in the queue.
        _service.enqueue(accessRefused());
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(screen->state()->erro().has_value());
        QTRY_COMPARE(QApplication::focusWidget(), password);
        QCOMPARE(password->selectedText(), QStringLiteral("errada"));

        // Escape gives up a login in progress, with no message; its late answer changes nothing.
        ScriptedReply slow = accessOk(QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("rui"), QString());
        // Keeps the login open long enough for Escape to arrive while it is still running.
        slow.delay = 300ms;
        _service.enqueue(slow);
        // This relies on the selection checked above: "certa" replaces the selected "errada"
        // instead of being added to it.
        QTest::keyClicks(password, QStringLiteral("certa"));
        QTest::keyClick(password, Qt::Key_Return);
        // Checked without waiting: the key press itself starts the login, before control returns
        // to the event loop.
        QVERIFY(screen->state()->entrando());
        // The fields are disabled while a login runs, so there may be no focus widget. The key
        // then goes to the screen itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
        QVERIFY(!screen->state()->entrando());
        QVERIFY(child<QPushButton>(screen, "entrarButton")->isEnabled());
        QVERIFY(!child<QLabel>(screen, "erroLabel")->isVisible());
        // A marker login answered after the abandoned one proves its answer has come and gone.
        ScriptedReply marker = accessRefused();
        // The abandoned answer is due 300 ms after its request and this one 700 ms after a later
        // request, so the abandoned one arrives first.
        marker.delay = 700ms;
        _service.enqueue(marker);
        QTest::keyClick(password, Qt::Key_Return);
        // The key press has already set entrando, so this cannot be true before the marker has
        // been answered.
        QTRY_VERIFY(idle(screen));
        // The refused login, the abandoned one and the marker. The abandoned reply was a success,
        // so had it been acted on, _logins would hold an entry.
        QCOMPARE(_service.requests().size(), 3);
        QVERIFY(_logins.isEmpty());
    }

    // Blank fields are marked only when a login is attempted.
    void requiredOnlyOnAttempt()
    {
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        auto *userError = child<QLabel>(screen, "utilizadorErro");
        auto *passwordError = child<QLabel>(screen, "passwordErro");
        // A blank changes the field without being a user name. The mark still stays hidden until
        // the button is clicked, and then this field is reported as required like the empty one.
        QTest::keyClicks(child<QLineEdit>(screen, "utilizadorField"), QStringLiteral(" "));
        QVERIFY(!userError->isVisible() && !passwordError->isVisible());
        child<QPushButton>(screen, "entrarButton")->click();
        QTRY_VERIFY(userError->isVisible());
        QVERIFY(passwordError->isVisible());
        QCOMPARE(userError->text(), QStringLiteral("Obrigatório"));
        QCOMPARE(passwordError->text(), QStringLiteral("Obrigatório"));
        // The check of the fields comes before the network: an incomplete form sends no request.
        QVERIFY(_service.requests().isEmpty());
    }

    // Enter in the password field logs in; while it runs the button reads "A entrar…" and the
    // fields are disabled.
    void enterLogsIn()
    {
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        ScriptedReply slow = accessOk(QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("rui"), QString());
        slow.delay = 400ms;
        // Queuing before the screen is made is fine here, as loading the settings sends nothing to
        // the service and the reply waits for the login.
        _service.enqueue(slow);
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        auto *user = child<QLineEdit>(screen, "utilizadorField");
        auto *password = child<QLineEdit>(screen, "passwordField");
        auto *entrar = child<QPushButton>(screen, "entrarButton");
        QTest::keyClicks(user, QStringLiteral("rui"));
        QTest::keyClicks(password, QStringLiteral("pw"));
        QTest::keyClick(password, Qt::Key_Return);
        // From here until the reply arrives after 400 ms the checks below see the running state,
        // so nothing slow should be put between them.
        QTRY_VERIFY(screen->state()->entrando());
        QCOMPARE(entrar->text(), QStringLiteral("A entrar…"));
        QVERIFY(!entrar->isEnabled());
        QVERIFY(!user->isEnabled() && !password->isEnabled());
        QVERIFY(!child<QPushButton>(screen, "configuracaoButton")->isEnabled());
        QVERIFY(!child<QCheckBox>(screen, "guardarSenhaCheck")->isEnabled());
        QTRY_COMPARE(_logins.size(), 1);
        QCOMPARE(_logins.constFirst().sessao(), QStringLiteral("T"));
        // Compared without waiting, so the button has to be back to its normal text by the time
        // the login has been reported.
        QCOMPARE(entrar->text(), QStringLiteral("Entrar"));
    }

    // The reply is a well-formed answer that carries an error, not a broken connection. The screen
    // shows a general sentence with its cause below, then lets the operator try again.
    void failedLoginShowsMessage()
    {
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        _service.enqueue(accessRefused());
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        QTest::keyClicks(child<QLineEdit>(screen, "utilizadorField"), QStringLiteral("rui"));
        QTest::keyClicks(child<QLineEdit>(screen, "passwordField"), QStringLiteral("errada"));
        child<QPushButton>(screen, "entrarButton")->click();
        auto *erro = child<QLabel>(screen, "erroLabel");
        QTRY_VERIFY(erro->isVisible());
        QCOMPARE(erro->text(), QStringLiteral("Não foi possível autenticar. Confirme os dados e tente novamente."));
        // Under it, the class of cause; the service's own text is never shown.
        auto *causa = child<QLabel>(screen, "erroCausaLabel");
        QVERIFY(causa->isVisible());
        QCOMPARE(causa->text(), QStringLiteral("O serviço recusou o utilizador ou a palavra-passe."));
        // "inválidos" is a word from the text that accessRefused() sends, so finding it would mean
        // the service's message had leaked into the label.
        QVERIFY(!erro->text().contains(QStringLiteral("inválidos")));
        QVERIFY(idle(screen));
        QVERIFY(child<QLineEdit>(screen, "passwordField")->isEnabled());
        QVERIFY(_logins.isEmpty());
    }

    // "Acerca de Zerna" from the login screen: the version, the address in use and the files.
    void acercaShowsVersionAndFiles()
    {
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        child<QPushButton>(screen, "acercaButton")->click();
        AcercaDialog *dialog = nullptr;
        // The macro evaluates the expression again until it holds, so each pass repeats the search
        // and assigns the pointer. The comparison with null has to come first, before the dialog
        // is used.
        QTRY_VERIFY((dialog = screen->findChild<AcercaDialog *>()) != nullptr && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Acerca de Zerna"));
        QCOMPARE(child<QLabel>(dialog, "versaoLabel")->text(), QString::fromUtf8(BuildSettings::version));
        QCOMPARE(child<QLabel>(dialog, "servidorLabel")->text(), _service.url().toString());
        // Just the endings are compared, because the folders depend on where the test run keeps
        // its files.
        QVERIFY(child<QLabel>(dialog, "registoLabel")->text().endsWith(QStringLiteral("zerna.log")));
        QVERIFY(child<QLabel>(dialog, "enviosLabel")->text().endsWith(QStringLiteral("envios.db")));
        QVERIFY(child<QLabel>(dialog, "definicoesLabel")->text().endsWith(QStringLiteral(".ini")));
        // The send journal and the diagnostic log are named apart: "registo" would say both.
        const QStringList rotulos = [dialog] {
            QStringList textos;
            // These captions are looked for by their text, so the texts of all the labels in the
            // dialog are collected first.
            for (const QLabel *l : dialog->findChildren<QLabel *>()) {
                textos.append(l->text());
            }
            return textos;
        }();
        QVERIFY(rotulos.contains(QStringLiteral("Envios guardados neste posto")));
        QVERIFY(rotulos.contains(QStringLiteral("Ficheiro de diagnóstico")));
        QCOMPARE(child<QPushButton>(dialog, "abrirPastaButton")->text(), QStringLiteral("Abrir pasta"));

        // Nothing here opens a folder (the offscreen platform has no file manager): the folder's
        // path shows instead, selectable, with a button that copies it.
        auto *semGestor = child<QWidget>(dialog, "pastaSemGestor");
        QVERIFY(!semGestor->isVisible());
        child<QPushButton>(dialog, "abrirPastaButton")->click();
        QTRY_VERIFY(semGestor->isVisible());
        // The expected folder is derived from the log file shown in the dialog: the absolute path
        // without the file name.
        const QString pasta = QFileInfo(child<QLabel>(dialog, "registoLabel")->text()).absolutePath();
        auto *caminho = child<QLineEdit>(dialog, "pastaCaminho");
        QCOMPARE(caminho->text(), pasta);
        QVERIFY(caminho->isReadOnly());
        // Emptied first, so the comparison below can pass only if the button really copied the
        // path.
        QGuiApplication::clipboard()->clear();
        child<QPushButton>(dialog, "copiarCaminhoButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), pasta);
        dialog->accept();
    }

    // The box calls the state: unticking forgets the remembered password at once.
    void untickingForgets()
    {
        const QString address = _service.url().toString();
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = address}));
        // The entry has to be there before the screen loads, so that the box starts ticked and the
        // click unticks it.
        storeLogin(address, QStringLiteral("rui"), QStringLiteral("pw"));
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        auto *box = child<QCheckBox>(screen, "guardarSenhaCheck");
        QVERIFY(box->isChecked());
        box->click();
        QTRY_VERIFY(idle(screen));
        QVERIFY(!box->isChecked());
        // Asks the credential store itself, since an unticked box alone would not show that the
        // entry is gone.
        QVERIFY(!storedLogin(address).has_value());
    }

    // The settings dialog opens from the screen; "Guardar" saves and shows the notice.
    void settingsDialogSaves()
    {
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = _service.url().toString()}));
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        child<QPushButton>(screen, "configuracaoButton")->click();
        ConfigDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = _root->findChild<ConfigDialog *>()) != nullptr && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Configuração local"));
        auto *porta = child<QLineEdit>(dialog, "portaField");
        porta->clear();
        // The blanks are typed on purpose: " COM4 " has to reach the settings as "COM4".
        QTest::keyClicks(porta, QStringLiteral(" COM4 "));
        child<QPushButton>(dialog, "guardarButton")->click();
        QTRY_COMPARE(screen->snackBar()->currentText(), QStringLiteral("Configuração guardada."));
        // The saved value has to be in two places, on disk for the next start and in the state for
        // the login that follows.
        QCOMPARE(storedConfig().portaCom(), QStringLiteral("COM4"));
        QCOMPARE(screen->state()->config().portaCom(), QStringLiteral("COM4"));
        // findChild also finds hidden widgets, so this waits until the dialog is destroyed and not
        // merely closed.
        QTRY_VERIFY(_root->findChild<ConfigDialog *>() == nullptr);
    }

    // The user name the operator typed survives a save from the dialog, whatever the dialog did
    // to the address; the field is not left blank to say "Obrigatório" at the next login.
    void settingsDialogKeepsTypedUser_data()
    {
        QTest::addColumn<QString>("remembered"); // user remembered for the address at start
        QTest::addColumn<QString>("newHost");    // typed into "Servidor do serviço"; empty: left alone
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password"); // the password field afterwards

        QTest::newRow("same address") << QString() << QString() << "ana"
                                      << "";
        QTest::newRow("same address, typed over the remembered user") << "rui" << QString() << "ana"
                                                                      << "pw";
        QTest::newRow("new address without credentials") << QString() << "terceiro.example.pt"
                                                         << "ana"
                                                         << "";
        // The test stores "rui" / "pa" for this host. The password comes from that entry while the
        // user name stays the typed "ana", so the two fields are filled from different sources.
        QTest::newRow("new address remembering another user") << QString() << "outro.example.pt"
                                                              << "ana"
                                                              << "pa";
    }

    void settingsDialogKeepsTypedUser()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, newHost);
        QFETCH(QString, typed);
        const QString address = _service.url().toString();
        const QString other = QStringLiteral("https://outro.example.pt/service.asmx");
        const QString third = QStringLiteral("https://terceiro.example.pt/service.asmx");
        // A leftover entry for the third address would fill the password that its row expects to
        // be empty. The same entries are removed again at the end of the test.
        TestSupport::ServiceFixture::forgetLogins({other, third});
        storeLogin(other, QStringLiteral("rui"), QStringLiteral("pa"));
        if (!remembered.isEmpty()) {
            storeLogin(address, remembered, QStringLiteral("pw"));
        }
        ConfigStorage().save(AppConfig(AppConfig::Values{.servidorSoap = address}));
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        auto *utilizador = child<QLineEdit>(screen, "utilizadorField");
        // With nothing remembered the settings hold the default user, which the screen shows as an
        // empty field, so both kinds of row can compare with the column.
        QCOMPARE(utilizador->text(), remembered);
        // Typing then replaces the remembered name; otherwise "rui" and "ana" would end up joined.
        utilizador->selectAll();
        QTest::keyClicks(utilizador, typed);

        child<QPushButton>(screen, "configuracaoButton")->click();
        ConfigDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = _root->findChild<ConfigDialog *>()) != nullptr && dialog->isVisible());
        QCOMPARE(child<QLineEdit>(dialog, "configUtilizadorField")->text(), typed);
        if (!newHost.isEmpty()) {
            auto *servidor = child<QLineEdit>(dialog, "servidorField");
            servidor->selectAll();
            // Just the host is typed. For "pa" to appear afterwards it has to become the full
            // https address, path included, under which the entry was stored.
            QTest::keyClicks(servidor, newHost);
        }
        child<QPushButton>(dialog, "guardarButton")->click();
        QTRY_COMPARE(screen->snackBar()->currentText(), QStringLiteral("Configuração guardada."));
        QTRY_VERIFY(idle(screen));
        QCOMPARE(utilizador->text(), typed);
        QCOMPARE(screen->state()->utilizador(), typed);
        QTEST(child<QLineEdit>(screen, "passwordField")->text(), "password");
        QCOMPARE(storedConfig().utilizador(), typed);

        // A login attempt without a password marks only the password.
        if (child<QLineEdit>(screen, "passwordField")->text().isEmpty()) {
            // Reached by the rows with an empty password, the first and the third. The others
            // would send a real request, for which no reply is queued.
            child<QPushButton>(screen, "entrarButton")->click();
            QTRY_VERIFY(child<QLabel>(screen, "passwordErro")->isVisible());
            QVERIFY(!child<QLabel>(screen, "utilizadorErro")->isVisible());
        }
        TestSupport::ServiceFixture::forgetLogins({address, other, third});
    }

    void settingsDialogCancelled()
    {
        const AppConfig before(AppConfig::Values{.servidorSoap = _service.url().toString()});
        ConfigStorage().save(before);
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        // Counts the saves over both dialogs of this test, so it has to be created before the
        // first one opens.
        QSignalSpy saves(screen->state(), &LoginScreenState::configuracaoGuardada);
        child<QPushButton>(screen, "configuracaoButton")->click();
        ConfigDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = _root->findChild<ConfigDialog *>()) != nullptr && dialog->isVisible());
        QTest::keyClicks(child<QLineEdit>(dialog, "portaField"), QStringLiteral("9"));
        child<QPushButton>(dialog, "cancelarButton")->click();
        // The wait matters for the second half: while the cancelled dialog still existed, the next
        // search could find it instead of the new one.
        QTRY_VERIFY(_root->findChild<ConfigDialog *>() == nullptr);
        QCOMPARE(screen->snackBar()->currentText(), QString());
        QCOMPARE(storedConfig(), before);

        // A later dialog, saved with another field changed, is seen through: by then anything the
        // cancelled one might have set off has happened. Only this one was saved, without the 9.
        child<QPushButton>(screen, "configuracaoButton")->click();
        QTRY_VERIFY((dialog = _root->findChild<ConfigDialog *>()) != nullptr && dialog->isVisible());
        // The second dialog starts from the settings in use, so the 9 typed into the cancelled one
        // does not come back.
        QCOMPARE(child<QLineEdit>(dialog, "portaField")->text(), before.portaCom());
        auto *intervalo = child<QLineEdit>(dialog, "intervaloField");
        intervalo->clear();
        QTest::keyClicks(intervalo, QStringLiteral("45"));
        child<QPushButton>(dialog, "guardarButton")->click();
        QTRY_COMPARE(screen->snackBar()->currentText(), QStringLiteral("Configuração guardada."));
        QTRY_VERIFY(_root->findChild<ConfigDialog *>() == nullptr);
        // Two dialogs were opened and one was saved.
        QCOMPARE(saves.count(), 1);
        QCOMPARE(storedConfig().intervaloAtualizacao(), qint64(45));
        QCOMPARE(storedConfig().portaCom(), before.portaCom());
    }

    // The screen goes away with its dialog open: nothing is saved and nothing crashes.
    void screenGoneWithDialogOpen()
    {
        const AppConfig before(AppConfig::Values{.servidorSoap = _service.url().toString()});
        ConfigStorage().save(before);
        LoginScreen *screen = makeScreen();
        QTRY_VERIFY(idle(screen));
        child<QPushButton>(screen, "configuracaoButton")->click();
        // A QPointer becomes null when its object is destroyed, so it can be examined after the
        // screen has taken the dialog with it.
        QPointer<ConfigDialog> dialog;
        QTRY_VERIFY((dialog = _root->findChild<ConfigDialog *>()) != nullptr);
        // Deleting a child by hand takes it off its parent's list, so _root does not delete it a
        // second time in cleanup().
        delete screen;
        QVERIFY(dialog.isNull());
        // A marker queued now runs after everything the deletion queued.
        bool markerRan = false;
        QMetaObject::invokeMethod(
            qApp, [&markerRan] { markerRan = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(markerRan);
        QCOMPARE(storedConfig(), before);
    }
};

// Widgets need a QApplication, which this main creates. The moc file is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstLoginScreen)
#include "tst_login_screen.moc"
