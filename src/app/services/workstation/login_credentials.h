#pragma once

#include "models/zerna_error.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The user name and password remembered for one service address.
struct StoredLogin {
    QString user;
    QString password;
};

// The protected credential store failed, did not answer in time, or held an entry that is not a
// {"user","password"} pair. The message is technical; the login screen shows its own text.
class CredentialStoreException final : public ZernaError {
public:
    explicit CredentialStoreException(const QString &message)
        : ZernaError(message)
    {
    }
};

// Remembered login per service address, kept in the platform's protected credential store
// (Secret Service on Linux, Credential Manager on Windows), never in the plain preferences.
// Every store operation is bounded in time so a locked or absent keyring cannot hang a screen.
class LoginCredentials final {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    explicit LoginCredentials(std::chrono::milliseconds timeout = defaultTimeout)
        : _timeout(timeout)
    {
    }

    // The pair stored for `address`, or nothing when there is no entry.
    QCoro::Task<std::optional<StoredLogin>> load(QString address) const;
    // Writes the entry for `address`, replacing any earlier one. `user` is stored as given.
    QCoro::Task<> save(QString address, QString user, QString password) const;
    // Deletes the entry for `address`; an absent entry is not an error.
    QCoro::Task<> clear(QString address) const;

    // Whether `address` has remembered credentials as far as this program knows, from a flag kept
    // beside the settings (no secret in it): set by save and by a load that finds the entry,
    // cleared by clear and by a load that finds none. Nothing when not known (no save or load
    // since the flag came in): then only the store can tell. A start-up with nothing remembered
    // need not wake the keyring.
    static std::optional<bool> remembered(const QString &address);

    // Why the protected store cannot work in this session (no session bus, or no Secret Service
    // on it), or nothing when it can be used. Never starts a bus or a keyring daemon: asking the
    // store without one would make the D-Bus library launch both, with a prompt of their own.
    static std::optional<QString> unavailableReason();

    // "zerna.login.v1." + URL-safe Base64 (with padding) of the address's UTF-8 bytes.
    static QString _key(const QString &address);
    // Service name the entries are filed under in the credential store.
    static QString serviceName();

private:
    std::chrono::milliseconds _timeout;
};
