/*
 * Keeps a user and password for each address in the system keychain through QtKeychain, and beside
 * it a "remembered" flag for each address in the settings file. The coroutines load, save and
 * clear each build a keychain job and give it to runJob, which starts it, waits and copies the
 * outcome out. They then bring the flag into line with what the keychain answered, so remembered()
 * can reply without opening the keychain. Failures and time-outs surface as
 * CredentialStoreException. On Linux, unavailableReason() separately asks the session bus whether
 * a secret service runs or can be started.
 */
#include "services/workstation/login_credentials.h"

#include "build_settings.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSettings>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Carries a job's outcome out of its `finished` signal. The job may delete itself right after
// emitting, so everything is copied here before the coroutine resumes.
class JobRelay final : public QObject {
    Q_OBJECT
public:
    // Tells a completed job from a wait that ran out; the other fields mean something only once
    // this is true.
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;

Q_SIGNALS:
    void done();
};

struct JobOutcome {
    QKeychain::Error error;
    QString errorString;
    QByteArray data;
};

QString describe(const QString &operation, const JobOutcome &o)
{
    return QStringLiteral("Credential store: %1 failed (QtKeychain error %2: %3).")
        .arg(operation)
        .arg(int(o.error))
        .arg(o.errorString);
}

// Runs one keychain job and waits for it at most `timeout`. The job always frees itself when it
// finishes (auto-delete), also after a time-out: the backend's pending callback still points at
// it, so deleting it here would leave that callback a dangling pointer.
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout, QString operation)
{
    job->setAutoDelete(true);
    // Without a secure backend the job must fail: QtKeychain may not fall back to storing the
    // password as plain text.
    job->setInsecureFallback(false);
    auto relay = std::make_unique<JobRelay>();
    // The relay is also the connection's context. When a time-out destroys it, Qt drops the
    // connection, so a job finishing later never reaches the captured pointer.
    QObject::connect(job, &QKeychain::Job::finished, relay.get(), [r = relay.get()](QKeychain::Job *j) {
        r->finished = true;
        r->error = j->error();
        r->errorString = j->errorString();
        // Only a read brings data back; for a write or a delete it stays empty.
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j)) {
            r->data = read->binaryData();
        }
        Q_EMIT r->done();
    });
    job->start();
    // A job that finished inside start() has already emitted done(), and waiting for it now would
    // last the whole time-out.
    if (!relay->finished) {
        co_await qCoro(relay.get(), &JobRelay::done, timeout);
    }
    if (!relay->finished) {
        throw CredentialStoreException(
            QStringLiteral("Credential store: %1 got no answer within %2 ms.").arg(operation).arg(timeout.count()));
    }
    co_return JobOutcome{relay->error, relay->errorString, relay->data};
}

// The flags live in the settings file, under a group of their own, one per address's key.
QSettings flagStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(BuildSettings::organizationName),
                     QString::fromUtf8(BuildSettings::productName));
}

QString flagName(const QString &address)
{
    return QStringLiteral("credenciais_lembradas/") + LoginCredentials::_key(address);
}

void setRemembered(const QString &address, bool remembered)
{
    QSettings store = flagStore();
    const QString name = flagName(address);
    // Compared as text because an INI file gives booleans back as "true" or "false". A missing
    // flag reads as empty text, matches neither, and is therefore written even when the new value
    // is false. An unchanged flag causes no disk write.
    if (store.value(name).toString() != (remembered ? QLatin1String("true") : QLatin1String("false"))) {
        store.setValue(name, remembered);
        store.sync();
    }
}

QByteArray jsonText(const QString &s)
{
    // Qt does the escaping: the text is wrapped in a one-element array and the two brackets are
    // cut off. For example, a"b becomes ["a\"b"] and then "a\"b", quotes included.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

std::optional<QString> LoginCredentials::unavailableReason()
{
#if defined(Q_OS_LINUX)
    // The bus is reached only at an address the session gives; the library's own search would
    // fall back to launching a new bus.
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"))) {
            address = QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/bus");
        }
    }
    if (address.isEmpty() || address == QLatin1String("disabled:")) {
        return QStringLiteral("não existe uma sessão D-Bus para o serviço de segredos.");
    }

    static int probes = 0;
    // A fresh name for each probe, since connectToBus hands back the existing connection when a
    // name is already in use.
    const QString name = QStringLiteral("zerna-secret-service-probe-%1").arg(++probes);
    std::optional<QString> reason;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) {
            reason = QStringLiteral("a sessão D-Bus em %1 não responde.").arg(address);
        } else {
            const auto ask = [&bus](const char *method, const QVariantList &arguments) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
                call.setArguments(arguments);
                // Blocks the calling thread for up to two seconds; both questions below are put in
                // any case, so a silent bus can cost about four.
                return bus.call(call, QDBus::Block, 2000);
            };
            const QString secrets = QStringLiteral("org.freedesktop.secrets");
            const QDBusMessage owner = ask("NameHasOwner", {secrets});
            const QDBusMessage activatable = ask("ListActivatableNames", {});
            // An error or time-out has another message type and counts as "no". A service that is
            // not running is still usable if the bus can start it on demand.
            const bool running = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool();
            const bool startable = activatable.type() == QDBusMessage::ReplyMessage
                                   && activatable.arguments().value(0).toStringList().contains(secrets);
            if (!running && !startable) {
                reason = QStringLiteral("a sessão D-Bus não tem o serviço de segredos (Secret Service).");
            }
        }
    }
    // Comes after the inner block because Qt closes a named connection only when no
    // QDBusConnection object refers to it any more.
    QDBusConnection::disconnectFromBus(name);
    return reason;
