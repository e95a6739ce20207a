/*
 * Checks the logic behind the login screen without any widgets, by calling the operations of
 * LoginScreenState directly. A typical test stores settings and perhaps credentials, queues a
 * reply on the local HTTPS service, makes a state with makeState and waits for its load. It then
 * sets the fields, runs a login or the settings step, and compares the state, the requests
 * received, the settings on disk and the credential store. The load has to end before the other
 * operations start. Tests about overlapping or abandoned logins keep the task instead of waiting
 * for it, and so act while the request is still open.
 */
#include "l10n/app_localizations_pt.h"
#include "login_test_support.h"
#include "screens/login_screen_state.h"

#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;
using namespace LoginTest;
using Erro = LoginScreenState::Erro;

// Lets the type be used as a column of a test table. The declaration has to stand at global scope
// and before the first use.
Q_DECLARE_METATYPE(std::optional<Erro>)

namespace {

// What the login meets in a row of entrar(). Four of the values choose the reply to queue;
// Inalcancavel queues none and changes the address instead.
enum class Servico { Aceita, Recusa, Fault, Inalcancavel, Silencio };

// How a login fails, for the table of causes.
enum class Falha {
    PalavraPasseErrada, // the simulated service refuses it
    // Made by pointing the settings at kUnreachable; the test service itself keeps running.
    ServicoParado,
    // The request is accepted and left unanswered, so the client's own time limit has to end it.
    Silencio,
    // The issuer is still trusted here; it is the name in the certificate that does not match the
    // host.
    CertificadoDeOutroNome,
    // The certificate stays as it is and the client's list of trusted issuers is changed.
    EntidadeDesconhecida,
    PaginaHtml500,
    Fault,
    FechoSemResposta,
};

// Nothing listens on port 443 of this loopback address.
const QString kUnreachable = QStringLiteral("https://127.254.254.253/service.asmx");
// This address and the next serve as keys for settings and credentials. No test sends a login to
// them.
const QString kOtherAddress = QStringLiteral("https://outro.example.pt/service.asmx");
const QString kThirdAddress = QStringLiteral("https://terceiro.example.pt/service.asmx");

} // namespace

// The enums live in an unnamed namespace, but the macro has to be used outside any namespace.
Q_DECLARE_METATYPE(Servico)
Q_DECLARE_METATYPE(Falha)

class TstLoginState final : public QObject {
    Q_OBJECT

    TestSupport::ServiceFixture _fixture;
    // Refers into _fixture, which therefore has to stay declared before it.
    HttpsJobService &_service = _fixture.service;
    // Taken from the running service in initTestCase() and read again after causaDaFalha()
    // restarts it.
    QString _address;

    // A screen state as the view makes it, with a short bound on the login request.
    std::unique_ptr<LoginScreenState> makeState(QList<AppConfig> *logins, std::chrono::milliseconds timeout = 3s)
    {
        LoginScreenState::Options options;
        options.clientTimeout = timeout;
        return std::make_unique<LoginScreenState>(
            [logins](AppConfig c) {
                // A test that does not care about logins passes null. Otherwise the list has to
                // outlive the state, which is why the tests declare it first.
                if (logins) {
                    logins->append(std::move(c));
                }
            },
            options);
    }

    // Goes through the store's own save, which leaves the session token out. A test that needs a
    // token on disk uses storeRaw instead.
    void saveSettings(const AppConfig &config) { ConfigStorage().save(config); }

    // Fields not named here keep their defaults. The default user name is special: the screen
    // shows it as an empty field.
    AppConfig settingsFor(const QString &address, const QString &utilizador = AppConfig::defaultUtilizador())
    {
        return AppConfig(AppConfig::Values{.servidorSoap = address, .utilizador = utilizador});
    }

    // A failing QVERIFY returns from this helper and not from the test that called it. The failure
    // is recorded, but the calling test goes on.
    static void checkIdle(const LoginScreenState &state)
    {
        QVERIFY(!state.carregando());
        QVERIFY(!state.entrando());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(_fixture.startWithKeyring(), qPrintable(_fixture.errorString()));
        _address = _service.url().toString();
        // Credentials are stored here under _address but looked up with the address from the
        // settings. If normalising changed it, the two keys would differ and the tests about
        // remembered logins would find nothing.
        QCOMPARE(AppConfig::normalizarServidorSoap(_address), _address);
    }

    // Runs before every test and every table row. Credentials are cleared address by address, in
    // addition to the settings, so an entry one row has left cannot tick the box in the next.
    void init()
    {
        QVERIFY2(_fixture.resetSettings(), qPrintable(_fixture.errorString()));
        TestSupport::ServiceFixture::forgetLogins({_address, kOtherAddress, kThirdAddress, kUnreachable});
        // An empty handler takes away one that an earlier test may have installed, so the replies
        // queued by the next test are used.
        _service.setHandler({});
    }

