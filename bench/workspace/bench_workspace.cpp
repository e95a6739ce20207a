// What the operator waits for in the workspace with a long list: a filter change (status, one
// material, readiness) recomputing the rows shown and telling the view, with 100,000 processes
// loaded; and merging the two tables' WAITING replies of 50,000 rows each. Each figure is printed
// beside its floor, measured in the same run, and the filter changes beside one 60 Hz frame.
#include "common/bench_runs.h"
#include "common/median_reporter.h"
#include "common/waiting_reply.h"
#include "screens/home/home_screen_state.h"
#include "screens/home/pedidos_filtro.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"
#include "support/https_job_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kLinhasPorMesa = 50000;
const QByteArray &respostaMesa1()
{
    static const QByteArray r = BenchReplies::respostaWaiting(0, kLinhasPorMesa, 1);
    return r;
}
// For the loaded workspace: 100,000 distinct processes.
const QByteArray &respostaMesa2Distinta()
{
    static const QByteArray r = BenchReplies::respostaWaiting(kLinhasPorMesa, kLinhasPorMesa, 2);
    return r;
}
// For the merge: table 2's reply overlaps table 1's by a tenth; those processes are listed once.
const QByteArray &respostaMesa2()
{
    static const QByteArray r = BenchReplies::respostaWaiting(kLinhasPorMesa - kLinhasPorMesa / 10, kLinhasPorMesa, 2);
    return r;
}

const QList<ProcessoCorte> &linhasMesa1()
{
    static const QList<ProcessoCorte> l = SoapMobClientTest::parseWaiting(QString::fromUtf8(respostaMesa1()));
    return l;
}
const QList<ProcessoCorte> &linhasMesa2()
{
    static const QList<ProcessoCorte> l = SoapMobClientTest::parseWaiting(QString::fromUtf8(respostaMesa2()));
    return l;
}

// The workspace with its list loaded through the real client from a local HTTPS service.
struct Ambiente {
    HttpsJobService servico;
    std::unique_ptr<HomeScreenState> estado;
    qsizetype vistos = 0; // what the view reads on each notice

    Ambiente()
    {
        HttpsJobService::trustCaInProcess();
        if (!servico.start(0)) {
            qFatal("HTTPS service: %s", qPrintable(servico.errorString()));
        }
        servico.enqueue(ScriptedReply::xml(respostaMesa1()));
        servico.enqueue(ScriptedReply::xml(respostaMesa2Distinta()));
        AppConfig::Values v;
        v.servidorSoap = servico.url().toString();
        v.sessao = QStringLiteral("sessao-bench");
        HomeScreenState::Options opcoes;
        opcoes.carregarAoAbrir = false;
        estado = std::make_unique<HomeScreenState>(AppConfig(v), opcoes);
        QObject::connect(estado.get(), &HomeScreenState::listChanged,
                         [this] { vistos += estado->pedidosFiltrados().size(); });
        estado->_carregarPendentes();
        while (estado->carregandoPendentes()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        if (estado->processos().size() != 2 * kLinhasPorMesa) {
            qFatal("list not loaded: %lld rows", static_cast<long long>(estado->processos().size()));
        }
    }
};

Ambiente &ambiente()
{
    static Ambiente a;
    return a;
}

// Floor: the least any filter does, one pass over the rows reading the field it tests.
void BM_PisoPercorrerLinhas(benchmark::State &state)
{
    const QList<ProcessoCorte> &linhas = ambiente().estado->processos();
    const QString alvo = QStringLiteral("Em corte");
    for (auto _ : state) {
        qsizetype n = 0;
        for (const ProcessoCorte &p : linhas) {
            n += p.estado() == alvo;
        }
        benchmark::DoNotOptimize(n);
    }
}

void BM_FiltroEstado(benchmark::State &state)
{
    HomeScreenState &e = *ambiente().estado;
    bool alterna = false;
    for (auto _ : state) {
        e.setFiltroEstado(alterna ? QStringLiteral("Erro") : QStringLiteral("Em corte"));
        alterna = !alterna;
    }
    e.setFiltroEstado(HomeScreenState::filtroPendentes());
}

void BM_FiltroUmMaterial(benchmark::State &state)
{
    HomeScreenState &e = *ambiente().estado;
    const QStringList materiais = e.materiaisDisponiveis().mid(1);
    qsizetype i = 0;
    for (auto _ : state) {
        // One material chosen, the one before let go: a change that keeps one material shown.
        e._alternarMaterial(materiais.at(i % materiais.size()));
        state.PauseTiming();
        e._limparMateriais();
        state.ResumeTiming();
        ++i;
    }
}

void BM_FiltroProntos(benchmark::State &state)
{
    HomeScreenState &e = *ambiente().estado;
    // With the status filter on, both directions of the readiness toggle walk the rows.
    e.setFiltroEstado(QStringLiteral("Em corte"));
    bool ligado = false;
    for (auto _ : state) {
        ligado = !ligado;
        e.setApenasProntos(ligado);
    }
    e.setApenasProntos(false);
    e.setFiltroEstado(HomeScreenState::filtroPendentes());
}

// Floor of the merge: the two lists put one after the other.
void BM_PisoJuntarListas(benchmark::State &state)
{
    for (auto _ : state) {
        QList<ProcessoCorte> juntas;
        juntas.reserve(linhasMesa1().size() + linhasMesa2().size());
        juntas.append(linhasMesa1());
        juntas.append(linhasMesa2());
        benchmark::DoNotOptimize(juntas.data());
    }
}

void BM_MesclarMesas(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<ProcessoCorte> linhas = PedidosFiltro::mesclarMesas(linhasMesa1(), linhasMesa2());
        benchmark::DoNotOptimize(linhas.data());
    }
}