#else
    return std::nullopt;
#endif
}

QString LoginCredentials::serviceName() { return QString::fromUtf8(BuildSettings::productName); }

QString LoginCredentials::_key(const QString &address)
{
    // The exact address text decides the entry, so a trailing slash makes another one. Address "a"
    // gives "zerna.login.v1.YQ==". The URL alphabet has no "/", which QSettings would take as a
    // group separator in flagName(). Changing this format would orphan the entries already saved.
    return QStringLiteral("zerna.login.v1.")
           + QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// The address is taken by value so that it lives in the coroutine's frame while the keychain is
// awaited.
QCoro::Task<std::optional<StoredLogin>> LoginCredentials::load(QString address) const
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(_key(address));
    const JobOutcome o = co_await runJob(job, _timeout, QStringLiteral("read"));
    // No entry is a normal answer, not a failure: the flag is corrected and the caller gets an
    // empty result.
    if (o.error == QKeychain::EntryNotFound) {
        setRemembered(address, false);
        co_return std::nullopt;
    }
    if (o.error != QKeychain::NoError) {
        throw CredentialStoreException(describe(QStringLiteral("read"), o));
    }
    // An entry is there, readable or not: the next start looks at it again.
    setRemembered(address, true);

    // Half a pair is worse than none: anything but {"user": text, "password": text} fails.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(o.data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw CredentialStoreException(
            QStringLiteral("Credential store: the saved entry is not JSON (%1).").arg(parseError.errorString()));
    }
    if (!doc.isObject()) {
        throw CredentialStoreException(QStringLiteral("Credential store: the saved entry is not a JSON object."));
    }
    const QJsonObject obj = doc.object();
    const QJsonValue user = obj.value(QLatin1String("user"));
    const QJsonValue password = obj.value(QLatin1String("password"));
    // A missing key yields an undefined value, which is not a string either. Empty texts are
    // accepted.
    if (!user.isString() || !password.isString()) {
        throw CredentialStoreException(
            QStringLiteral("Credential store: the saved entry lacks a text \"user\" or \"password\"."));
    }
    co_return StoredLogin{user.toString(), password.toString()};
}

std::optional<bool> LoginCredentials::remembered(const QString &address)
{
    // Reads the settings file alone. An empty result means no flag was ever written for this
    // address, which differs from a stored false.
    const QVariant flag = flagStore().value(flagName(address));
    if (!flag.isValid()) {
        return std::nullopt;
    }
    return flag.toBool();
}

QCoro::Task<> LoginCredentials::save(QString address, QString user, QString password) const
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(_key(address));
    // Written by hand: QJsonObject would sort "password" before "user".
    const QByteArray value = "{\"user\":" + jsonText(user) + ",\"password\":" + jsonText(password) + "}";
    job->setTextData(QString::fromUtf8(value));
    const JobOutcome o = co_await runJob(job, _timeout, QStringLiteral("write"));
    if (o.error != QKeychain::NoError) {
        throw CredentialStoreException(describe(QStringLiteral("write"), o));
    }
    // Reached only after a confirmed write; an error or a time-out throws earlier and leaves the
    // flag as it was.
    setRemembered(address, true);
}

QCoro::Task<> LoginCredentials::clear(QString address) const
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(_key(address));
    const JobOutcome o = co_await runJob(job, _timeout, QStringLiteral("delete"));
    // An entry that was not there is already cleared, so it counts as success and clear() can be
    // repeated.
    if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound) {
        throw CredentialStoreException(describe(QStringLiteral("delete"), o));
    }
    setRemembered(address, false);
}

#include "login_credentials.moc"
