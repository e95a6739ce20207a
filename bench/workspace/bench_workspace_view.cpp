// What the operator sees wait in the workspace window with 100,000 processes loaded: a filter
// change until the table has been painted again, and scrolling the table one page until painted.
// Each median is printed beside its floor measured in the same run: a bare QTableView over a
// trivial model with the same rows and columns, reset or scrolled and painted the same way.
#include "common/bench_runs.h"
#include "common/median_reporter.h"
#include "common/waiting_reply.h"
#include "l10n/app_localizations_pt.h"
#include "support/https_job_service.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/home/home_screen.h"
#include "widgets/home/painel_lista_pedidos.h"
#include "widgets/home/tabela_pedidos.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kLinhasPorMesa = 50000;
// The floor's model: the same number of rows and columns, each cell a short text made on demand.
class ModeloTrivial final : public QAbstractTableModel {
public:
    int linhas = 0;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : linhas; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 11; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }
    void definir(int n)
    {
        beginResetModel();
        linhas = n;
        endResetModel();
    }
};

struct Ambiente {
    AppLocalizationsPt l10n;
    HttpsJobService servico;
    QWidget janela;
    HomeScreen *ecra = nullptr;
    QWidget piso;
    QTableView *tabelaPiso = nullptr;
    ModeloTrivial modeloPiso;

    Ambiente()
    {
        AppLocalizationsScope::install(&janela, &l10n);
        AppLocalizationsScope::install(&piso, &l10n);
        HttpsJobService::trustCaInProcess();
        if (!servico.start(0)) {
            qFatal("HTTPS service: %s", qPrintable(servico.errorString()));
        }
        servico.enqueue(ScriptedReply::xml(BenchReplies::respostaWaiting(0, kLinhasPorMesa, 1)));
        servico.enqueue(ScriptedReply::xml(BenchReplies::respostaWaiting(kLinhasPorMesa, kLinhasPorMesa, 2)));
        AppConfig::Values v;
        v.servidorSoap = servico.url().toString();
        v.sessao = QStringLiteral("sessao-bench");
        HomeScreenState::Options opcoes;
        opcoes.carregarAoAbrir = false;
        ecra = new HomeScreen(
            AppConfig(v), [] {}, opcoes, &janela);
        janela.resize(1280, 720);
        ecra->resize(1280, 720);
        janela.show();
        ecra->state()->_carregarPendentes();
        while (ecra->state()->carregandoPendentes()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        if (ecra->state()->processos().size() != 2 * kLinhasPorMesa) {
            qFatal("list not loaded");
        }

        // The floor: a bare table of the same size as the workspace's, in a window of its own.
        const QSize tamanho = ecra->lista()->tabela()->size();
        tabelaPiso = new QTableView(&piso);
        tabelaPiso->setModel(&modeloPiso);
        tabelaPiso->verticalHeader()->hide();
        tabelaPiso->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        tabelaPiso->verticalHeader()->setDefaultSectionSize(TabelaPedidos::alturaLinha);
        tabelaPiso->resize(tamanho);
        piso.resize(tamanho);
        piso.show();
        modeloPiso.definir(2 * kLinhasPorMesa);
        QCoreApplication::processEvents();
    }
};

// Made once the application exists and gone before it ends.
std::unique_ptr<Ambiente> g_ambiente;

Ambiente &ambiente()
{
    if (!g_ambiente) {
        g_ambiente = std::make_unique<Ambiente>();
    }
    return *g_ambiente;
}

void BM_PisoRepor(benchmark::State &state)
{
    Ambiente &a = ambiente();
    bool metade = false;
    for (auto _ : state) {
        metade = !metade;
        // The rows a status filter leaves: a quarter of the list.
        a.modeloPiso.definir(metade ? kLinhasPorMesa / 2 : kLinhasPorMesa / 2 + 1);
        a.tabelaPiso->viewport()->repaint();
    }
}

// A status filter change through the workspace state, until the table has been painted.
void BM_FiltroAtePintar(benchmark::State &state)
{
    Ambiente &a = ambiente();
    HomeScreenState &e = *a.ecra->state();
    TabelaPedidos *tabela = a.ecra->lista()->tabela();
    bool alterna = false;
    for (auto _ : state) {
        e.setFiltroEstado(alterna ? QStringLiteral("Erro") : QStringLiteral("Em corte"));
        tabela->viewport()->repaint();
        alterna = !alterna;
    }
    e.setFiltroEstado(HomeScreenState::filtroPendentes());
}

void rolar(QAbstractItemView *view, bool &descer)
{
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->value() + (descer ? bar->pageStep() : -bar->pageStep()));
    if (bar->value() >= bar->maximum() || bar->value() <= 0) {
        descer = !descer;
    }
    view->viewport()->repaint();
}

void BM_PisoRolarPagina(benchmark::State &state)
{
    Ambiente &a = ambiente();
    a.modeloPiso.definir(2 * kLinhasPorMesa);
    bool descer = true;
    for (auto _ : state) {
        rolar(a.tabelaPiso, descer);
    }
}

void BM_RolarPagina(benchmark::State &state)
{
    Ambiente &a = ambiente();
    bool descer = true;
    for (auto _ : state) {
        rolar(a.ecra->lista()->tabela(), descer);
    }
}

const int kRepeticoes = benchRepetitions(9);
BENCHMARK(BM_PisoRepor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_FiltroAtePintar)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_PisoRolarPagina)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_RolarPagina)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);

// Each median beside its floor and one 60 Hz frame.
void imprimir(const MedianReporter &r)
{
    const auto linha = [&r](const char *nome, const char *medida, const char *piso) {
        const double m = r.median(medida);
        const double p = r.median(piso);
        std::printf("%-28s median %7.3f ms   floor %7.3f ms   ratio %5.2f   frame 16.7 ms\n", nome, m, p, m / p);
    };
    std::printf("\n100,000 processes, workspace 1280x720 (%s platform)\n", qPrintable(QGuiApplication::platformName()));
    linha("filter change -> painted", "BM_FiltroAtePintar", "BM_PisoRepor");
    linha("scroll one page -> painted", "BM_RolarPagina", "BM_PisoRolarPagina");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter resumo;
    benchmark::RunSpecifiedBenchmarks(&resumo);
    imprimir(resumo);
    benchmark::Shutdown();
    g_ambiente.reset();
    return 0;
}
