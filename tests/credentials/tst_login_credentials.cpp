/*
 * Checks how logins are stored per service address in the desktop's Secret Service, from the key
 * format to the errors when the store is absent or silent. Store calls are coroutines, which
 * await() runs to the end and whose exceptions it throws again, so that failsWithStoreError() can
 * recognise the store's own error. The two failure cases need another session bus, so they start
 * this same binary again through runChild(), and ZERNA_CREDENTIALS_CHILD tells the child from the
 * parent. The keyring is shared by the tests, which stay apart by using a new random address each
 * time.
 */
#include "services/workstation/login_credentials.h"
#include "support/settings_store.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;

namespace {

// Writes a raw value under a key, bypassing LoginCredentials (for malformed entries).
void writeRaw(const QString &key, const QString &value)
{
    // Not deleted here, because a QtKeychain job deletes itself once it has finished.
    auto *job = new QKeychain::WritePasswordJob(LoginCredentials::serviceName());
    job->setKey(key);
    job->setTextData(value);
    // OtherError stands for "still running" until the finished signal stores the outcome. A job
    // that really ends in OtherError therefore shows up as a timeout after ten seconds.
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, [&error](QKeychain::Job *j) { error = j->error(); });
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(error != QKeychain::OtherError || !job, 10000);
}

// QCoro::waitFor never returns when the task throws, so the task is wrapped to hand its
// exception back out.
template <typename T> QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::exception_ptr *error)
{
    // Stays empty when the task throws, so T needs no default value and await() must look at the
    // error first.
    std::optional<T> result;
    try {
        result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return result;
}

// Chosen over the template for tasks without a value, since std::optional<void> cannot exist. The
// bool only gives await() something to hold in both cases.
QCoro::Task<bool> guarded(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

// Blocks in an event loop until the task ends. The error pointer lives in this frame, which
// outlasts the wrapped task because of that wait.
template <typename T> T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(guarded(std::move(task), &error));
    // Comes before the result is read: after an exception the optional is empty and must not be
    // dereferenced. For load() the value inside is itself an optional, so a missing entry is told
    // apart from a failure.
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    } else {
        Q_UNUSED(result);
    }
}

