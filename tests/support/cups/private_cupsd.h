#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QProcess;

// A private cupsd for tests: every path under a temporary directory, reachable only through a
// socket in a folder of that directory that only the harness's user can enter (no network port),
// no authentication, and a "capture" backend that writes each job's bytes to <dir>/out/<queue>
// and nowhere else. Clients reach it with CUPS_SERVER=<socketPath()>.
class PrivateCupsd final {
public:
    struct Job {
        int id = 0;
        QString title;
        int state = 0; // ipp_jstate_t
    };

    // extraConfig: additional cupsd.conf lines (for example "MaxRequestSize 1k").
    explicit PrivateCupsd(QStringList extraConfig = {});
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd &) = delete;
    PrivateCupsd &operator=(const PrivateCupsd &) = delete;

    bool start();
    void stop();
    bool isRunning() const;
    QString errorString() const { return _error; }

    QString directory() const;
    QString socketPath() const;
    QProcessEnvironment environment() const;

    // Points libcups in this process at this server (CUPS_SERVER, and forgets the server libcups
    // remembered on the calling thread).
    void makeCurrent() const;

    // A RAW queue (no PPD) enabled and accepting jobs, delivering to capturePath(name); the name
    // is made of letters, digits, '.', '_' and '-'.
    bool addQueue(const QString &name);
    // Runs a CUPS client tool (lpadmin, cupsreject, cupsdisable...) against this server.
    bool run(const QString &program, const QStringList &arguments);

    QString capturePath(const QString &queue) const;
    // The bytes the queue's device received, once its job is over.
    std::optional<QByteArray> captured(const QString &queue) const;

    QList<Job> jobs(const QString &queue) const;
    // Waits until the newest job of the queue has ended (completed, cancelled or aborted).
    std::optional<Job> waitForLastJob(const QString &queue, int timeoutMs) const;

    // Freezes and thaws the daemon, so that clients see a server that accepts and never answers.
    bool pause();
    bool resume();

private:
    bool writeConfig();

    QStringList _extraConfig;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _process;
    QString _error;
};
