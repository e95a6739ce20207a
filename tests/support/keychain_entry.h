#pragma once

// Credential-store entries read and written through the keychain library itself, bypassing
// LoginCredentials (for entries it would never write, or to see exactly what it wrote). The jobs
// run on the store's own thread, like every other keychain job of the program.

#include "services/login_credentials.h"

#include <QTest>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>
#include <optional>

namespace TestSupport {

namespace detail {

struct KeychainOutcome {
    std::atomic<bool> done{false};
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs the job `makeJob` gives on the store's thread; waits at most 10 s for its outcome.
template <typename MakeJob> std::shared_ptr<KeychainOutcome> runKeychainJob(MakeJob makeJob)
{
    auto outcome = std::make_shared<KeychainOutcome>();
    LoginCredentials::runOnStoreThread([outcome, makeJob] {
        QKeychain::Job *job = makeJob();
        QObject::connect(job, &QKeychain::Job::finished, [outcome](QKeychain::Job *j) {
            outcome->error = j->error();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                outcome->text = read->textData();
            outcome->done = true;
        });
        job->start();
    });
    // `done` says whether it answered in time.
    static_cast<void>(QTest::qWaitFor([&outcome] { return outcome->done.load(); }, 10000));
    return outcome;
}

} // namespace detail

// Writes `text` under `key`: the keychain's error code, OtherError when it gave no answer.
inline QKeychain::Error writeKeychainEntry(const QString &key, const QString &text)
{
    const auto outcome = detail::runKeychainJob([key, text] {
        auto *job = new QKeychain::WritePasswordJob(LoginCredentials::serviceName());
        job->setKey(key);
        job->setTextData(text);
        return job;
    });
    return outcome->done ? outcome->error : QKeychain::OtherError;
}

// The text stored under `key`, or nothing when the read failed or gave no answer.
inline std::optional<QString> readKeychainEntry(const QString &key)
{
    const auto outcome = detail::runKeychainJob([key] {
        auto *job = new QKeychain::ReadPasswordJob(LoginCredentials::serviceName());
        job->setKey(key);
        return job;
    });
    if (!outcome->done || outcome->error != QKeychain::NoError)
        return std::nullopt;
    return outcome->text;
}

} // namespace TestSupport
