// A program that makes sends one after the other through EnvioMesa, the journal and its outbox, for
// the test that kills it at random moments. "enviar" runs until killed; "drenar" registers what is pending
// and ends. Exit 2: the journal could not be opened. "trancar" holds the journal's file under
// BEGIN EXCLUSIVE, as another program might, until it is killed (the fault tests).
#include "l10n/app_localizations_pt.h"
#include "screens/home/envio_mesa.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "services/workstation/extra_ca_certificates.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Sends to table 2 without a printer, through EnvioMesa as the workspace makes them: each fails
// at once and is registered through the journal.
QCoro::Task<> enviar(SendOutbox &outbox, AppConfig config)
{
    const QString prefixo = QStringLiteral("S%1-").arg(QCoreApplication::applicationPid());
    const auto textos = std::make_shared<AppLocalizationsPt>();
    for (int n = 0;; ++n) {
        const QString nome = prefixo + QString::number(n) + QStringLiteral(".R01");
        EnvioMesa envio({.processo = ProcessoCorte(ProcessoCorte::Values{.processoId = 1001, .mesaId = 2}),
                         .detalhe = ProcessoDetalhe(ProcessoDetalhe::Values{
                             .processoId = 1001,
                             .r01Conteudo = QStringLiteral("\x02R01 ") + QString(58, u'A') + QStringLiteral("\x03"),
                             .r01Nome = nome}),
                         .mesa = 2,
                         .config = config,
                         .textos = textos,
                         .clientTimeout = 5s,
                         .limiteEnvio = 5s,
                         .limiteRegisto = 5s,
                         .outbox = &outbox});
        co_await envio.run();
        if (!envio.resultado() || !envio.resultado()->noJournal) {
            QCoreApplication::exit(3); // sent without its row
        }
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
    if (args[3] == QLatin1String("trancar")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QDir(args[1]).filePath(SendJournal::nomeFicheiro()));
        QSqlQuery q(db);
        if (!db.open() || !q.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            return 5;
        }
        std::fputs("trancado\n", stdout);
        std::fflush(stdout);
        return app.exec();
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
            enviar(outbox, config);
        }
    });
    return app.exec();
}
