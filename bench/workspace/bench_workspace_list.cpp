// A long list loaded into the workspace, as the operator waits for it: both tables' WAITING
// replies fetched from a local HTTPS service, read, merged and filtered, until the state shows the
// list. Two cases: 1,000,000 minimal rows (id and table only, so every row lacks a creation time)
// and 200,000 full rows. For each, over a fixed number of runs (medians):
//  - held:  the UI thread's longest hold-up during the load (the tests' own measure);
//  - shown: from the load's start to the list shown, beside its floor, a bare pugixml parse of
//           the same bytes (goal <= 1.5x; held goal <= 50 ms);
//  - RSS:   resident memory with the list loaded, beside the process's before the first load.
// The service runs on a thread of its own, so its sending is not counted as the UI thread's.
//   bench_workspace_list [runs=3] [minimal|full]   (both cases when none is named; one case a
//   process gives each its own memory figures)
#include "common/waiting_reply.h"
#include "screens/home/home_screen_state.h"
#include "support/https_job_service.h"
#include "support/pulso_ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Rows with the process id and the table alone.
QByteArray respostaMinima(int primeiro, int linhas, int mesa)
{
    QByteArray out;
    out.reserve(qsizetype(linhas) * 64 + 512);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse xmlns=\"";
    out += BuildSettings::soapNamespace;
    out += "\"><MobResult><Message>";
    const QByteArray mesaTexto = QByteArray::number(mesa);
    for (int i = primeiro; i < primeiro + linhas; ++i) {
        out += "<Empresa><ProcessoId>";
        out += QByteArray::number(100000 + i);
        out += "</ProcessoId><MesaId>";
        out += mesaTexto;
        out += "</MesaId></Empresa>";
    }
    out += "</Message></MobResult></MobResponse></soap:Body></soap:Envelope>";
    return out;
}

qint64 rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &linha : f.readAll().split('\n')) {
        if (linha.startsWith("VmRSS:")) {
            return linha.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// The job service on a thread of its own.
class ServicoEmThread {
public:
    ServicoEmThread()
    {
        _thread.start();
        _servico = new HttpsJobService;
        _servico->moveToThread(&_thread);
        bool iniciado = false;
        QMetaObject::invokeMethod(
            _servico, [&] { iniciado = _servico->start(0); }, Qt::BlockingQueuedConnection);
        if (!iniciado) {
            qFatal("HTTPS service: %s", qPrintable(_servico->errorString()));
        }
    }
    ~ServicoEmThread()
    {
        QMetaObject::invokeMethod(
            _servico, [this] { delete _servico; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    Q_DISABLE_COPY_MOVE(ServicoEmThread)

    QUrl url() const { return _servico->url(); }
    void enfileirar(const QByteArray &corpo)
    {
        QMetaObject::invokeMethod(
            _servico, [this, corpo] { _servico->enqueue(ScriptedReply::xml(corpo)); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread _thread;
    HttpsJobService *_servico = nullptr;
};

struct Figuras {
    double retido = 0;   // ms
    double mostrado = 0; // ms
    double piso = 0;     // ms
    qint64 rss = 0;      // kB with the list loaded
};

Figuras medir(ServicoEmThread &servico, const QByteArray &mesa1, const QByteArray &mesa2, int linhas, int vezes)
{
    std::vector<double> retidos;
    std::vector<double> mostrados;
    std::vector<double> pisos;
    qint64 rss = 0;
    for (int n = 0; n < vezes; ++n) {
        QElapsedTimer relogio;
        relogio.start();
        for (const QByteArray *r : {&mesa1, &mesa2}) {
            pugi::xml_document documento;
            const unsigned opcoes = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute
                                    | pugi::parse_ws_pcdata | pugi::parse_doctype;
            if (!documento.load_buffer(r->constData(), size_t(r->size()), opcoes, pugi::encoding_utf8)) {
                qFatal("the fixture does not parse");
            }
        }
        pisos.push_back(relogio.nsecsElapsed() / 1e6);

        servico.enfileirar(mesa1);
        servico.enfileirar(mesa2);
        AppConfig::Values v;
        v.servidorSoap = servico.url().toString();
        v.sessao = QStringLiteral("sessao-bench");
        HomeScreenState::Options opcoes;
        opcoes.carregarAoAbrir = false;
        opcoes.clientTimeout = std::chrono::seconds(120);
        HomeScreenState estado(AppConfig(v), opcoes);
        {
            Pulso pulso;
            relogio.restart();
            estado._carregarPendentes();
            while (estado.carregandoPendentes()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            mostrados.push_back(relogio.nsecsElapsed() / 1e6);
            retidos.push_back(double(pulso.maiorPausa()));
        }
        if (estado.processos().size() != linhas) {
            qFatal("list not loaded: %lld rows", static_cast<long long>(estado.processos().size()));
        }
        rss = std::max(rss, rssKb());
    }
    return {mediana(retidos), mediana(mostrados), mediana(pisos), rss};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int vezes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QByteArray so = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    HttpsJobService::trustCaInProcess();
    ServicoEmThread servico;
    const qint64 rssInicial = rssKb();

    struct Caso {
        const char *nome;
        int linhas;
        bool minimas;
    };
    for (const Caso &caso : {Caso{"1,000,000 minimal rows", 1000000, true}, Caso{"200,000 full rows", 200000, false}}) {
        if (!so.isEmpty() && so != (caso.minimas ? "minimal" : "full")) {
            continue;
        }
        const int metade = caso.linhas / 2;
        const QByteArray mesa1 =
            caso.minimas ? respostaMinima(0, metade, 1) : BenchReplies::respostaWaiting(0, metade, 1);
        const QByteArray mesa2 =
            caso.minimas ? respostaMinima(metade, metade, 2) : BenchReplies::respostaWaiting(metade, metade, 2);
        const qint64 rssAntes = rssKb();
        const Figuras f = medir(servico, mesa1, mesa2, caso.linhas, vezes);
        std::printf("%s (%lld + %lld bytes, %d runs, medians):\n", caso.nome, static_cast<long long>(mesa1.size()),
                    static_cast<long long>(mesa2.size()), vezes);
        std::printf("  UI thread held  %8.1f ms   goal <= 50 ms\n", f.retido);
        std::printf("  list shown      %8.1f ms   floor (bare parse of the same bytes) %8.1f ms   ratio %5.2f   "
                    "goal <= 1.50\n",
                    f.mostrado, f.piso, f.mostrado / f.piso);
        std::printf(
            "  RSS             %8lld kB with the list loaded, %lld kB before (replies held), %lld kB at start\n",
            static_cast<long long>(f.rss), static_cast<long long>(rssAntes), static_cast<long long>(rssInicial));
        std::fflush(stdout);
    }
    return 0;
}
