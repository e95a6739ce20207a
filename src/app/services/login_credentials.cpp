/*
 * Keeps one user and password per address in the desktop's credential store through QtKeychain.
 * load, save and clear derive a key from the address, start a job on a shared thread and wait for
 * its future for at most _timeout; errors and silence both surface as CredentialStoreException.
 * The thread is made on first use and stopped by a post routine of the application. Separately,
 * unavailableReason asks the D-Bus session on Linux whether a secret service can be reached at
 * all, without starting a job.
 */
#include "services/login_credentials.h"

#include "build_settings.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QScopedPointer>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace {

// Holds copies of what a job reports, so it outlives the job, which deletes itself. data is filled
// by read jobs only.
struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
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

// The thread every keychain job runs on, started by the first one and stopped with the
// application.
QMutex storeThreadMutex;
// This pointer and the context below are set, read and cleared together, under storeThreadMutex.
QThread *storeThread = nullptr;
QObject *storeThreadContext = nullptr;

void stopStoreThread()
{
    const QMutexLocker lock(&storeThreadMutex);
    if (storeThread == nullptr)
        return;
    // quit ends the event loop and wait lets the thread finish, since deleting a running QThread
    // aborts the program. Work that runs on the thread must not call runOnStoreThread: it could
    // block on the mutex held here while this waits for it.
    storeThread->quit();
    storeThread->wait();
    delete storeThread;
    // Cleared so that a later call makes a new thread instead of posting to a deleted one.
    storeThread = nullptr;
    storeThreadContext = nullptr; // deleted as the thread finished
}

// Starts a job, made by `makeJob` on the store's thread; the future holds its outcome. The job
// always frees itself when it finishes (auto-delete), also after its caller gave up waiting: the
// backend's pending callback still points at it, so deleting it early would leave that callback
// a dangling pointer. Its outcome is copied before it goes.
QFuture<JobOutcome> startJob(std::function<QKeychain::Job *()> makeJob)
{
    // Shared because std::function needs a copyable callable and QPromise can only be moved. If
    // the work is dropped before it runs, the last copy going away finishes the future without a
    // result, which wakes the waiter in awaitJob.
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    promise->start();
    QFuture<JobOutcome> future = promise->future();
    LoginCredentials::runOnStoreThread([promise, makeJob = std::move(makeJob)] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        // Without a secure back end the job fails instead of storing the password as plain text.
        job->setInsecureFallback(false);
        // Connected before start so that the outcome cannot be missed. With no context object, the
        // lambda runs directly in the thread that emits the signal.
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job *j) {
            JobOutcome outcome{j->error(), j->errorString(), {}};
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                outcome.data = read->binaryData();
            promise->addResult(std::move(outcome));
            promise->finish();
        });
        job->start();
    });
    return future;
}

// The jobs are made outside the coroutines: lambdas inside a co_await expression are destroyed
// twice by some compilers.
QFuture<JobOutcome> startRead(const QString &key)
{
    return startJob([key] {
        auto *job = new QKeychain::ReadPasswordJob(LoginCredentials::serviceName());
        job->setKey(key);
        return job;
    });
}

QFuture<JobOutcome> startWrite(const QString &key, const QString &value)
{
    return startJob([key, value] {
        auto *job = new QKeychain::WritePasswordJob(LoginCredentials::serviceName());
        job->setKey(key);
        job->setTextData(value);
        return job;
    });
}

QFuture<JobOutcome> startDelete(const QString &key)
{
    return startJob([key] {
        auto *job = new QKeychain::DeletePasswordJob(LoginCredentials::serviceName());
        job->setKey(key);
        return job;
    });
}

// The outcome of a started job, waited for at most `timeout`.
QCoro::Task<JobOutcome> awaitJob(QFuture<JobOutcome> future, std::chrono::milliseconds timeout, QString operation)
{
    // Freed through the event loop: this coroutine resumes inside the watcher's signal.
    const QScopedPointer<QFutureWatcher<JobOutcome>, QScopedPointerDeleteLater> watcher(new QFutureWatcher<JobOutcome>);
    watcher->setFuture(future);
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QFutureWatcher<JobOutcome>::finished, timeout);
    // Running out of time raises nothing by itself, so the state is tested again. The job is not
    // cancelled and may still take effect later.
    if (!watcher->isFinished())
        throw CredentialStoreException(
            QStringLiteral("Credential store: %1 got no answer within %2 ms.").arg(operation).arg(timeout.count()));
    // A job dropped unfinished (its thread stopped) leaves no result.
    if (future.resultCount() == 0)
        throw CredentialStoreException(QStringLiteral("Credential store: %1 was abandoned.").arg(operation));
    co_return future.result();
}

