// What the operator meets in the drawing tab with a big sheet of 5,000 pieces: how long the UI
// thread is held while the drawing renders (beside the synchronous render the view used to do),
// the time to the first quick sketch on screen, the time to the whole drawing on screen, one pan
// step and one zoom step, each until painted. Each median is printed beside its floor measured in
// the same run: QSvgRenderer::render of the same file into an image of the view's size.
#include "common/bench_runs.h"
#include "common/median_reporter.h"
#include "l10n/app_localizations_pt.h"
#include "support/pulso_ui.h"
#include "widgets/app_localizations_scope.h"
#include "widgets/common/svg_view.h"
#include "widgets/home/desenho_render.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// A 3210 x 2250 mm sheet cut into 5,000 pieces (100 x 50), each a filled, outlined rectangle with
// its number and size, as the service draws them.
QString desenho()
{
    const int colunas = 100;
    const int linhas = 50;
    const double w = 3210.0 / colunas;
    const double h = 2250.0 / linhas;
    QString svg;
    svg.reserve(5000 * 200);
    svg += QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='3210' height='2250' viewBox='0 0 3210 2250'>"
                          "<rect x='0' y='0' width='3210' height='2250' fill='#f8fafc' stroke='#334155'/>");
    const QStringList cores{"#bfdbfe", "#bbf7d0", "#fed7aa", "#ddd6fe", "#fecaca"};
    for (int i = 0; i < colunas * linhas; ++i) {
        const double x = (i % colunas) * w;
        const double y = (i / colunas) * h;
        svg += QStringLiteral("<rect x='%1' y='%2' width='%3' height='%4' fill='%5' stroke='#475569' stroke-width='1'/>"
                              "<text x='%6' y='%7' font-size='8' text-anchor='middle'>%8</text>")
                   .arg(x + 1)
                   .arg(y + 1)
                   .arg(w - 2)
                   .arg(h - 2)
                   .arg(cores.at(i % cores.size()))
                   .arg(x + w / 2)
                   .arg(y + h / 2 + 3)
                   .arg(i + 1);
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

const QString &svgTexto()
{
    static const QString s = desenho();
    return s;
}

struct Ambiente {
    AppLocalizationsPt l10n;
    QWidget janela;
    SvgView *vista = nullptr;

    Ambiente()
    {
        AppLocalizationsScope::install(&janela, &l10n);
        vista = new SvgView(&janela);
        janela.resize(760, 420); // the drawing area of the detail panel on a 1280 x 720 window
        vista->resize(janela.size());
        janela.show();
        // The viewer's page is laid out once it shows a drawing; the floors read its size, so the
        // drawing is shown and drawn once before the first benchmark starts.
        vista->setSvg(svgTexto());
        QSize antes;
        do {
            antes = vista->viewer()->viewport()->size();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        } while (vista->viewer()->viewport()->size() != antes);
        while (vista->viewer()->aDesenhar()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

std::unique_ptr<Ambiente> g_ambiente;

Ambiente &ambiente()
{
    if (!g_ambiente) {
        g_ambiente = std::make_unique<Ambiente>();
    }
    return *g_ambiente;
}

// Floor: the renderer alone, reading the file and drawing it once into an image of the view's size.
QSize g_tamanhoPiso; // the size the floors drew at, for the summary

void BM_PisoRenderizar(benchmark::State &state)
{
    const QSize tamanho = ambiente().vista->viewer()->viewport()->size();
    g_tamanhoPiso = tamanho;
    const QByteArray dados = svgTexto().toUtf8();
    for (auto _ : state) {
        QSvgRenderer renderer(dados);
        QImage image(tamanho, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        renderer.render(&p);
    }
}

// Shows a text not shown before (across repetitions too), so nothing is reused.
void mostrarNovo(Ambiente &a)
{
    static bool alterna = false;
    alterna = !alterna;
    a.vista->setSvg(alterna ? svgTexto() : svgTexto() + QLatin1Char(' '));
}

// Turns the event loop, sleeping between events, until the condition holds (a busy loop here would
// take a processor from the renderer).
template <typename F> void esperar(F condicao)
{
    while (!condicao()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The drawing shown anew until the view has painted its quick sketch.
void BM_PrimeiroEsboco(benchmark::State &state)
{
    Ambiente &a = ambiente();
    SvgViewer *viewer = a.vista->viewer();
    for (auto _ : state) {
        mostrarNovo(a);
        esperar([viewer] { return viewer->temQuadro(); });
        viewer->viewport()->repaint();
        state.PauseTiming();
        esperar([viewer] { return !viewer->aDesenhar(); });
        state.ResumeTiming();
    }
}

// The drawing shown anew until the view has painted the whole of it.
void BM_PrimeiroDesenho(benchmark::State &state)
{
    Ambiente &a = ambiente();
    SvgViewer *viewer = a.vista->viewer();
    for (auto _ : state) {
        mostrarNovo(a);
        esperar([viewer] { return viewer->completo(); });
        viewer->viewport()->repaint();
    }
}

// The UI thread's longest hold-up while a drawing is shown anew and rendered, measured as the
// tests measure it: the longest gap between ticks of a 10 ms timer beyond the period, less what
// the machine took (time the thread waited for a processor).
void BM_BloqueioUi(benchmark::State &state)
{
    Ambiente &a = ambiente();
    SvgViewer *viewer = a.vista->viewer();
    for (auto _ : state) {
        Pulso pulso;
        mostrarNovo(a);
        esperar([viewer] { return viewer->completo(); });
        viewer->viewport()->repaint();
        state.SetIterationTime(pulso.maiorPausa() / 1e3);
    }
}

// The same hold-up, measured the same way, as the view had before: the whole render done on the
// UI thread.
void BM_BloqueioSincrono(benchmark::State &state)
{
    const QSize caixa = ambiente().vista->viewer()->viewport()->size();
    const QByteArray dados = svgTexto().toUtf8();
    for (auto _ : state) {
        Pulso pulso;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(DesenhoRender::completo(dados, caixa, 0, SvgViewer::ladoMaximo));
        state.SetIterationTime(pulso.maiorPausa() / 1e3);
    }
}

// Floor of a step: the renderer drawing the file again into the view-sized image, already read.
void BM_PisoPasso(benchmark::State &state)
{
    const QSize tamanho = ambiente().vista->viewer()->viewport()->size();
    QSvgRenderer renderer(svgTexto().toUtf8());
    for (auto _ : state) {
        QImage image(tamanho, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        renderer.render(&p);
    }
}

// Zoomed in twice, one drag step of 40 px until painted.
void BM_PassoDeslocar(benchmark::State &state)
{
    Ambiente &a = ambiente();
    a.vista->setSvg(svgTexto());
    SvgViewer *viewer = a.vista->viewer();
    esperar([viewer] { return !viewer->aDesenhar(); });
    viewer->ampliar(2.0, viewer->viewport()->rect().center());
    esperar([viewer] { return !viewer->aDesenhar(); });
    viewer->viewport()->repaint();
    int sentido = 1;
    for (auto _ : state) {
        QScrollBar *bar = viewer->horizontalScrollBar();
        if (bar->value() + 40 * sentido > bar->maximum() || bar->value() + 40 * sentido < bar->minimum()) {
            sentido = -sentido;
        }
        bar->setValue(bar->value() + 40 * sentido);
        viewer->viewport()->repaint();
    }
}

// One wheel notch in or out (between 1x and 4x) until painted.
void BM_PassoAmpliar(benchmark::State &state)
{
    Ambiente &a = ambiente();
    a.vista->setSvg(svgTexto());
    SvgViewer *viewer = a.vista->viewer();
    esperar([viewer] { return !viewer->aDesenhar(); });
    viewer->ampliar(SvgViewer::ampliacaoMaxima, viewer->viewport()->rect().center());
    esperar([viewer] { return !viewer->aDesenhar(); });
    const QPointF centro = viewer->viewport()->rect().center();
    bool entrar = true;
    for (auto _ : state) {
        if (viewer->ampliacao() >= SvgViewer::ampliacaoMaxima) {
            entrar = false;
        } else if (viewer->ampliacao() <= 1.0) {
            entrar = true;
        }
        viewer->ampliar(entrar ? 1.2 : 1 / 1.2, centro);
        viewer->viewport()->repaint();
    }
}

// The benchmarks that wait for the view run a fixed number of times: manual time and paused timing
// hide most of their real time from Google Benchmark, which would otherwise keep adding iterations.
const int kRepeticoes = benchRepetitions(7);
constexpr int kIteracoes = 3;
BENCHMARK(BM_PisoRenderizar)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_BloqueioSincrono)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kIteracoes)
    ->Repetitions(kRepeticoes);
BENCHMARK(BM_BloqueioUi)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kIteracoes)
    ->Repetitions(kRepeticoes);
BENCHMARK(BM_PrimeiroEsboco)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIteracoes)
    ->Repetitions(kRepeticoes);
BENCHMARK(BM_PrimeiroDesenho)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIteracoes)
    ->Repetitions(kRepeticoes);
BENCHMARK(BM_PisoPasso)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_PassoDeslocar)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);
BENCHMARK(BM_PassoAmpliar)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepeticoes);