    void carregarConfig_data()
    {
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("userField");
        QTest::addColumn<QString>("passwordField");
        QTest::addColumn<bool>("box");
        QTest::newRow("default user shows empty") << AppConfig::defaultUtilizador() << false << ""
                                                  << "" << false;
        QTest::newRow("other user shown") << "ana@vidros.pt" << false << "ana@vidros.pt"
                                          << "" << false;
        QTest::newRow("remembered credentials fill both") << AppConfig::defaultUtilizador() << true << "rui@vidros.pt"
                                                          << "  s3gredo " << true;
        // Both sources name a user. The one from the credentials entry is shown, together with its
        // own password, so the pair on screen belongs together.
        QTest::newRow("remembered user wins over stored") << "ana@vidros.pt" << true << "rui@vidros.pt"
                                                          << "  s3gredo " << true;
    }

    void carregarConfig()
    {
        QFETCH(QString, storedUser);
        QFETCH(bool, remembered);
        saveSettings(settingsFor(_address, storedUser));
        if (remembered) {
            storeLogin(_address, QStringLiteral("rui@vidros.pt"), QStringLiteral("  s3gredo "));
        }
        auto state = makeState(nullptr);
        // The state counts as loading from its construction, before the load has been started, so
        // a view never sees it idle with fields not yet filled.
        QVERIFY(state->carregando());
        run(state->_carregarConfig());
        checkIdle(*state);
        QTEST(state->utilizador(), "userField");
        QTEST(state->password(), "passwordField");
        QTEST(state->guardarSenha(), "box");
        QVERIFY(!state->erro());
        QCOMPARE(state->config().servidorSoap(), _address);
    }

    // With nothing remembered for the address (the flag beside the settings says so), starting
    // reads no credentials: an entry the program did not write stays unread.
    void startReadsNoCredentialsWhenNoneRemembered()
    {
        saveSettings(settingsFor(_address, QStringLiteral("ana@vidros.pt")));
        // Compared with a known false: an empty optional would be a different answer and would
        // fail here.
        QCOMPARE(LoginCredentials::remembered(_address), std::optional<bool>(false));
        // Written with QtKeychain directly, because LoginCredentials' own save would also mark the
        // address as remembered. The job deletes itself after finishing, so the test does not.
        auto *job = new QKeychain::WritePasswordJob(LoginCredentials::serviceName());
        job->setKey(LoginCredentials::_key(_address));
        job->setTextData(QStringLiteral(R"({"user":"rui@vidros.pt","password":"s3gredo"})"));
        // The spy has to be connected before the job starts, so that the finished signal cannot be
        // missed.
        QSignalSpy written(job, &QKeychain::Job::finished);
        job->start();
        QVERIFY(written.wait(10000));

        auto state = makeState(nullptr);
        run(state->_carregarConfig());
        checkIdle(*state);
        QCOMPARE(state->utilizador(), QStringLiteral("ana@vidros.pt"));
        QCOMPARE(state->password(), QString());
        QVERIFY(!state->guardarSenha());
        QVERIFY(!state->erro());
    }

    // Starting never logs in by itself, even with a session stored by an earlier run.
    void storedSessionDoesNotLogIn()
    {
        storeRaw(settingsFor(_address).copyWith(QStringLiteral("ana@vidros.pt"),
                                                AppConfig::Changes{.sessao = QStringLiteral("velha")}));
        // Makes sure the token really is on disk. If it had been blanked on the way, the checks
        // below would pass without proving anything.
        QCOMPARE(storedConfig().sessao(), QStringLiteral("velha"));
        QList<AppConfig> logins;
        auto state = makeState(&logins);
        run(state->_carregarConfig());
        QVERIFY(logins.isEmpty());
        QVERIFY(_service.requests().isEmpty());
    }