// The two replies as the list load handles them: read both, then merge.
void BM_PisoLerRespostas(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<ProcessoCorte> a = SoapMobClientTest::parseWaiting(QString::fromUtf8(respostaMesa1()));
        const QList<ProcessoCorte> b = SoapMobClientTest::parseWaiting(QString::fromUtf8(respostaMesa2()));
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_LerEMesclarRespostas(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<ProcessoCorte> a = SoapMobClientTest::parseWaiting(QString::fromUtf8(respostaMesa1()));
        const QList<ProcessoCorte> b = SoapMobClientTest::parseWaiting(QString::fromUtf8(respostaMesa2()));
        const QList<ProcessoCorte> linhas = PedidosFiltro::mesclarMesas(a, b);
        benchmark::DoNotOptimize(linhas.data());
    }
}

const int kRepeticoes = benchRepetitions(9);
BENCHMARK(BM_PisoPercorrerLinhas)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_FiltroEstado)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_FiltroUmMaterial)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_FiltroProntos)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_PisoJuntarListas)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_MesclarMesas)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_PisoLerRespostas)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchRepetitions(3))
    ->Iterations(1);
BENCHMARK(BM_LerEMesclarRespostas)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchRepetitions(3))
    ->Iterations(1);

// Each median beside its floor and the frame.
void imprimir(const MedianReporter &r)
{
    const double piso = r.median("BM_PisoPercorrerLinhas");
    std::printf("\nWith %d processes loaded (medians, ms; frame 16.7, goal for the state <= 4.0):\n",
                2 * kLinhasPorMesa);
    for (const char *nome : {"BM_FiltroEstado", "BM_FiltroUmMaterial", "BM_FiltroProntos"}) {
        std::printf("  %-22s %7.3f   floor (one pass over the rows) %7.3f   %5.1f%% of a frame\n", nome + 3,
                    r.median(nome), piso, 100.0 * r.median(nome) / 16.7);
    }
    std::printf("Merging two WAITING replies of %d rows each, a tenth in both tables (ms):\n", kLinhasPorMesa);
    std::printf("  %-22s %7.3f   floor (both lists appended) %7.3f\n", "MesclarMesas", r.median("BM_MesclarMesas"),
                r.median("BM_PisoJuntarListas"));
    std::printf("  %-22s %7.3f   floor (reading both replies) %7.3f\n", "LerEMesclarRespostas",
                r.median("BM_LerEMesclarRespostas"), r.median("BM_PisoLerRespostas"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    ambiente();
    MedianReporter resumo;
    benchmark::RunSpecifiedBenchmarks(&resumo);
    imprimir(resumo);
    benchmark::Shutdown();
    return 0;
}
