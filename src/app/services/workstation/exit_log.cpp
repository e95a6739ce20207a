/*
 * Puts the end of a run in the log: one line when the application object emits aboutToQuit, and
 * one for each signal number handed in.
 */
#include "services/workstation/exit_log.h"

#include "services/workstation/logging.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>

namespace {

QString nomeDoSinal(int sinal)
{
    switch (sinal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
#if defined(SIGHUP)
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    default:
        return QString::number(sinal);
    }
}

} // namespace

void ExitLog::instalar()
{
    static bool instalado = false;
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object the flag stays false, so a later call can still connect.
    if (instalado || app == nullptr) {
        return;
    }
    instalado = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [] { qCInfo(lcApp).noquote() << QStringLiteral("Zerna a terminar."); });
}

void ExitLog::sinalRecebido(int sinal)
{
    // Formatting and logging are not async-signal-safe: call this from ordinary code, not from
    // inside a signal handler.
    qCInfo(lcApp).noquote() << QStringLiteral("Sinal %1 recebido.").arg(nomeDoSinal(sinal));
}