// A new address for each call keeps one test's entries and remembered flags from being seen by
// another, or by a later run on the same keyring.
QString uniqueAddress()
{
    return QStringLiteral("https://h%1.example.pt/service.asmx").arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Runs `call`; true when it threw CredentialStoreException.
template <typename F> bool failsWithStoreError(F call, QString *message = nullptr)
{
    // Only the store's own exception counts as the expected failure. Another type passes through
    // to the caller instead of being reported as true.
    try {
        call();
    } catch (const CredentialStoreException &e) {
        if (message) {
            *message = e.message();
        }
        return true;
    }
    return false;
}

// A Secret Service that takes every call and never answers, like a keyring waiting on an
// unlock prompt nobody sees.
class SilentSecretService final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt D-Bus that the message was handled, so it sends no error reply and
    // the caller is left waiting. With false the caller would get an error at once and no timeout
    // would be exercised.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

// Runs this test binary again on `slot` with a changed environment; true when the slot passed.
bool runChild(const char *slot, const QProcessEnvironment &changes, QByteArray *output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The presence of this variable makes the new process a child, and its value names the one
    // case it may run.
    env.insert(QStringLiteral("ZERNA_CREDENTIALS_CHILD"), QString::fromLatin1(slot));
    env.remove(QStringLiteral("DISPLAY"));
    // Applied last, so a changed value such as the bus address wins over the inherited one.
    for (const QString &key : changes.keys()) {
        env.insert(key, changes.value(key));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A slot name as argument makes Qt Test run just that test function, with initTestCase before
    // it.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(slot)});
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
    }
    *output = child.readAll();
    // Exit code 0 is not enough, because a skipped test also ends with it. The PASS line of the
    // slot must be in the output, for example "PASS   :
    // TstLoginCredentials::noServiceFailsClearly()".
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
           && output->contains(QByteArray("PASS   : TstLoginCredentials::") + slot + "()");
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
        // Both formats are redirected, so settings are caught whichever of the two is used, and
        // this has to happen before the first QSettings object is created.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
        if (_child) {
            return;
        }
        // A failure here stops Qt Test from running the test functions, so a missing bus gives
        // this one message instead of many store errors.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "needs a Secret Service: run under tools/with-keyring");
    }

    void key_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        // The key is a fixed prefix followed by the address in Base64. This address has 36 bytes,
        // a multiple of 3, so there is no padding.
        QTest::newRow("default endpoint") << "https://zerna.brakon.pt/service.asmx"
                                          << "zerna.login.v1.aHR0cHM6Ly96ZXJuYS5icmFrb24ucHQvc2VydmljZS5hc214";
        // 25 bytes leave one over after eight groups of three, which gives two '=' signs, and they
        // are kept in the key.
        QTest::newRow("two padding chars") << "https://a.pt/service.asmx"
                                           << "zerna.login.v1.aHR0cHM6Ly9hLnB0L3NlcnZpY2UuYXNteA==";
        QTest::newRow("url-safe alphabet") << "?"
                                              "?"
                                              "?>>>~"
                                           << "zerna.login.v1.Pz8_Pj4-fg==";
    }
    void key()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        // Pins the exact format: if it changed, entries saved under the old keys would no longer
        // be found.
        QCOMPARE(LoginCredentials::_key(address), key);
    }

    void addressSpellingsGiveDifferentKeys()
    {
        // The address goes into the key as written, without normalising a final slash or the case
        // of letters, even in the host name.
        const QString a = QStringLiteral("https://mob.example.pt/service.asmx");
        QVERIFY(LoginCredentials::_key(a) != LoginCredentials::_key(a + QLatin1Char('/')));
        QVERIFY(LoginCredentials::_key(a) != LoginCredentials::_key(a.toUpper()));
    }

    void saveLoadClear()
    {
        if (_child) {
            QSKIP("parent only");
        }
        const LoginCredentials store;
        // Two addresses are used so that clearing one can be shown to leave the other alone.
        const QString a = uniqueAddress();
        const QString b = uniqueAddress();
        QVERIFY(!await(store.load(a)).has_value());

        // The outer spaces would reveal trimming, and the quote, backslash and 'ç' would reveal
        // wrong escaping or encoding.
        await(store.save(a, QStringLiteral("ana@example.pt"), QStringLiteral("  p w \" \\ ç  ")));
        await(store.save(b, QStringLiteral("rui"), QStringLiteral("segredo-b")));
        const auto gotA = await(store.load(a));
        QVERIFY(gotA.has_value());
        QCOMPARE(gotA->user, QStringLiteral("ana@example.pt"));
        QCOMPARE(gotA->password, QStringLiteral("  p w \" \\ ç  "));

        // The same address spelled differently finds nothing.
        QVERIFY(!await(store.load(a + QLatin1Char('/'))).has_value());
        QVERIFY(!await(store.load(a.toUpper())).has_value());

        // Saving under an address that already has an entry replaces it, with no clear needed
        // first.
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

    // The flag beside the settings follows what the program did with the store; the store itself
    // is still read on every load, so an entry written by anything else is found there.
    void rememberedFollowsTheStore()
    {
        if (_child) {
            QSKIP("parent only");
        }
        const LoginCredentials store;
        const QString a = uniqueAddress();
        // There are three states: no value before the program has used the store for this address,
        // then false or true after an operation that learned the answer.
        QCOMPARE(LoginCredentials::remembered(a), std::optional<bool>());
        QVERIFY(!await(store.load(a)).has_value());
        QCOMPARE(LoginCredentials::remembered(a), std::optional<bool>(false));
        await(store.save(a, QStringLiteral("ana"), QStringLiteral("segredo")));
        QCOMPARE(LoginCredentials::remembered(a), std::optional<bool>(true));
        await(store.clear(a));
        QCOMPARE(LoginCredentials::remembered(a), std::optional<bool>(false));

        // Written behind the class's back, so the flag still says false while an entry exists. The
        // load must ask the store anyway and then correct the flag.
        writeRaw(LoginCredentials::_key(a), QStringLiteral(R"({"user":"rui","password":"p"})"));
        QCOMPARE(await(store.load(a))->user, QStringLiteral("rui"));
        QCOMPARE(LoginCredentials::remembered(a), std::optional<bool>(true));
        await(store.clear(a));
    }

    void storedValueIsCompactUserThenPassword()
    {
        if (_child) {
            QSKIP("parent only");
        }
        const QString a = uniqueAddress();
        await(LoginCredentials().save(a, QStringLiteral("u"), QStringLiteral("p")));
        auto *job = new QKeychain::ReadPasswordJob(LoginCredentials::serviceName());
        job->setKey(LoginCredentials::_key(a));
        QString text;
        bool done = false;
        // The text is copied inside the handler because the job deletes itself after finishing. A
        // separate flag marks the end, since an empty text would look like no answer yet.
        connect(job, &QKeychain::Job::finished, this, [&](QKeychain::Job *) {
            text = job->textData();
            done = true;
        });
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // Compared as exact text, so spaces or another order would fail. QJsonObject sorts its
        // keys, which would put "password" before "user".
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
        // A number is not converted to the text "1234"; both fields must be JSON strings.
        QTest::newRow("password not text") << "{\"user\":\"ana\",\"password\":1234}";
        QTest::newRow("user null") << "{\"user\":null,\"password\":\"pw\"}";
        // An entry with an empty value still exists, so it counts as malformed and not as "nothing
        // saved".
        QTest::newRow("empty") << "";
    }
    void malformedEntryFailsLoad()
    {
        if (_child) {
            QSKIP("parent only");
        }
        QFETCH(QString, value);
        const QString a = uniqueAddress();
        writeRaw(LoginCredentials::_key(a), value);
        // A malformed entry must raise the store's error; returning an empty result would make it
        // look like a login that was never saved.
        QVERIFY(failsWithStoreError([&] { await(LoginCredentials().load(a)); }));
        // The entry is left as it was, and can still be replaced.
        await(LoginCredentials().save(a, QStringLiteral("ana"), QStringLiteral("pw")));
        QCOMPARE(await(LoginCredentials().load(a))->user, QStringLiteral("ana"));
        await(LoginCredentials().clear(a));
    }

    void secretNeverReachesAFileInClear()
    {
        if (_child) {
            QSKIP("parent only");
        }
        const QString a = uniqueAddress();
        // A random value cannot match other data by chance, and it holds no character that JSON
        // would escape, so it would appear unchanged in a file.
        const QByteArray secret = "pw-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        await(LoginCredentials().save(a, QStringLiteral("ana"), QString::fromLatin1(secret)));
        QCOMPARE(await(LoginCredentials().load(a))->password.toLatin1(), secret);

        QStringList roots{_settingsDir.path()};
        // Variables that are unset or empty are left out of the search.
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            if (!qEnvironmentVariableIsEmpty(var)) {
                roots << qEnvironmentVariable(var);
            }
        }
        const QString home = QDir::homePath();
        const QString config = home + QStringLiteral("/.config/");
        roots << home + QStringLiteral("/.local/share/keyrings") << config + TestSupport::organizationName()
              << config + TestSupport::productName() + QStringLiteral(".conf") << config + TestSupport::productName();
        int scanned = 0;
        bool keyringFileSeen = false;
        for (const QString &root : roots) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                // Files over 64 MiB and files that cannot be opened are passed over and do not
                // count as scanned.
                if (f.size() > 64 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) {
                    continue;
                }
                ++scanned;
                keyringFileSeen = keyringFileSeen || f.fileName().endsWith(QLatin1String(".keyring"));
                const QByteArray bytes = f.readAll();
                QVERIFY2(!bytes.contains(secret), qPrintable(f.fileName()));
                // Base64 would hide the text from the first search although anyone could read it
                // back.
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
            QProcessEnvironment env;
            // The socket path does not exist, so connecting to the bus fails in the child. The
            // parent's own environment is left unchanged.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/zerna-bus"));
            QByteArray out;
            QVERIFY2(runChild("noServiceFailsClearly", env, &out), out.constData());
            return;
        }
        // Keeps a child started for the other case from running this one on the wrong bus.
        if (qEnvironmentVariable("ZERNA_CREDENTIALS_CHILD") != QLatin1String("noServiceFailsClearly")) {
            QSKIP("child of another case");
        }
        const LoginCredentials store(3s);
        QElapsedTimer t;
        t.start();
        QString message;
        QVERIFY(failsWithStoreError([&] { await(store.load(uniqueAddress())); }, &message));
        QVERIFY(!message.isEmpty());
        QVERIFY(failsWithStoreError([&] { await(store.save(uniqueAddress(), "u", "p")); }));
        QVERIFY(failsWithStoreError([&] { await(store.clear(uniqueAddress())); }));
        // Three operations of at most 3000 ms each plus 2000 ms of slack give a limit of 11000 ms.
        QVERIFY(t.elapsed() < 3 * 3000 + 2000);
        // Nothing fell back to a plain file.
        QDirIterator it(_settingsDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    // A keyring that never answers fails each operation once the bound has passed, instead of
    // holding the login screen.
    void silentServiceTimesOut()
    {
        if (!_child) {
            // A private bus of our own, stopped by its PID at the end.
            QProcess bus;
            // With --nofork the daemon stays the direct child of this QProcess, so terminate()
            // reaches it. --print-address=1 writes the address to standard output, where it is
            // read below.
            bus.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
            QVERIFY(bus.waitForStarted());
            // Waits for a whole line, since an address that arrived only in part would be useless
            // to the child.
            QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine() || (bus.waitForReadyRead(100) && bus.canReadLine()), 10000);
            const QString address = QString::fromLatin1(bus.readLine().trimmed());
            QProcessEnvironment env;
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
            QByteArray out;
            // The result is kept until the bus has been stopped, because a failed QVERIFY2 returns
            // at once and would skip the steps after it.
            const bool passed = runChild("silentServiceTimesOut", env, &out);
            bus.terminate();
            bus.waitForFinished(5000);
            QVERIFY2(passed, out.constData());
            return;
        }
        if (qEnvironmentVariable("ZERNA_CREDENTIALS_CHILD") != QLatin1String("silentServiceTimesOut")) {
            QSKIP("child of another case");
        }
        SilentSecretService service;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        // SubPath makes the object take calls for the paths below "/" too. It is registered before
        // the service name, so calls are already swallowed when the name becomes visible.
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));

        const LoginCredentials store(1500ms);
        QElapsedTimer t;
        t.start();
        QString message;
        QVERIFY(failsWithStoreError([&] { await(store.load(uniqueAddress())); }, &message));
        QVERIFY2(message.contains(QStringLiteral("1500 ms")), qPrintable(message));
        // Shows that the operation really waited for its bound of 1500 ms, with 100 ms of
        // tolerance, and did not fail early for another reason.
        QVERIFY(t.elapsed() >= 1400);
        // The next operations queue behind the silent one and are bounded just the same.
        QVERIFY(failsWithStoreError([&] { await(store.save(uniqueAddress(), "u", "p")); }));
        QVERIFY(failsWithStoreError([&] { await(store.clear(uniqueAddress())); }));
        // Three bounds of 1500 ms plus 3000 ms of slack allow 7500 ms, so waiting behind an
        // earlier operation must not add up beyond that.
        QVERIFY2(t.elapsed() < 3 * 1500 + 3000, qPrintable(QString::number(t.elapsed())));
    }
};

// Creates only a QCoreApplication, so the tests need no display; runChild() removes DISPLAY for
// the child as well.
QTEST_GUILESS_MAIN(TstLoginCredentials)
#include "tst_login_credentials.moc"
