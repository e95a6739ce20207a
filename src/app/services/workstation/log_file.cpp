#include "services/workstation/log_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QStandardPaths>

#include <atomic>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct Writer {
    LogFile::Options options;
    QString caminho;
    QFile ficheiro;
    QtMessageHandler anterior = nullptr;
#ifdef Q_OS_UNIX
    // Beside the log, never rotated: every program writing this log takes it for each line, so
    // lines never mix and rotation goes by what is on disk, not by what one program wrote.
    int trinco = -1;
#endif
};

QMutex mutex;
std::unique_ptr<Writer> writer; // guarded by mutex

constexpr QFileDevice::Permissions kPrivado = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool abrir(Writer &w)
{
    w.ficheiro.setFileName(w.caminho);
    if (!w.ficheiro.open(QIODevice::WriteOnly | QIODevice::Append, kPrivado)) {
        return false;
    }
    // A file left by an older run keeps whatever mode it had: made private here.
    w.ficheiro.setPermissions(kPrivado);
    return true;
}

#ifdef Q_OS_UNIX
// Another program rotated the log since this one opened it: this one's file is an older one now.
bool rodadoPorOutro(Writer &w)
{
    struct stat aberto {};
    struct stat noDisco {};
    if (!w.ficheiro.isOpen() || ::fstat(w.ficheiro.handle(), &aberto) != 0) {
        return true;
    }
    if (::stat(QFile::encodeName(w.caminho).constData(), &noDisco) != 0) {
        return true;
    }
    return aberto.st_ino != noDisco.st_ino || aberto.st_dev != noDisco.st_dev;
}
#endif

// zerna.log.(n-1) is dropped, every other moves one up, zerna.log becomes zerna.log.1.
void rotate(Writer &w)
{
    w.ficheiro.close();
    const int ultimo = w.options.files - 1;
    QFile::remove(w.caminho + QLatin1Char('.') + QString::number(ultimo));
    for (int i = ultimo - 1; i >= 1; --i) {
        QFile::rename(w.caminho + QLatin1Char('.') + QString::number(i),
                      w.caminho + QLatin1Char('.') + QString::number(i + 1));
    }
    if (ultimo >= 1) {
        QFile::rename(w.caminho, w.caminho + QStringLiteral(".1"));
    } else {
        QFile::remove(w.caminho);
    }
    abrir(w);
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
        return "CRITICAL";
    case QtFatalMsg:
        return "FATAL";
    }
    return "?";
}

// The local time with its offset from UTC written out (a local time alone is ambiguous).
QString nowWithOffset()
{
    const QDateTime agora = QDateTime::currentDateTime();
    return agora.toOffsetFromUtc(agora.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A message raised while a line is written (a warning of the file itself) goes to the console
// only, without taking the lock this thread already holds.
thread_local bool aEscrever = false;
std::atomic<QtMessageHandler> anteriorAtual{nullptr};

void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (aEscrever) {
        if (const QtMessageHandler anterior = anteriorAtual.load()) {
            anterior(type, context, text);
        }
        return;
    }
    QtMessageHandler anterior = nullptr;
    {
        QMutexLocker lock(&mutex);
        if (writer) {
            aEscrever = true;
            const auto fim = qScopeGuard([] { aEscrever = false; });
            anterior = writer->anterior;
            QString message = text;
            // One event, one line.
            message.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            const QByteArray linha = nowWithOffset().toUtf8() + ' ' + levelName(type) + ' '
                                     + (context.category ? context.category : "default") + ": " + message.toUtf8()
                                     + '\n';
            Writer &w = *writer;
#ifdef Q_OS_UNIX
            const bool trancado = w.trinco >= 0 && ::flock(w.trinco, LOCK_EX) == 0;
            const auto destrancar = qScopeGuard([&] {
                if (trancado) {
                    ::flock(w.trinco, LOCK_UN);
                }
            });
            if (trancado && rodadoPorOutro(w)) {
                w.ficheiro.close();
                abrir(w);
            }
#endif
            if (w.ficheiro.isOpen() && w.ficheiro.size() > 0 && w.ficheiro.size() + linha.size() > w.options.maxBytes) {
                rotate(w);
            }
            if (w.ficheiro.isOpen()) {
                // A line longer than a whole file is cut so the bound holds.
                w.ficheiro.write(linha.left(qMax<qint64>(0, w.options.maxBytes)));
                w.ficheiro.flush();
            }
        }
    }
    if (anterior) {
        anterior(type, context, text);
    }
}

} // namespace

QString LogFile::pastaPadrao()
{
#if defined(Q_OS_LINUX)
    // Logs are state in the XDG sense (kept between runs, not worth a backup, not user data).
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    QString pasta = base;
    if (!QCoreApplication::organizationName().isEmpty()) {
        pasta += QLatin1Char('/') + QCoreApplication::organizationName();
    }
    if (!QCoreApplication::applicationName().isEmpty()) {
        pasta += QLatin1Char('/') + QCoreApplication::applicationName();
    }
    return pasta;
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

bool LogFile::instalar(const Options &options)
{
    desinstalar();
    if (options.folder.isEmpty() || options.files < 1 || options.maxBytes < 1) {
        return false;
    }
    if (!QDir().mkpath(options.folder)) {
        return false;
    }
    QFile::setPermissions(options.folder, kPrivado | QFileDevice::ExeOwner);
    auto novo = std::make_unique<Writer>();
    novo->options = options;
    novo->caminho = QDir(options.folder).filePath(nomeFicheiro());
    if (!abrir(*novo)) {
        return false;
    }
#ifdef Q_OS_UNIX
    novo->trinco =
        ::open(QFile::encodeName(QDir(options.folder).filePath(QStringLiteral(".zerna.log.lock"))).constData(),
               O_RDWR | O_CREAT | O_CLOEXEC, 0600);
#endif
    QMutexLocker lock(&mutex);
    writer = std::move(novo);
    writer->anterior = qInstallMessageHandler(handler);
    anteriorAtual.store(writer->anterior);
    return true;
}

void LogFile::desinstalar()
{
    QMutexLocker lock(&mutex);
    if (!writer) {
        return;
    }
    qInstallMessageHandler(writer->anterior);
#ifdef Q_OS_UNIX
    if (writer->trinco >= 0) {
        ::close(writer->trinco);
    }
#endif
    writer.reset();
}

QString LogFile::caminho()
{
    QMutexLocker lock(&mutex);
    return writer ? writer->caminho : QString();
}
