#pragma once

// Shared by the login tests: replies of the job service's Access operation and small waits.

#include "build_settings.h"
#include "services/workstation/config_storage.h"
#include "services/workstation/login_credentials.h"
#include "support/service_fixture.h"

#include <QCoroTask>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace LoginTest {

inline QByteArray accessEnvelope(const QString &result)
{
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>)"
                      R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
                      R"(<AccessResponse xmlns=")"
                      + QByteArray(BuildSettings::soapNamespace) + R"("><AccessResult>)")
           + result.toUtf8() + QByteArray("</AccessResult></AccessResponse></soap:Body></soap:Envelope>");
}

// A successful login as the service reports it.
inline ScriptedReply accessOk(const QString &sessao, const QString &empresa, const QString &utilizador,
                              const QString &servidor)
{
    return ScriptedReply::xml(accessEnvelope(
        QStringLiteral("<Sessao>%1</Sessao><Empresa>%2</Empresa><Utilizador>%3</Utilizador><Server>%4</Server>")
            .arg(sessao, empresa, utilizador, servidor)));
}

// The service's own refusal of a wrong password.
inline ScriptedReply accessRefused()
{
    return ScriptedReply::xml(accessEnvelope(QStringLiteral("<Error>Utilizador ou palavra-passe inválidos.</Error>")));
}

// Runs a task of the screen to its end (they never raise).
inline void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

inline std::optional<StoredLogin> storedLogin(const QString &address)
{
    return QCoro::waitFor(LoginCredentials().load(address));
}

inline void storeLogin(const QString &address, const QString &user, const QString &password)
{
    QCoro::waitFor(LoginCredentials().save(address, user, password));
}

inline void forgetLogin(const QString &address) { QCoro::waitFor(LoginCredentials().clear(address)); }

// Writes the record to the store as it stands, session token included: the store's own save
// blanks the token, so only this puts a session on disk as an older version or another program
// might have left it.
inline void storeRaw(const AppConfig &config)
{
    const std::unique_ptr<QSettings> store = TestSupport::openSettingsStore();
    store->setValue(QLatin1String(ConfigStorage::key), QString::fromUtf8(config.toJsonText()));
    store->sync();
}

// The settings as the next start would read them.
inline AppConfig storedConfig() { return ConfigStorage().load(); }

} // namespace LoginTest
