// A program that makes sends one after the other through the journal and its outbox, for the test
// that kills it at random moments. "enviar" runs until killed; "drenar" registers what is pending
// and ends. Exit 2: the journal could not be opened.
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "services/workstation/extra_ca_certificates.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> enviar(SendJournal &journal, SendOutbox &outbox, AppConfig config)
{
    const QString prefixo = QStringLiteral("S%1-").arg(QCoreApplication::applicationPid());
    for (int n = 0;; ++n) {
        const QString nome = prefixo + QString::number(n) + QStringLiteral(".R01");
        const std::optional<qint64> id = journal.iniciar(EnvioIniciado{.processoId = 1001,
                                                                       .mesa = 1,
                                                                       .porta = QStringLiteral("/dev/ttyZT0"),
                                                                       .r01Nome = nome,
                                                                       .bytesTotal = 64,
                                                                       .sha256 = QByteArray(32, '\0'),
                                                                       .utilizador = config.utilizador(),
                                                                       .empresa = config.empresa(),
                                                                       .servidor = config.servidorSoap()});
        if (!id) {
            QCoreApplication::exit(3);
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(QRandomGenerator::global()->bounded(20))); // the dispatch
        journal.concluir(*id, 64, QStringLiteral("SUCESSO"),
                         QStringLiteral("R01 enviado. Arquivo=%1; Bytes=64; Processo=1001.").arg(nome));
        co_await outbox.registarEnvio(*id);
    }
}

QCoro::Task<> drenar(SendJournal &journal, SendOutbox &outbox)
{
    for (int ronda = 0; ronda < 20 && journal.contarPendentes() > 0; ++ronda) {
        co_await outbox.registarPendentes(false);
        if (journal.contarPendentes() > 0) {
            co_await QCoro::sleepFor(200ms);
        }
    }
    QCoreApplication::exit(journal.contarPendentes() == 0 ? 0 : 4);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        return 64;
    }
    trustExtraCaCertificatesFromEnvironment();
    SendJournal journal(args[1]);
    if (!journal.abrir()) {
        return 2;
    }
    std::fputs("aberto\n", stdout);
    std::fflush(stdout);
    AppConfig::Values v;
    v.servidorSoap = args[2];
    v.sessao = QStringLiteral("sessao-simulada-0001");
    v.empresa = QStringLiteral("BRK01");
    v.utilizador = QStringLiteral("operador@brakon.pt");
    const AppConfig config(v);
    SendOutbox outbox(&journal,
                      {.clientTimeout = 5s, .registrationTimeout = 5s, .retryInterval = 0ms, .roundPeriod = 1h});
    outbox.setSessao(config);
    QTimer::singleShot(0, &app, [&] {
        if (args[3] == QLatin1String("drenar")) {
            drenar(journal, outbox);
        } else {
            enviar(journal, outbox, config);
        }
    });
    return app.exec();
}
