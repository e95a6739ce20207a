#include "services/login_credentials.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;

namespace {

// Writes a raw value under a key, bypassing LoginCredentials (for malformed entries).
void writeRaw(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(LoginCredentials::serviceName());
    job->setKey(key);
    job->setTextData(value);
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, [&error](QKeychain::Job *j) { error = j->error(); });
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(error != QKeychain::OtherError || !job, 10000);
}

// QCoro::waitFor never returns when the task throws, so the task is wrapped to hand its
// exception back out.
template<typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::exception_ptr *error)
{
    std::optional<T> result;
    try {
        result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return result;
}

QCoro::Task<bool> guarded(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

template<typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(guarded(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
    else
        Q_UNUSED(result);
}

QString uniqueAddress()
{
    return QStringLiteral("https://h%1.example.pt/service.asmx").arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Runs `call`; true when it threw CredentialStoreException.
template<typename F>
bool failsWithStoreError(F call, QString *message = nullptr)
{
    try {
        call();
    } catch (const CredentialStoreException &e) {
        if (message)
            *message = e.message();
        return true;
    }
    return false;
}

} // namespace

class TstLoginCredentials final : public QObject {
    Q_OBJECT

private:
    bool _child = qEnvironmentVariableIsSet("ZERNA_CREDENTIALS_CHILD");
    QTemporaryDir _settingsDir;

private Q_SLOTS:
    void initTestCase()
    {
        // Nothing here may fall back to the preferences file: point it somewhere we can inspect.
        QVERIFY(_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
        if (_child)
            return;
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "needs a Secret Service: run under tools/with-keyring");
    }

    void key_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::newRow("default endpoint") << "https://zerna.brakon.pt/service.asmx"
                                          << "zerna.login.v1.aHR0cHM6Ly96ZXJuYS5icmFrb24ucHQvc2VydmljZS5hc214";
        QTest::newRow("two padding chars") << "https://a.pt/service.asmx"
                                           << "zerna.login.v1.aHR0cHM6Ly9hLnB0L3NlcnZpY2UuYXNteA==";
        QTest::newRow("url-safe alphabet") << "?" "?" "?>>>~" << "zerna.login.v1.Pz8_Pj4-fg==";
    }
    void key()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(LoginCredentials::_key(address), key);
    }

    void addressSpellingsGiveDifferentKeys()
    {
        const QString a = QStringLiteral("https://mob.example.pt/service.asmx");
        QVERIFY(LoginCredentials::_key(a) != LoginCredentials::_key(a + QLatin1Char('/')));
        QVERIFY(LoginCredentials::_key(a) != LoginCredentials::_key(a.toUpper()));
    }

    void saveLoadClear()
    {
        if (_child)
            QSKIP("parent only");
        const LoginCredentials store;
        const QString a = uniqueAddress();
        const QString b = uniqueAddress();
        QVERIFY(!await(store.load(a)).has_value());

        await(store.save(a, QStringLiteral("ana@example.pt"), QStringLiteral("  p w \" \\ ç  ")));
        await(store.save(b, QStringLiteral("rui"), QStringLiteral("segredo-b")));
        const auto gotA = await(store.load(a));
        QVERIFY(gotA.has_value());
        QCOMPARE(gotA->user, QStringLiteral("ana@example.pt"));
        QCOMPARE(gotA->password, QStringLiteral("  p w \" \\ ç  "));

        // The same address spelled differently finds nothing.
        QVERIFY(!await(store.load(a + QLatin1Char('/'))).has_value());
        QVERIFY(!await(store.load(a.toUpper())).has_value());

        await(store.save(a, QStringLiteral("ana@example.pt"), QStringLiteral("nova")));
        QCOMPARE(await(store.load(a))->password, QStringLiteral("nova"));

        await(store.clear(a));
        QVERIFY(!await(store.load(a)).has_value());
        QCOMPARE(await(store.load(b))->password, QStringLiteral("segredo-b"));
        await(store.clear(b));
        // Clearing what is not there is fine.
        await(store.clear(b));
        await(store.clear(uniqueAddress()));
    }

    void storedValueIsCompactUserThenPassword()
    {
        if (_child)
            QSKIP("parent only");
        const QString a = uniqueAddress();
        await(LoginCredentials().save(a, QStringLiteral("u"), QStringLiteral("p")));
        auto *job = new QKeychain::ReadPasswordJob(LoginCredentials::serviceName());
        job->setKey(LoginCredentials::_key(a));
        QString text;
        bool done = false;
        connect(job, &QKeychain::Job::finished, this, [&](QKeychain::Job *) {
            text = job->textData();
            done = true;
        });
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(text, QStringLiteral("{\"user\":\"u\",\"password\":\"p\"}"));
        await(LoginCredentials().clear(a));
    }

    void malformedEntryFailsLoad_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("not json") << "user=ana";
        QTest::newRow("array") << "[\"ana\",\"pw\"]";
        QTest::newRow("text") << "\"ana\"";
        QTest::newRow("password missing") << "{\"user\":\"ana\"}";
        QTest::newRow("user missing") << "{\"password\":\"pw\"}";
        QTest::newRow("password not text") << "{\"user\":\"ana\",\"password\":1234}";
        QTest::newRow("user null") << "{\"user\":null,\"password\":\"pw\"}";
        QTest::newRow("empty") << "";
    }
    void malformedEntryFailsLoad()
    {
        if (_child)
            QSKIP("parent only");
        QFETCH(QString, value);
        const QString a = uniqueAddress();
        writeRaw(LoginCredentials::_key(a), value);
        QVERIFY(failsWithStoreError([&] { await(LoginCredentials().load(a)); }));
        // The entry is left as it was, and can still be replaced.
        await(LoginCredentials().save(a, QStringLiteral("ana"), QStringLiteral("pw")));
        QCOMPARE(await(LoginCredentials().load(a))->user, QStringLiteral("ana"));
        await(LoginCredentials().clear(a));
    }

    void secretNeverReachesAFileInClear()
    {
        if (_child)
            QSKIP("parent only");
        const QString a = uniqueAddress();
        const QByteArray secret = "pw-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        await(LoginCredentials().save(a, QStringLiteral("ana"), QString::fromLatin1(secret)));
        QCOMPARE(await(LoginCredentials().load(a))->password.toLatin1(), secret);

        QStringList roots{_settingsDir.path()};
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            if (!qEnvironmentVariableIsEmpty(var))
                roots << qEnvironmentVariable(var);
        }
        const QString home = QDir::homePath();
        roots << home + QStringLiteral("/.local/share/keyrings") << home + QStringLiteral("/.config/Brakon")
              << home + QStringLiteral("/.config/Zerna.conf") << home + QStringLiteral("/.config/Zerna");
        int scanned = 0;
        bool keyringFileSeen = false;
        for (const QString &root : roots) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.size() > 64 * 1024 * 1024 || !f.open(QIODevice::ReadOnly))
                    continue;
                ++scanned;
                keyringFileSeen = keyringFileSeen || f.fileName().endsWith(QLatin1String(".keyring"));
                const QByteArray bytes = f.readAll();
                QVERIFY2(!bytes.contains(secret), qPrintable(f.fileName()));
                QVERIFY2(!bytes.contains(secret.toBase64()), qPrintable(f.fileName()));
            }
        }
        // The keyring's own file must have been among them, or this proves nothing.
        QVERIFY(scanned > 0);
        QVERIFY(keyringFileSeen);
        await(LoginCredentials().clear(a));
    }

    // With no Secret Service on the bus every operation fails with the store's error, in time.
    void noServiceFailsClearly()
    {
        if (!_child) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZERNA_CREDENTIALS_CHILD"), QStringLiteral("1"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/zerna-bus"));
            env.remove(QStringLiteral("DISPLAY"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noServiceFailsClearly")});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray out = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
            QVERIFY2(out.contains("PASS   : TstLoginCredentials::noServiceFailsClearly()"), out.constData());
            return;
        }
        const LoginCredentials store(3s);
        QElapsedTimer t;
        t.start();
        QString message;
        QVERIFY(failsWithStoreError([&] { await(store.load(uniqueAddress())); }, &message));
        QVERIFY(!message.isEmpty());
        QVERIFY(failsWithStoreError([&] { await(store.save(uniqueAddress(), "u", "p")); }));
        QVERIFY(failsWithStoreError([&] { await(store.clear(uniqueAddress())); }));
        QVERIFY(t.elapsed() < 3 * 3000 + 2000);
        // Nothing fell back to a plain file.
        QDirIterator it(_settingsDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }
};

QTEST_GUILESS_MAIN(TstLoginCredentials)
#include "tst_login_credentials.moc"