    // Each row gives the service's behaviour, the box, an optional earlier entry and the typed
    // fields, then the expected outcome. The earlier entry is "antigo" / "antiga", so a row that
    // expects it back shows that the login left the store alone.
    void entrar_data()
    {
        QTest::addColumn<Servico>("servico");
        QTest::addColumn<bool>("guardar");
        QTest::addColumn<bool>("rememberedBefore");
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<std::optional<Erro>>("erro");
        QTest::addColumn<QString>("rememberedUser"); // empty: nothing remembered
        QTest::addColumn<QString>("rememberedPassword");

        // Values streamed into a row must have exactly the type of the column, so the optionals
        // are made here instead of passing a bare Erro.
        const std::optional<Erro> none;
        const std::optional<Erro> auth = Erro::Autenticacao;
        QTest::newRow("ok, box ticked: remembered") << Servico::Aceita << true << false << "rui"
                                                    << "pw" << true << none << "rui"
                                                    << "pw";
        QTest::newRow("ok, box unticked: nothing stored") << Servico::Aceita << false << false << "rui"
                                                          << "pw" << true << none << ""
                                                          << "";
        // An unticked box at login means "do not write". It does not erase what is already stored.
        QTest::newRow("ok, box unticked: earlier entry untouched") << Servico::Aceita << false << true << "rui"
                                                                   << "pw" << true << none << "antigo"
                                                                   << "antiga";
        // The user name is trimmed from "  rui  " to "rui", while the password goes out and is
        // stored with all its blanks, since these may be part of it.
        QTest::newRow("blanks: user trimmed, password kept") << Servico::Aceita << true << false << "  rui  "
                                                             << "  p w  " << true << none << "rui"
                                                             << "  p w  ";
        QTest::newRow("wrong password") << Servico::Recusa << true << false << "rui"
                                        << "errada" << false << auth << ""
                                        << "";
        // The box is ticked and an entry exists, yet the entry survives: credentials are replaced
        // after a successful login, not after a failed one.
        QTest::newRow("service fault") << Servico::Fault << true << true << "rui"
                                       << "pw" << false << auth << "antigo"
                                       << "antiga";
        QTest::newRow("unreachable service") << Servico::Inalcancavel << true << false << "rui"
                                             << "pw" << false << auth << ""
                                             << "";
        QTest::newRow("time-out") << Servico::Silencio << true << false << "rui"
                                  << "pw" << false << auth << ""
                                  << "";
    }

    void entrar()
    {
        QFETCH(Servico, servico);
        QFETCH(bool, guardar);
        QFETCH(bool, rememberedBefore);
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(bool, loggedIn);
        QFETCH(QString, rememberedUser);
        QFETCH(QString, rememberedPassword);

        // The unreachable row differs in the address alone. The later checks use this variable, so
        // that the settings and the credentials are looked up under the right key.
        const QString address = servico == Servico::Inalcancavel ? kUnreachable : _address;
        // The session server and company are values a login replaces, and "COM7" is one it has to
        // leave alone. Together they show that the result is merged into the settings instead of
        // starting from defaults.
        const AppConfig before = AppConfig(AppConfig::Values{.servidorSoap = address,
                                                             .servidorSessao = QStringLiteral("antigo-srv"),
                                                             .empresa = QStringLiteral("EMP9"),
                                                             .portaCom = QStringLiteral("COM7")});
        saveSettings(before);
        switch (servico) {
        case Servico::Aceita:
            // The service reports "rui.reportado" although "rui" was typed. This tells the two
            // apart below: the settings take the reported name, the credential store keeps the
            // typed one.
            _service.enqueue(accessOk(QStringLiteral("TOKEN-1"), QStringLiteral("EMP1"),
                                      QStringLiteral("rui.reportado"), QStringLiteral("srv-3")));
            break;
        case Servico::Recusa:
            _service.enqueue(accessRefused());
            break;
        case Servico::Fault:
            _service.enqueue(ScriptedReply::soapFault(QStringLiteral("Falha interna")));
            break;
        case Servico::Silencio:
            _service.enqueue(ScriptedReply::stall());
            break;
        case Servico::Inalcancavel:
            break;
        }

        QList<AppConfig> logins;
        // A silent service is given 400 ms so that the row ends quickly. The other rows get 5 s,
        // so a slow machine does not turn them into time-outs.
        auto state = makeState(&logins, servico == Servico::Silencio ? 400ms : 5s);
        run(state->_carregarConfig());
        QVERIFY(!state->guardarSenha());
        // An entry written after the screen loaded (the box stays as it was).
        if (rememberedBefore) {
            // Written earlier, it would have been loaded, and the box would start ticked with the
            // fields filled in.
            storeLogin(address, QStringLiteral("antigo"), QStringLiteral("antiga"));
        }
        // Done after the load, because loading sets the box from what is stored.
        if (guardar) {
            run(state->_alterarGuardarSenha(true));
        }
        state->setUtilizador(typedUser);
        state->setPassword(typedPassword);
        QSignalSpy changes(state.get(), &LoginScreenState::changed);
        run(state->_entrar());

        checkIdle(*state);
        QTEST(state->erro(), "erro");
        QCOMPARE(logins.size(), loggedIn ? 1 : 0);
        QVERIFY(!state->utilizadorObrigatorio() && !state->passwordObrigatorio());

        // A login to the unreachable address does not come to this service, so there is no request
        // to examine in that row.
        if (servico != Servico::Inalcancavel) {
            QCOMPARE(_service.requests().size(), 1);
            const QString body = _service.requests().constFirst().bodyText();
            // The body is compared as sent: for "  rui  " it has to contain the element with
            // "rui", and the password element below with the text exactly as typed.
            QVERIFY2(body.contains(QStringLiteral("<Username>%1</Username>").arg(typedUser.trimmed())),
                     qPrintable(body));
            QVERIFY2(body.contains(QStringLiteral("<Password>%1</Password>").arg(typedPassword)), qPrintable(body));
        }

        const AppConfig stored = storedConfig();
        if (loggedIn) {
            const AppConfig &novo = logins.constFirst();
            QCOMPARE(novo.sessao(), QStringLiteral("TOKEN-1"));
            QCOMPARE(novo.empresa(), QStringLiteral("EMP1"));
            QCOMPARE(novo.utilizador(), QStringLiteral("rui.reportado"));
            QCOMPARE(novo.servidorSessao(), QStringLiteral("srv-3"));
            QCOMPARE(novo.portaCom(), QStringLiteral("COM7"));
            // The address in use is not replaced by the server name in the answer; "srv-3" goes to
            // its own field.
            QCOMPARE(novo.servidorSoap(), address);
            // The stored copy carries the login result, but not the bearer token.
            QCOMPARE(stored.utilizador(), QStringLiteral("rui.reportado"));
            QCOMPARE(stored.empresa(), QStringLiteral("EMP1"));
            QCOMPARE(stored.servidorSessao(), QStringLiteral("srv-3"));
            QCOMPARE(stored.sessao(), QString());
        } else {
            // After a failure the whole record has to be equal to the one saved at the start,
            // "EMP9" and "antigo-srv" included.
            QCOMPARE(stored, before);
        }

        const std::optional<StoredLogin> remembered = storedLogin(address);
        if (rememberedUser.isEmpty()) {
            QVERIFY(!remembered.has_value());
        } else {
            // Checked before the entry is read, as the optional may be empty.
            QVERIFY(remembered.has_value());
            QCOMPARE(remembered->user, rememberedUser);
            QCOMPARE(remembered->password, rememberedPassword);
        }
    }

