// A thousand sends of one process through the local journal and its outbox, against the
// simulated job service on loopback HTTPS, with the service down (connection reset) for sends
// 300 to 599. Each send writes its row, its outcome, and asks the outbox to register it; once the
// service is back the outbox registers what waited, oldest first. At the end every send must be
// on the service exactly once and in the order of the sends (exit status 1 otherwise).
//
// Reported: the time each send spent in the journal (its SQL calls, on the UI thread) beside the
// floor, the same registration made directly without the journal (another process, so it does
// not count as a send); the time to register the 300 sends that waited; the file's size.
//   bench_journal [--sends N]
#include "services/jobservice/soap_mob_client.h"
#include "services/journal/send_journal.h"
#include "services/journal/send_outbox.h"
#include "support/service_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Figuras {
    double mediana = 0;
    double p99 = 0;
};

Figuras figuras(std::vector<double> v)
{
    if (v.empty()) {
        return {};
    }
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))]};
}

double ms(std::chrono::nanoseconds d) { return double(d.count()) / 1e6; }

QCoro::Task<int> correr(int envios)
{
    TestSupport::ServiceFixture amb;
    if (!amb.start() || !amb.loadSimulator(QStringLiteral("sessao-simulada-0001"))) {
        std::fprintf(stderr, "service: %s\n", qPrintable(amb.errorString()));
        co_return 1;
    }
    bool emBaixo = false;
    amb.service.setHandler([&](const RecordedRequest &r) {
        if (emBaixo) {
            return ScriptedReply::resetWithoutAnswer();
        }
        const JobServiceSimulator::Reply s = amb.simulator.responder(r.body);
        return ScriptedReply::raw(s.status, s.contentType, s.body);
    });
    AppConfig::Values v;
    v.servidorSoap = amb.address();
    v.sessao = QStringLiteral("sessao-simulada-0001");
    v.empresa = QStringLiteral("BRK01");
    v.utilizador = QStringLiteral("operador@brakon.pt");
    const AppConfig config(v);

    QTemporaryDir pasta;
    SendJournal journal(pasta.path());
    if (!journal.abrir()) {
        std::fprintf(stderr, "journal: %s\n", qPrintable(journal.motivo()));
        co_return 1;
    }
    SendOutbox outbox(&journal);
    outbox.setSessao(config);

    const int inicioEmBaixo = envios * 3 / 10;
    const int fimEmBaixo = envios * 6 / 10;
    std::vector<double> custo, piso, total;
    double recuperacao = 0;
    for (int i = 0; i < envios; ++i) {
        if (i == fimEmBaixo) {
            // The service is back: what waited goes out (the outbox's round, as "Registar agora").
            emBaixo = false;
            QElapsedTimer t;
            t.start();
            while (journal.contarPendentes() > 0) {
                co_await outbox.registarPendentes(true);
            }
            recuperacao = double(t.nsecsElapsed()) / 1e6;
        }
        emBaixo = i >= inicioEmBaixo && i < fimEmBaixo;
        const QString nome = QStringLiteral("B%1.R01").arg(i, 4, 10, QLatin1Char('0'));
        const QString observacao = QStringLiteral("R01 enviado. Arquivo=%1; Bytes=4096; Processo=1001.").arg(nome);
        const std::chrono::nanoseconds antes = journal.tempoGasto();
        QElapsedTimer t;
        t.start();
        const std::optional<qint64> id = journal.iniciar(EnvioIniciado{.processoId = 1001,
                                                                       .mesa = 1,
                                                                       .porta = QStringLiteral("/dev/ttyZT0"),
                                                                       .r01Nome = nome,
                                                                       .bytesTotal = 4096,
                                                                       .sha256 = QByteArray(32, '\7'),
                                                                       .utilizador = config.utilizador(),
                                                                       .empresa = config.empresa(),
                                                                       .servidor = config.servidorSoap()});
        if (!id) {
            std::fprintf(stderr, "send %d: no row\n", i);
            co_return 1;
        }
        journal.concluir(*id, 4096, QStringLiteral("SUCESSO"), observacao);
        co_await outbox.registarEnvio(*id);
        total.push_back(double(t.nsecsElapsed()) / 1e6);
        custo.push_back(ms(journal.tempoGasto() - antes));
        if (!emBaixo) {
            // The floor: the same registration without the journal, for another process.
            QElapsedTimer f;
            f.start();
            try {
                co_await SoapMobClient(config).registrarLog(1, observacao, QStringLiteral("/dev/ttyZT0"), 1002,
                                                            QStringLiteral("SUCESSO"));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "floor %d: %s\n", i, e.what());
                co_return 1;
            }
            piso.push_back(double(f.nsecsElapsed()) / 1e6);
        }
    }
    while (journal.contarPendentes() > 0) {
        co_await outbox.registarPendentes(true);
    }

    // Every send on the service once, in order.
    int falhas = 0;
    int anterior = -1;
    int vistos = 0;
    const QRegularExpression arquivo(QStringLiteral("Arquivo=B(\\d+)\\.R01"));
    QList<int> vezes(envios, 0);
    for (const JobServiceSimulator::RegistoLog &r : amb.simulator.registos()) {
        if (r.processoId != 1001) {
            continue;
        }
        const int n = arquivo.match(r.observacao).captured(1).toInt();
        if (n <= anterior) {
            ++falhas;
        }
        anterior = n;
        ++vezes[n];
        ++vistos;
    }
    for (int n : vezes) {
        falhas += n == 1 ? 0 : 1;
    }

    const QString ficheiro = journal.ficheiro();
    const qint64 tamanho = QFileInfo(ficheiro).size();
    const qint64 wal = QFileInfo(ficheiro + QStringLiteral("-wal")).size();
    const Figuras c = figuras(custo);
    const Figuras p = figuras(piso);
    const Figuras t = figuras(total);
    std::printf(
        "envios: %d (serviço em baixo de %d a %d); registados no serviço: %d; fora de ordem ou não uma vez: %d\n",
        envios, inicioEmBaixo, fimEmBaixo - 1, vistos, falhas);
    std::printf("journal por envio:          mediana %.3f ms  p99 %.3f ms   (objetivo: <= 2 ms, <= 10 ms)\n", c.mediana,
                c.p99);
    std::printf("piso, registo sem journal:  mediana %.3f ms  p99 %.3f ms\n", p.mediana, p.p99);
    std::printf("envio com journal (total):  mediana %.3f ms  p99 %.3f ms\n", t.mediana, t.p99);
    std::printf("registo dos %d que esperaram: %.0f ms\n", fimEmBaixo - inicioEmBaixo, recuperacao);
    std::printf("ficheiro: %lld bytes (+ WAL %lld bytes)\n", static_cast<long long>(tamanho),
                static_cast<long long>(wal));
    co_return falhas == 0 && vistos == envios ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int envios = 1000;
    const QStringList args = app.arguments();
    const qsizetype i = args.indexOf(QStringLiteral("--sends"));
    if (i >= 0 && i + 1 < args.size()) {
        envios = args[i + 1].toInt();
    }
    int estado = 1;
    QTimer::singleShot(0, &app, [&] {
        [](int n, int &fim) -> QCoro::Task<> {
            fim = co_await correr(n);
            QCoreApplication::quit();
        }(envios, estado);
    });
    app.exec();
    return estado;
}