QByteArray jsonText(const QString &s)
{
    // A JSON document needs an array or object at its top, so the text is wrapped in an array for
    // Qt to escape and the two brackets are cut off. The text a"b becomes ["a\"b"] and then
    // "a\"b", with its quotes kept.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

// Returns the reason as text for the user, or nullopt when nothing speaks against using the store.
// Outside Linux nothing is probed.
std::optional<QString> LoginCredentials::unavailableReason()
{
#if defined(Q_OS_LINUX)
    // The bus is reached only at an address the session gives; the library's own search would
    // fall back to launching a new bus.
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // The socket in the runtime directory is used only when the variable is empty and the file
        // exists.
        if (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus")))
            address = QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/bus");
    }
    if (address.isEmpty() || address == QLatin1String("disabled:"))
        return QStringLiteral("não existe uma sessão D-Bus para o serviço de segredos.");

    static int probes = 0;
    // A fresh number for each probe, because connectToBus hands back an existing connection when
    // the name is already taken.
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
                // Blocks the calling thread for up to 2 s, so the two questions below can hold it
                // for about 4 s when the bus does not answer.
                return bus.call(call, QDBus::Block, 2000);
            };
            const QString secrets = QStringLiteral("org.freedesktop.secrets");
            const QDBusMessage owner = ask("NameHasOwner", {secrets});
            const QDBusMessage activatable = ask("ListActivatableNames", {});
            // An error or time-out counts as no. A service that is not running still passes if the
            // bus can start it on demand.
            const bool running = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool();
            const bool startable = activatable.type() == QDBusMessage::ReplyMessage
                                   && activatable.arguments().value(0).toStringList().contains(secrets);
            if (!running && !startable)
                reason = QStringLiteral("a sessão D-Bus não tem o serviço de segredos (Secret Service).");
        }
    }
    // Done after the inner block, so that no QDBusConnection object still refers to the connection
    // being closed.
    QDBusConnection::disconnectFromBus(name);
    return reason;
#else
    return std::nullopt;
#endif
}

void LoginCredentials::runOnStoreThread(std::function<void()> work)
{
    QObject *context = nullptr;
    {
        const QMutexLocker lock(&storeThreadMutex);
        if (storeThread == nullptr) {
            storeThread = new QThread;
            storeThread->setObjectName(QStringLiteral("credential store"));
            storeThreadContext = new QObject;
            // Moving the context makes work queued on it run in the store's thread, where it is
            // also deleted once the thread finishes.
            storeThreadContext->moveToThread(storeThread);
            QObject::connect(storeThread, &QThread::finished, storeThreadContext, &QObject::deleteLater);
            storeThread->start();
            // Registered along with each thread that is made, so it is stopped when the
            // application object is destroyed.
            qAddPostRoutine(stopStoreThread);
        }
        context = storeThreadContext;
    }
    // Queued, so the call returns before the work has run, even when made from the store's thread.
    // Work posted before the event loop is up waits for it.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QString LoginCredentials::serviceName() { return QString::fromUtf8(BuildSettings::productName); }

// The address is encoded as given, so another spelling of it is another entry. Base64url leaves
// only letters, digits, "-", "_" and "=": abc gives zerna.login.v1.YWJj.
QString LoginCredentials::_key(const QString &address)
{
    return QStringLiteral("zerna.login.v1.")
           + QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QCoro::Task<std::optional<StoredLogin>> LoginCredentials::load(QString address) const
{
    const QFuture<JobOutcome> pending = startRead(_key(address));
    const JobOutcome o = co_await awaitJob(pending, _timeout, QStringLiteral("read"));
    // A missing entry is a normal answer, meaning no login is saved for this address, and is kept
    // apart from a store that failed.
    if (o.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (o.error != QKeychain::NoError)
        throw CredentialStoreException(describe(QStringLiteral("read"), o));

    // Half a pair is worse than none: anything but {"user": text, "password": text} fails.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(o.data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw CredentialStoreException(
            QStringLiteral("Credential store: the saved entry is not JSON (%1).").arg(parseError.errorString()));
    if (!doc.isObject())
        throw CredentialStoreException(QStringLiteral("Credential store: the saved entry is not a JSON object."));
    const QJsonObject obj = doc.object();
    const QJsonValue user = obj.value(QLatin1String("user"));
    const QJsonValue password = obj.value(QLatin1String("password"));
    // A missing field or a number fails here, while an empty text passes and is returned as it is.
    if (!user.isString() || !password.isString())
        throw CredentialStoreException(
            QStringLiteral("Credential store: the saved entry lacks a text \"user\" or \"password\"."));
    co_return StoredLogin{user.toString(), password.toString()};
}

QCoro::Task<> LoginCredentials::save(QString address, QString user, QString password) const
{
    // Written by hand: QJsonObject would sort "password" before "user".
    const QByteArray value = "{\"user\":" + jsonText(user) + ",\"password\":" + jsonText(password) + "}";
    const QFuture<JobOutcome> pending = startWrite(_key(address), QString::fromUtf8(value));
    // An exception for a time-out does not prove that nothing was saved, since the write job goes
    // on after the wait ends.
    const JobOutcome o = co_await awaitJob(pending, _timeout, QStringLiteral("write"));
    if (o.error != QKeychain::NoError)
        throw CredentialStoreException(describe(QStringLiteral("write"), o));
}

QCoro::Task<> LoginCredentials::clear(QString address) const
{
    const QFuture<JobOutcome> pending = startDelete(_key(address));
    const JobOutcome o = co_await awaitJob(pending, _timeout, QStringLiteral("delete"));
    // Nothing to delete counts as done, so clearing an address twice is no error.
    if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound)
        throw CredentialStoreException(describe(QStringLiteral("delete"), o));
}
