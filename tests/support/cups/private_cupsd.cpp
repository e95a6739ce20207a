/*
 * Runs a private CUPS scheduler in a temporary folder so that tests can print to it and read back
 * the bytes a job delivered. start builds the folder, configuration and capture backend, launches
 * cupsd and returns once its socket accepts a connection. Queues then go in through addQueue, jobs
 * come from a client pointed at the server by environment or makeCurrent, and waitForLastJob
 * followed by captured reads the outcome. Functions that return false leave the reason in _error,
 * except pause and resume. The folder survives stop, so logs and captures stay readable until the
 * next start or the object's destruction.
 */
#include "support/cups/private_cupsd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cups/cups.h>

#include <csignal>

#include <sys/prctl.h>

namespace {

// Device for test queues: "capture:<name>" writes each job's bytes to <out>/<name>, where <out>
// is the harness's own output folder. Any other name is refused and the job cancelled (5), so
// no queue can make the backend, which runs as root, write anywhere else. The temporary file is
// made by mktemp in that private folder, so nobody can plant it beforehand. A name beginning with
// "fail-" fails every job (1), as a device that is switched off does.
constexpr auto kCaptureBackend = R"(#!/bin/sh
umask 077
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Test capture"'; exit 0; fi
out='@OUT@'
name="${DEVICE_URI#capture:}"
case "$name" in
  ''|.*|*[!A-Za-z0-9._-]*) echo "ERROR: refused device $DEVICE_URI" >&2; exit 5 ;;
  fail-*) echo "ERROR: device switched off" >&2; exit 1 ;;
esac
tmp=$(mktemp "$out/.job.XXXXXX") || exit 1
if [ $# -ge 6 ]; then cat "$6" > "$tmp"; else cat > "$tmp"; fi || { rm -f "$tmp"; exit 1; }
mv -f "$tmp" "$out/$name"
)";

// False covers a failed open, a short write and refused permissions. The mode is set explicitly at
// the end, so the process umask has no say in the result.
bool writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        return false;
    }
    file.close();
    return file.setPermissions(permissions);
}

} // namespace

PrivateCupsd::PrivateCupsd(QStringList extraConfig)
    : _extraConfig(std::move(extraConfig))
{
}

PrivateCupsd::~PrivateCupsd() { stop(); }

// Empty until the first start, so the paths built from it mean nothing before then. Each start
// picks a new random folder: fetch paths again after a restart.
QString PrivateCupsd::directory() const { return _dir ? _dir->path() : QString(); }

QString PrivateCupsd::socketPath() const { return directory() + QStringLiteral("/private/cups.sock"); }

QString PrivateCupsd::capturePath(const QString &queue) const { return directory() + QStringLiteral("/out/") + queue; }

// For child processes: only the returned copy is changed. A CUPS_SERVER value that begins with a
// slash is taken by libcups as a domain socket path, not a host name.
QProcessEnvironment PrivateCupsd::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    return env;
}

// Redirects libcups calls made in this very process. The variable must be set first, because
// passing null drops the server name libcups remembered and makes it look up the default again.
void PrivateCupsd::makeCurrent() const
{
    qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
    cupsSetServer(nullptr);
}

