// The login screen with a credential store that cannot be reached (no session bus): every
// failure shows the preferences message, no flag stays set, and a successful login keeps its
// saved settings even though the password could not be remembered.
#include "login_test_support.h"
#include "screens/login_screen_state.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace LoginTest;
using Erro = LoginScreenState::Erro;

class TstLoginStoreFailure final : public QObject {
    Q_OBJECT

    HttpsJobService service_;
    QTemporaryDir settingsDir_;

private slots:
    void initTestCase()
    {
        QVERIFY(settingsDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
        QVERIFY2(service_.start(), qPrintable(service_.errorString()));
        HttpsJobService::trustCaInProcess();
    }

    void failingStore()
    {
        const AppConfig before(AppConfig::Values{.servidorSoap = service_.url().toString(),
                                                 .utilizador = QStringLiteral("ana")});
        ConfigStorage().save(before);
        QList<AppConfig> logins;
        LoginScreenState::Options options;
        options.clientTimeout = 5s;
        options.credentials = LoginCredentials(3s);
        LoginScreenState state([&logins](AppConfig c) { logins.append(c); }, options);

        run(state._carregarConfig());
        QVERIFY(!state.carregando());
        QCOMPARE(state.erro(), std::optional<Erro>(Erro::Preferencias));
        QCOMPARE(state.utilizador(), QStringLiteral("ana"));
        QVERIFY(!state.guardarSenha());

        // Ticking stores nothing, so it cannot fail.
        run(state._alterarGuardarSenha(true));
        QVERIFY(state.guardarSenha());
        QVERIFY(!state.carregando());

        service_.enqueue(accessOk(QStringLiteral("TK"), QStringLiteral("EMP"), QStringLiteral("ana"), QStringLiteral("s1")));
        state.setPassword(QStringLiteral("pw"));
        run(state._entrar());
        QVERIFY(!state.entrando());
        QCOMPARE(state.erro(), std::optional<Erro>(Erro::Preferencias));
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
};

QTEST_GUILESS_MAIN(TstLoginStoreFailure)
#include "tst_login_store_failure.moc"
