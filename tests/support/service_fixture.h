#pragma once

// The ground most client tests stand on: the HTTPS double on loopback with its CA trusted in this
// process, optionally answering as the simulated job service, and the settings store in a private
// folder so that no test reads or writes the user's own settings.

#include "services/workstation/login_credentials.h"
#include "support/job_service_simulator_https.h"
#include "support/settings_store.h"

#include <QCoroTask>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

class ServiceFixture {
public:
    HttpsJobService service;
    JobServiceSimulator simulator;

    // Trusts the test CA and starts the double unless it listens already (port 0: any free port).
    bool start(quint16 port = 443)
    {
        HttpsJobService::trustCaInProcess();
        if (service.isListening()) {
            return true;
        }
        if (!service.start(port)) {
            _error = service.errorString();
            return false;
        }
        return true;
    }

    // A fresh simulator loaded with the test jobs, which expects `sessao`.
    bool loadSimulator(const QString &sessao, const QString &jobsFolder = QStringLiteral(ZERNA_TEST_DATA "/jobs"))
    {
        simulator = JobServiceSimulator();
        if (!simulator.carregar(jobsFolder)) {
            _error = simulator.erro();
            return false;
        }
        simulator.setSessaoEsperada(sessao);
        return true;
    }

    // As loadSimulator, and from now on every request without a scripted reply is answered by it.
    bool serveSimulator(const QString &sessao, const QString &jobsFolder = QStringLiteral(ZERNA_TEST_DATA "/jobs"))
    {
        if (!loadSimulator(sessao, jobsFolder)) {
            return false;
        }
        servirSimulador(service, simulator);
        return true;
    }

    // A fresh private settings folder; the requests seen so far are forgotten.
    bool resetSettings()
    {
        _settingsDir = std::make_unique<QTemporaryDir>();
        if (!_settingsDir->isValid()) {
            _error = _settingsDir->errorString();
            return false;
        }
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
        service.clearRequests();
        return true;
    }

    // As start, for tests that use the credential store: fails at once without a session bus.
    bool startWithKeyring()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            _error = QStringLiteral("needs a Secret Service: run under tools/with-keyring");
            return false;
        }
        return start();
    }

    // As resetSettings, and nothing remembered for this service's address.
    bool resetSettingsAndLogin()
    {
        if (!resetSettings()) {
            return false;
        }
        forgetLogins({address()});
        return true;
    }

    // Forgets what the credential store remembers for each address (needs the keyring).
    static void forgetLogins(const QStringList &addresses)
    {
        for (const QString &address : addresses) {
            QCoro::waitFor(LoginCredentials().clear(address));
        }
    }

    QString address() const { return service.url().toString(); }
    QString settingsPath() const { return _settingsDir ? _settingsDir->path() : QString(); }
    QString errorString() const { return _error; }

private:
    std::unique_ptr<QTemporaryDir> _settingsDir;
    QString _error;
};

} // namespace TestSupport
