#include "services/workstation/exit_log.h"

#include "services/workstation/logging.h"

#include <QCoreApplication>
#include <QString>

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)

constexpr std::array<int, 3> kSinais{SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the UI thread: a signal handler may do little more than write().
int gSinalFd[2] = {-1, -1};

void aoSinal(int sinal)
{
    const unsigned char byte = static_cast<unsigned char>(sinal);
    const ssize_t ignored = ::write(gSinalFd[0], &byte, 1);
    (void)ignored;
}

QString nomeDoSinal(int sinal)
{
    switch (sinal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(sinal);
    }
}

void terminarPorSinal(int sinal)
{
    // The next one is not waited for: the event loop may be what is stuck.
    for (const int s : kSinais) {
        std::signal(s, SIG_DFL);
    }
    qCInfo(lcApp).noquote() << QStringLiteral("Sinal %1 recebido.").arg(nomeDoSinal(sinal));
    // The shell's convention for a program ended by a signal.
    QCoreApplication::exit(128 + sinal);
}

void ligarSinais()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSinalFd) != 0) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("Sem aviso de fim por sinal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    auto *notifier = new QSocketNotifier(gSinalFd[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        unsigned char byte = 0;
        if (::read(gSinalFd[1], &byte, 1) == 1) {
            notifier->setEnabled(false);
            terminarPorSinal(byte);
        }
    });
    struct sigaction acao {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (const int s : kSinais) {
        ::sigaction(s, &acao, nullptr);
    }
}

#endif

} // namespace

void ExitLog::instalar()
{
    static bool instalado = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (instalado || app == nullptr) {
        return;
    }
    instalado = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [] { qCInfo(lcApp).noquote() << QStringLiteral("Zerna a terminar."); });
#if defined(Q_OS_UNIX)
    ligarSinais();
#endif
}