    // Every failed login shows the same sentence and, under it, the class of its cause.
    void causaDaFalha_data()
    {
        QTest::addColumn<Falha>("falha");
        QTest::addColumn<QString>("linha"); // %1: the service's host
        QTest::newRow("wrong password") << Falha::PalavraPasseErrada
                                        << "O serviço recusou o utilizador ou a palavra-passe.";
        QTest::newRow("service down") << Falha::ServicoParado << "Não foi possível ligar a %1.";
        QTest::newRow("time-out") << Falha::Silencio << "O serviço não respondeu a tempo.";
        QTest::newRow("certificate for another name")
            << Falha::CertificadoDeOutroNome
            << "O certificado do serviço não é de confiança (emitido para outro nome).";
        QTest::newRow("untrusted CA") << Falha::EntidadeDesconhecida
                                      << "O certificado do serviço não é de confiança (emitido por uma entidade "
                                         "desconhecida).";
        QTest::newRow("HTML 500 page") << Falha::PaginaHtml500 << "O serviço respondeu de forma inesperada.";
        QTest::newRow("SOAP fault") << Falha::Fault << "O serviço respondeu de forma inesperada.";
        QTest::newRow("closed without an answer")
            << Falha::FechoSemResposta << "A ligação a %1 foi interrompida antes da resposta.";
    }