// Each median beside its floor and its goal.
void imprimir(const MedianReporter &r)
{
    const auto linha = [&r](const char *nome, const char *medida, const char *piso, const char *meta) {
        const double m = r.median(medida);
        const double p = r.median(piso);
        std::printf("%-22s median %8.3f ms   floor %8.3f ms   ratio %5.2f   goal %s\n", nome, m, p, m / p, meta);
    };
    std::printf("\n5,000 pieces, view %dx%d, floors drawn at %dx%d (%s platform)\n",
                ambiente().vista->viewer()->viewport()->width(), ambiente().vista->viewer()->viewport()->height(),
                g_tamanhoPiso.width(), g_tamanhoPiso.height(), qPrintable(QGuiApplication::platformName()));
    linha("UI thread held", "BM_BloqueioUi", "BM_BloqueioSincrono", "16 ms (floor: the old synchronous render)");
    linha("first sketch painted", "BM_PrimeiroEsboco", "BM_PisoRenderizar", "50 ms");
    linha("whole drawing painted", "BM_PrimeiroDesenho", "BM_PisoRenderizar", "ratio 1.0");
    linha("pan step", "BM_PassoDeslocar", "BM_PisoPasso", "16 ms");
    linha("zoom step", "BM_PassoAmpliar", "BM_PisoPasso", "16 ms");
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