bool PrivateCupsd::writeConfig()
{
    const QString d = directory();
    for (const char *sub :
         {"spool", "spool/tmp", "cache", "state", "log", "out", "private", "bin", "bin/backend", "bin/filter"}) {
        if (!QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub))) {
            _error = QStringLiteral("cannot create %1/%2").arg(d, QLatin1String(sub));
            return false;
        }
    }
    // cupsd runs its helpers as another user: the tree must be readable. The socket's folder and
    // the output folder are the owner's alone: cupsd accepts anyone who reaches the socket, and
    // the capture backend runs as root.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto open = owner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(d, open) || !QFile::setPermissions(d + QStringLiteral("/private"), owner)
        || !QFile::setPermissions(d + QStringLiteral("/out"), owner)) {
        _error = QStringLiteral("cannot set the permissions under %1").arg(d);
        return false;
    }
    // ServerBin points at our bin folder, so the system's helpers are linked in while backend and
    // filter stay our own. The capture backend is thus the one device type this server offers.
    for (const char *sub : {"daemon", "notifier", "cgi-bin"}) {
        QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub),
                    d + QStringLiteral("/bin/") + QLatin1String(sub));
    }
    // Mode 0700: cupsd runs a backend that only its owner may execute as that owner.
    const QByteArray backend =
        QByteArray(kCaptureBackend).replace("@OUT@", QFile::encodeName(d + QStringLiteral("/out")));
    if (!writeFile(d + QStringLiteral("/bin/backend/capture"), backend,
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        _error = QStringLiteral("cannot write the capture backend");
        return false;
    }

    const QString files =
        QStringLiteral(
            "ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
            "ServerBin %1/bin\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
            "Printcap %1/printcap\n")
            .arg(d);
    // Job history is kept without a limit because waitForLastJob must still find a job after it
    // ends. The private values are set to none so that jobs can show titles, and the open policy
    // lets lpadmin work without a password.
    QString conf = QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                  "DefaultAuthType None\nMaxJobs 0\nPreserveJobHistory Yes\n"
                                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                  "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\n"
                                  "SubscriptionPrivateAccess all\nSubscriptionPrivateValues none\n"
                                  "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                       .arg(socketPath());
    // Appended after the last closed block, so each extra line is read as a top-level directive,
    // and after arg, so a percent sign in it is left alone.
    for (const QString &line : _extraConfig) {
        conf += line + QLatin1Char('\n');
    }
    if (!writeFile(d + QStringLiteral("/cups-files.conf"), files.toUtf8(),
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || !writeFile(d + QStringLiteral("/cupsd.conf"), conf.toUtf8(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
        _error = QStringLiteral("cannot write the cupsd configuration");
        return false;
    }
    return true;
}

// Also serves as a restart: a running server is stopped before its folder is replaced, and the old
// captures go with that folder.
bool PrivateCupsd::start()
{
    stop();
    _dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zerna-cupsd-XXXXXX"));
    if (!_dir->isValid()) {
        _error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    if (!writeConfig()) {
        return false;
    }

    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process->setStandardOutputFile(QProcess::nullDevice());
    // A test that dies (a crash, a ctest time-out) takes its cupsd with it, even a paused one.
    _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The -f option keeps cupsd in the foreground as our direct child. If it detached, the process
    // ID that stop, pause and resume signal would no longer be the server's.
    _process->start(QStringLiteral("/usr/sbin/cupsd"),
                    {QStringLiteral("-f"), QStringLiteral("-c"), directory() + QStringLiteral("/cupsd.conf"),
                     QStringLiteral("-s"), directory() + QStringLiteral("/cups-files.conf")});
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("cupsd did not start: ") + _process->errorString();
        _process.reset();
        return false;
    }
    // Ready once the socket accepts a connection.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (_process->state() != QProcess::Running) {
            _error = QStringLiteral("cupsd exited; see %1/log/error_log").arg(directory());
            _process.reset();
            return false;
        }
        // The socket file appears before the server listens on it, so its existence only saves
        // pointless attempts; the connection is the real proof.
        if (QFileInfo::exists(socketPath())) {
            http_t *http = httpConnect2(socketPath().toLocal8Bit().constData(), 0, nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
            if (http) {
                httpClose(http);
                return true;
            }
        }
        QThread::msleep(5);
    }
    _error = QStringLiteral("cupsd did not open its socket in time");
    stop();
    return false;
}

// Harmless when nothing runs. It leaves _error alone, so start can set its message and then call
// this.
void PrivateCupsd::stop()
{
    if (!_process) {
        return;
    }
    if (_process->state() != QProcess::NotRunning) {
        // A paused process would keep SIGTERM pending and use up the whole five seconds before
        // being killed.
        resume();
        _process->terminate(); // SIGTERM to the PID we started
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
}

bool PrivateCupsd::isRunning() const { return _process && _process->state() == QProcess::Running; }

// The isRunning check also guards the process ID: it is 0 without a process, and kill with 0 would
// signal the test's whole process group. A paused server still counts as running.
bool PrivateCupsd::pause() { return isRunning() && ::kill(static_cast<pid_t>(_process->processId()), SIGSTOP) == 0; }

bool PrivateCupsd::resume() { return isRunning() && ::kill(static_cast<pid_t>(_process->processId()), SIGCONT) == 0; }

bool PrivateCupsd::run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // Fails on a program that cannot start, one that exceeds ten seconds, a crash, or a non-zero
    // exit code.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        _error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                 + QString::fromLocal8Bit(tool.readAll()) + tool.errorString();
        return false;
    }
    return true;
}

// The queue name doubles as the capture file name, so "a4" writes out/a4 and "fail-a4" fails its
// jobs. The -E must follow -p, where it enables the queue; before it, lpadmin reads it as a
// request for encryption.
bool PrivateCupsd::addQueue(const QString &name)
{
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                           QStringLiteral("capture:") + name});
}

// No value means no job has delivered anything, while an empty array means an empty job. The
// backend renames a finished file into place, so a partial job is not seen here; a later job on
// the queue replaces the earlier one.
std::optional<QByteArray> PrivateCupsd::captured(const QString &queue) const
{
    QFile file(capturePath(queue));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QList<PrivateCupsd::Job> PrivateCupsd::jobs(const QString &queue) const
{
    QList<Job> result;
    http_t *http = httpConnect2(socketPath().toLocal8Bit().constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 2000, nullptr);
    if (!http) {
        return result;
    }
    cups_job_t *list = nullptr;
    // Zero asks for every user's jobs, ended ones included. A failed query gives -1, so the loop
    // copies nothing and the caller gets an empty list, just as for a queue without jobs.
    const int count = cupsGetJobs2(http, &list, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        result.append({list[i].id, QString::fromUtf8(list[i].title), static_cast<int>(list[i].state)});
    }
    cupsFreeJobs(count, list);
    httpClose(http);
    // waitForLastJob takes the last entry as the newest job, which relies on this order.
    std::sort(result.begin(), result.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
    return result;
}

// Submit the job first, or an older ended one satisfies the wait. The queue is checked at least
// once, even with a timeout of 0.
std::optional<PrivateCupsd::Job> PrivateCupsd::waitForLastJob(const QString &queue, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const QList<Job> all = jobs(queue);
        // IPP job states are ordered: 7 is canceled, 8 aborted and 9 completed, so the comparison
        // accepts any ending. A job in state 5, processing, or 6, stopped, keeps the loop going.
        if (!all.isEmpty() && all.last().state >= IPP_JSTATE_CANCELED) {
            return all.last();
        }
        QThread::msleep(2);
    } while (!deadline.hasExpired());
    return std::nullopt;
}