    // Each case prepares one way to fail, then all of them run the same login with the password
    // "errada". The error value is the same in every row; the text of the cause tells them apart.
    void causaDaFalha()
    {
        QFETCH(Falha, falha);
        QFETCH(QString, linha);
        QString address = _address;
        // The default TLS configuration belongs to the whole process, so a copy is kept to put
        // back afterwards.
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        // A failing check returns from the test at once. The guard runs on that way out too, so
        // later rows do not inherit the changed trust list, certificate or queue.
        const auto restore = qScopeGuard([&] {
            QSslConfiguration::setDefaultConfiguration(trusted);
            // Nothing left queued for the next test; the double's own certificate back.
            _service.start();
            // Read again because the address may have changed with the restart.
            _address = _service.url().toString();
        });
        switch (falha) {
        case Falha::PalavraPasseErrada:
            QVERIFY2(_fixture.serveSimulator(QStringLiteral("SESS-1")), qPrintable(_fixture.errorString()));
            // The simulator expects "certa" and the test types "errada", so the refusal comes from
            // a real comparison and not from a scripted reply.
            _fixture.simulator.setPassword(QStringLiteral("certa"));
            break;
        case Falha::ServicoParado:
            address = kUnreachable;
            break;
        case Falha::Silencio:
            _service.enqueue(ScriptedReply::stall());
            break;
        case Falha::CertificadoDeOutroNome:
            _service.presentCertificateFor(QHostAddress(QStringLiteral("127.254.254.252")));
            break;
        case Falha::EntidadeDesconhecida: {
            QSslConfiguration untrusted = trusted;
            // Replacing the list with the system's issuers drops the one that signed the test
            // service's certificate.
            untrusted.setCaCertificates(QSslConfiguration::systemCaCertificates());
            // Has to be in place before the login opens its connection; the guard above restores
            // the earlier configuration.
            QSslConfiguration::setDefaultConfiguration(untrusted);
            break;
        }
        case Falha::PaginaHtml500:
            _service.enqueue(ScriptedReply::html(500, "<html><body><h1>Internal Server Error</h1></body></html>"));
            break;
        case Falha::Fault:
            _service.enqueue(ScriptedReply::soapFault(QStringLiteral("Falha interna")));
            break;
        case Falha::FechoSemResposta:
            _service.enqueue(ScriptedReply::closeWithoutAnswer());
            break;
        }
        storeRaw(settingsFor(address));
        QList<AppConfig> logins;
        auto state = makeState(&logins, falha == Falha::Silencio ? 400ms : 5s);
        run(state->_carregarConfig());
        state->setUtilizador(QStringLiteral("rui"));
        state->setPassword(QStringLiteral("errada"));
        run(state->_entrar());

        checkIdle(*state);
        QVERIFY(logins.isEmpty());
        QCOMPARE(state->erro(), std::optional<Erro>(Erro::Autenticacao));
        // Has to hold before the cause is dereferenced below.
        QVERIFY(state->causaErro().has_value());
        const AppLocalizationsPt l10n;
        QCOMPARE(l10n.loginFailed(),
                 QStringLiteral("Não foi possível autenticar. Confirme os dados e tente novamente."));
        const QString host = QUrl(address).host();
        // The placeholder is filled in only where the row has one. "Não foi possível ligar a %1."
        // gets the host of the address, without its port or path, and the other lines are compared
        // as they are.
        QCOMPARE(LoginScreenState::textoCausa(l10n, *state->causaErro()),
                 linha.contains(QLatin1String("%1")) ? linha.arg(host) : linha);
    }

    // The token never reaches the settings file in clear text.
    void tokenNotOnDisk()
    {
        saveSettings(settingsFor(_address));
        _service.enqueue(
            accessOk(QStringLiteral("SEGREDO-DE-SESSAO"), QStringLiteral("E"), QStringLiteral("u"), QString()));
        QList<AppConfig> logins;
        auto state = makeState(&logins);
        run(state->_carregarConfig());
        state->setUtilizador(QStringLiteral("u"));
        state->setPassword(QStringLiteral("palavra-muito-secreta"));
        // With the box ticked the password is stored too, so this run writes both secrets and the
        // search below covers both.
        run(state->_alterarGuardarSenha(true));
        run(state->_entrar());
        QCOMPARE(logins.size(), 1);
        // Reads the files as raw bytes, subfolders included, so a secret would be found whichever
        // settings file or key it had been written to.
        QDirIterator files(_fixture.settingsPath(), QDir::Files, QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY(!content.contains("SEGREDO-DE-SESSAO"));
            QVERIFY(!content.contains("palavra-muito-secreta"));
            ++seen;
        }
        // An empty or wrong folder would let the loop pass without having looked at anything.
        QVERIFY(seen > 0);
    }

    // A row names the field or fields that have to be marked. The other field is filled, which
    // shows that each mark stands on its own.
    void validation_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("userRequired");
        QTest::addColumn<bool>("passwordRequired");
        QTest::newRow("both empty") << ""
                                    << "" << true << true;
        QTest::newRow("user blanks only") << "   "
                                          << "pw" << true << false;
        // Blanks around a password are kept, but a password of nothing else counts as not filled
        // in.
        QTest::newRow("password blanks only") << "rui"
                                              << "  " << false << true;
    }

    void validation()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        saveSettings(settingsFor(_address));
        QList<AppConfig> logins;
        auto state = makeState(&logins);
        run(state->_carregarConfig());
        state->setUtilizador(user);
        state->setPassword(password);
        run(state->_entrar());
        QTEST(state->utilizadorObrigatorio(), "userRequired");
        QTEST(state->passwordObrigatorio(), "passwordRequired");
        checkIdle(*state);
        QVERIFY(logins.isEmpty());
        // The fields are checked before anything is sent, so neither a request nor a login comes
        // out of an incomplete form.
        QVERIFY(_service.requests().isEmpty());

        // The marks go as soon as the fields are filled.
        state->setUtilizador(QStringLiteral("rui"));
        state->setPassword(QStringLiteral("pw"));
        QVERIFY(!state->utilizadorObrigatorio() && !state->passwordObrigatorio());
        // With both fields filled the attempt reaches the service. Its refusal is a matter for the
        // error line and does not bring the marks back.
        _service.enqueue(accessRefused());
        run(state->_entrar());
        QVERIFY(!state->utilizadorObrigatorio() && !state->passwordObrigatorio());
    }

    // The function returns true for a text that fills a required field: " a " passes, while an
    // empty text or one made of blanks and tabs does not.
    void obrigatorio()
    {
        QVERIFY(!LoginScreenState::_obrigatorio(QString()));
        QVERIFY(!LoginScreenState::_obrigatorio(QStringLiteral(" \t ")));
        QVERIFY(LoginScreenState::_obrigatorio(QStringLiteral(" a ")));
    }

    // Unticking forgets at once; ticking stores nothing by itself.
    void guardarSenhaBox()
    {
        saveSettings(settingsFor(_address));
        storeLogin(_address, QStringLiteral("rui"), QStringLiteral("pw"));
        auto state = makeState(nullptr);
        run(state->_carregarConfig());
        QVERIFY(state->guardarSenha());
        // Unticking removes the entry from the store during this call, without waiting for a
        // login.
        run(state->_alterarGuardarSenha(false));
        checkIdle(*state);
        QVERIFY(!state->guardarSenha());
        QVERIFY(!storedLogin(_address).has_value());
        run(state->_alterarGuardarSenha(true));
        QVERIFY(state->guardarSenha());
        // The ticked box is just a wish until a login succeeds, so the entry forgotten above does
        // not return.
        QVERIFY(!storedLogin(_address).has_value());
        // An optional without a value is treated like an unticked box.
        run(state->_alterarGuardarSenha(std::nullopt));
        QVERIFY(!state->guardarSenha());
        QVERIFY(!state->erro());
    }

    // The first three columns are what the dialog gives back, the last three what the login fields
    // have to show afterwards. An empty address means that the dialog leaves it unchanged.
    void abrirConfiguracao_data()
    {
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QString>("dialogUser");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("userField");
        QTest::addColumn<QString>("passwordField");
        QTest::addColumn<bool>("box");

        // At the start: remembered "rui"/"pw" for the service address, "outro" has "ana"/"pa".
        QTest::newRow("same address keeps password and box") << QString() << "rui" << false << "rui"
                                                             << "pw" << true;
        // The entry for this address is "ana" / "pa". Its password is taken and the box ticked,
        // but the user name is the "rui" set in the dialog.
        QTest::newRow("address with credentials: filled and ticked, user from the dialog")
            << kOtherAddress << "rui" << false << "rui"
            << "pa" << true;
        QTest::newRow("address without credentials: emptied and unticked") << kThirdAddress << "rui" << false << "rui"
                                                                           << "" << false;
        // The default user name is shown as an empty field here too, as it is after loading.
        QTest::newRow("default user from the dialog shows empty")
            << kThirdAddress << AppConfig::defaultUtilizador() << false << ""
            << "" << false;
        // The dialog was given another address and the user "x". Neither may show up anywhere
        // after a cancel.
        QTest::newRow("cancelled: nothing changes") << kOtherAddress << "x" << true << "rui"
                                                    << "pw" << true;
    }

    void abrirConfiguracao()
    {
        QFETCH(QString, newAddress);
        QFETCH(QString, dialogUser);
        QFETCH(bool, cancelled);
        if (newAddress.isEmpty()) {
            newAddress = _address;
        }
        const AppConfig initial = settingsFor(_address);
        saveSettings(initial);
        storeLogin(_address, QStringLiteral("rui"), QStringLiteral("pw"));
        storeLogin(kOtherAddress, QStringLiteral("ana"), QStringLiteral("pa"));

        auto state = makeState(nullptr);
        run(state->_carregarConfig());
        QCOMPARE(state->utilizador(), QStringLiteral("rui"));
        QSignalSpy saved(state.get(), &LoginScreenState::configuracaoGuardada);

        std::optional<AppConfig> shown;
        // "COM9" is set in every row, so the saved record differs from the initial one even when
        // the address stays the same.
        const AppConfig edited = AppConfig(AppConfig::Values{
            .servidorSoap = newAddress, .utilizador = dialogUser, .portaCom = QStringLiteral("COM9")});
        // Takes the place of the dialog: it is handed the settings to show and returns the edited
        // ones, or an empty optional for a cancel. It writes to a local variable by reference,
        // which is fine because run() waits for the task within this statement.
        run(state->_abrirConfiguracao(
            [&shown, edited, cancelled](AppConfig c) -> QCoro::Task<std::optional<AppConfig>> {
                shown = c;
                co_return cancelled ? std::nullopt : std::optional<AppConfig>(edited);
            }));

        // The dialog opened with the typed user name.
        QVERIFY(shown.has_value());
        // The settings on disk hold the default user, so "rui" can only have come from the login
        // field.
        QCOMPARE(shown->utilizador(), QStringLiteral("rui"));
        checkIdle(*state);
        QTEST(state->utilizador(), "userField");
        QTEST(state->password(), "passwordField");
        QTEST(state->guardarSenha(), "box");
        // A cancel emits no signal, and then both the disk and the state still have to hold the
        // initial record.
        QCOMPARE(saved.size(), cancelled ? 0 : 1);
        QCOMPARE(storedConfig(), cancelled ? initial : edited);
        QCOMPARE(state->config(), cancelled ? initial : edited);
        QVERIFY(!state->erro());
    }

    // The error line of a failed login goes away with the next successful save from the dialog.
    void dialogSaveClearsError()
    {
        saveSettings(settingsFor(_address));
        _service.enqueue(accessRefused());
        auto state = makeState(nullptr);
        run(state->_carregarConfig());
        state->setUtilizador(QStringLiteral("rui"));
        state->setPassword(QStringLiteral("x"));
        run(state->_entrar());
        QCOMPARE(state->erro(), std::optional<Erro>(Erro::Autenticacao));
        // The dialog returns the settings exactly as it got them. Confirming is enough to clear
        // the error, even with nothing changed.
        run(state->_abrirConfiguracao([](AppConfig c) -> QCoro::Task<std::optional<AppConfig>> { co_return c; }));
        QVERIFY(!state->erro());
    }

    // A remembered entry that cannot be read: the new settings are saved and in use, the operator
    // sees the preferences message, and no flag stays set.
    void unreadableCredentialsAfterAddressChange()
    {
        saveSettings(settingsFor(_address));
        auto state = makeState(nullptr);
        run(state->_carregarConfig());
        auto *job = new QKeychain::WritePasswordJob(LoginCredentials::serviceName());
        job->setKey(LoginCredentials::_key(kThirdAddress));
        // The entry exists but is not the JSON object that LoginCredentials expects, so reading it
        // fails, which is a different case from finding no entry.
        job->setTextData(QStringLiteral("não é JSON"));
        QSignalSpy written(job, &QKeychain::Job::finished);
        job->start();
        QVERIFY(written.wait(10000));

        const AppConfig edited = settingsFor(kThirdAddress, QStringLiteral("ana"));
        QSignalSpy saved(state.get(), &LoginScreenState::configuracaoGuardada);
        run(state->_abrirConfiguracao(
            [edited](AppConfig) -> QCoro::Task<std::optional<AppConfig>> { co_return edited; }));
        checkIdle(*state);
        QCOMPARE(state->erro(), std::optional<Erro>(Erro::Preferencias));
        QCOMPARE(storedConfig(), edited);
        QCOMPARE(state->config(), edited);
        // The user name still comes from the dialog, as no name could be taken from the entry.
        QCOMPARE(state->utilizador(), QStringLiteral("ana"));
        // The settings were saved, but the signal behind the success notice stays silent because
        // the operator is shown the error instead.
        QCOMPARE(saved.size(), 0);

        // The same entry at start: the settings still load, the message shows.
        auto again = makeState(nullptr);
        run(again->_carregarConfig());
        checkIdle(*again);
        QCOMPARE(again->erro(), std::optional<Erro>(Erro::Preferencias));
        QCOMPARE(again->config(), edited);
        QCOMPARE(again->utilizador(), QStringLiteral("ana"));
        forgetLogin(kThirdAddress);
    }

    // The screen goes away while the login request runs: the settings are still saved and
    // nothing touches the gone screen.
    void screenGoneDuringLogin()
    {
        saveSettings(settingsFor(_address));
        ScriptedReply slow = accessOk(QStringLiteral("T2"), QStringLiteral("E2"), QStringLiteral("u2"), QString());
        slow.delay = 300ms;
        _service.enqueue(slow);
        QList<AppConfig> logins;
        auto state = makeState(&logins);
        run(state->_carregarConfig());
        state->setUtilizador(QStringLiteral("u2"));
        state->setPassword(QStringLiteral("pw"));
        // Ticked so that the login has two things to store after the screen has gone: the settings
        // and the credentials.
        run(state->_alterarGuardarSenha(true));
        // The task starts at once and runs until it first has to wait, so the request is under way
        // when the call returns. Keeping the task lets the test go on meanwhile.
        QCoro::Task<> login = state->_entrar();
        QVERIFY(state->entrando());
        // Destroys the state about 300 ms before the answer is due, with its login still
        // suspended.
        state.reset();
        // The state is gone and cannot be asked, so the test watches the disk. The settings held
        // the default user before, so "u2" appears there only through the login.
        QTRY_COMPARE_WITH_TIMEOUT(storedConfig().utilizador(), QStringLiteral("u2"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(storedLogin(_address).has_value(), 5000);
        // The callback belongs to the screen, so it must not be called once the screen has gone,
        // although the login itself succeeded.
        QVERIFY(logins.isEmpty());
    }

    // The control for the tests without a store: the keyring session of the tests is found.
    void storeFoundInTheKeyringSession()
    {
        // An empty optional means that there is no reason against using the store, in other words
        // that it is available.
        QCOMPARE(LoginCredentials::unavailableReason(), std::optional<QString>());
        QVERIFY(makeState(nullptr)->guardarSenhaDisponivel());
    }

    void requiredMarkGoesAsTheFieldIsFilled()
    {
        saveSettings(settingsFor(_address));
        auto state = makeState(nullptr);
        run(state->_carregarConfig());
        // A login attempt with both fields empty sets the two marks this test starts from.
        run(state->_entrar());
        QVERIFY(state->utilizadorObrigatorio());
        QVERIFY(state->passwordObrigatorio());
        // Created after the attempt, so its own notifications are not counted.
        QSignalSpy changed(state.get(), &LoginScreenState::changed);
        state->setUtilizador(QStringLiteral("   "));
        QVERIFY(state->utilizadorObrigatorio()); // blanks are not a user name
        state->setUtilizador(QStringLiteral("r"));
        QVERIFY(!state->utilizadorObrigatorio());
        QVERIFY(state->passwordObrigatorio());
        state->setPassword(QStringLiteral("p"));
        QVERIFY(!state->passwordObrigatorio());
        // Three values were set, but the blanks changed neither mark and gave no signal. The "r"
        // and the "p" gave one each.
        QCOMPARE(changed.size(), 2);
        QVERIFY(_service.requests().isEmpty());
    }

    // Escape during a login: the screen is free at once, and the answer, when it comes, neither
    // logs in nor saves anything.
    void abandonedLoginChangesNothing()
    {
        saveSettings(settingsFor(_address));
        ScriptedReply late = accessOk(QStringLiteral("T9"), QStringLiteral("E9"), QStringLiteral("u9"), QString());
        // Replies are handed out in the order of the requests: this one, a success, goes to the
        // abandoned login and the refusal below to the second.
        late.delay = 200ms;
        _service.enqueue(late);
        ScriptedReply later = accessRefused();
        later.delay = 600ms;
        _service.enqueue(later);
        QList<AppConfig> logins;
        auto state = makeState(&logins);
        run(state->_carregarConfig());
        // With the box ticked, a late success that was still acted on would also leave an entry in
        // the credential store, which is checked at the end.
        run(state->_alterarGuardarSenha(true));
        state->setUtilizador(QStringLiteral("u9"));
        state->setPassword(QStringLiteral("pw"));
        QCoro::Task<> first = state->_entrar();
        QVERIFY(state->entrando());
        // Frees the screen without waiting for the request, whose answer still arrives later.
        state->cancelarEntrada();
        QVERIFY(!state->entrando());
        QCOMPARE(state->erro(), std::optional<Erro>());

        // A second attempt, answered after the first: once it has ended the first has too.
        run(state->_entrar());
        // The first task is waited for as well, so the checks below run after both logins have
        // ended.
        run(std::move(first));
        QCOMPARE(_service.requests().size(), 2);
        // The error comes from the second attempt. The first, given up by the operator, leaves
        // none of its own.
        QCOMPARE(state->erro(), std::optional<Erro>(Erro::Autenticacao));
        QVERIFY(!state->entrando());
        QVERIFY(logins.isEmpty());
        QCOMPARE(storedConfig().sessao(), QString());
        // The late answer carried "E9", so finding the default company shows that its result was
        // not saved.
        QCOMPARE(storedConfig().empresa(), settingsFor(_address).empresa());
        QVERIFY(!storedLogin(_address).has_value());
    }

    // No second login while one runs.
    void noOverlappingLogin()
    {
        saveSettings(settingsFor(_address));
        ScriptedReply slow = accessOk(QStringLiteral("T3"), QStringLiteral("E3"), QStringLiteral("u3"), QString());
        slow.delay = 300ms;
        // One reply is queued for what would be two logins; the second call has to return without
        // sending a request.
        _service.enqueue(slow);
        QList<AppConfig> logins;
        auto state = makeState(&logins);
        run(state->_carregarConfig());
        state->setUtilizador(QStringLiteral("u3"));
        state->setPassword(QStringLiteral("pw"));
        QCoro::Task<> first = state->_entrar();
        run(state->_entrar());
        // While a login runs, ticking the box is ignored, so the login ends with the choice it
        // started with.
        run(state->_alterarGuardarSenha(true));
        QVERIFY(!state->guardarSenha());
        bool dialogShown = false;
        run(state->_abrirConfiguracao([&dialogShown](AppConfig c) -> QCoro::Task<std::optional<AppConfig>> {
            dialogShown = true;
            co_return c;
        }));
        QVERIFY(!dialogShown);
        // Waits for the login that was running all along. It has to end normally, undisturbed by
        // the three calls made meanwhile.
        run(std::move(first));
        QCOMPARE(logins.size(), 1);
        QCOMPARE(_service.requests().size(), 1);
    }
};

// The state works without widgets, so an application object without a user interface is enough
// here.
QTEST_GUILESS_MAIN(TstLoginState)
#include "tst_login_state.moc"
