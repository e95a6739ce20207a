// Time of full reply handling (charset check + parse + map to records, as a live reply goes) for large WAITING and DETAIL
// replies, as a ratio to a bare pugixml parse of the same bytes with the client's parse options. Beside it, the same
// replies read through the document tree alone, as every reply was read before plain ones took a single pass.
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"
#include "services/jobservice/soap_reply_parse_p.h"
#include "services/jobservice/soap_xml_p.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata | pugi::parse_doctype;

QByteArray envelope(const QString &rows)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                           "  <soap:Body>\n    <MobResponse xmlns=\"http://brakon.pt/zerna/\">\n"
                           "      <MobResult>\n        <Message>")
            + rows
            + QStringLiteral("\n        </Message>\n      </MobResult>\n    </MobResponse>\n"
                             "  </soap:Body>\n</soap:Envelope>\n"))
        .toUtf8();
}

QString field(const char *name, const QString &value)
{
    return QStringLiteral("\n            <%1>%2</%1>").arg(QLatin1String(name), value);
}

QByteArray waitingReply(int rows)
{
    QString out;
    for (int i = 0; i < rows; ++i) {
        out += QStringLiteral("\n          <Empresa>");
        out += field("ProcessoId", QString::number(100000 + i));
        out += field("MesaId", QString::number(1 + i % 2));
        out += field("Cliente", QStringLiteral(u"Vidraria Lusitana n.º %1, Lda").arg(i % 97));
        out += field("UserId", QStringLiteral("jsilva"));
        out += field("ZernaTipo", QStringLiteral("FLOAT 4 INCOLOR"));
        out += field("MaterialIndex", QString::number(i % 12));
        out += field("PlacaLarguraMM", QStringLiteral("3210"));
        out += field("PlacaAlturaMM", QStringLiteral("2250"));
        out += field("MaxChapas", QString::number(1 + i % 5));
        out += field("PecasSelecionadas", QString::number(10 + i % 40));
        out += field("PecasColocadas", QString::number(8 + i % 40));
        if (i % 3) {
            out += field("PecasNaoColocadas", QString::number(2));
        }
        out += field("Estado", QStringLiteral("PRONTO"));
        out += field("CriadoEm", QStringLiteral("2026-12-%1T%2:15:32")
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                     .arg(i % 24, 2, 10, QLatin1Char('0')));
        out += field("DesperdicioM2", QStringLiteral("3,%1").arg(i % 100));
        out += field("DesperdicioPerc", QStringLiteral("12,%1").arg(i % 10));
        out += field("UltimoErro", i % 7 ? QString() : QStringLiteral("Chapa com defeito"));
        out += QStringLiteral("\n          </Empresa>");
    }
    return envelope(out);
}

// Text escaped as the service escapes it: the five entities, line breaks kept as they are.
QString escapedAsTheService(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// How the drawing of a DETAIL reply is escaped: as the service does, or with every line break as
// a character reference (what the client's own escaper writes into a request).
enum class Escaping { Service, LineBreakReferences };

QByteArray detailReply(int pieces, qsizetype drawingBytes, Escaping escaping)
{
    QString out = QStringLiteral("\n          <Empresa>");
    out += field("ProcessoId", QStringLiteral("1001"));
    out += field("MesaId", QStringLiteral("1"));
    out += field("Estado", QStringLiteral("PRONTO"));
    out += field("ZernaTipo", QStringLiteral("FLOAT 4 INCOLOR"));
    out += field("AreaPlacaMM2", QStringLiteral("7222500"));
    out += field("DesperdicioPerc", QStringLiteral("12,5"));
    out += field("PecasSelecionadas", QString::number(pieces));
    out += QStringLiteral("\n          </Empresa>");
    for (int c = 1; c <= 40; ++c) {
        out += QStringLiteral("\n          <Empresa1>") + field("ChapaNo", QString::number(c))
               + field("AreaPlacaMM2", QStringLiteral("7222500")) + QStringLiteral("\n          </Empresa1>");
    }
    for (int i = 0; i < pieces; ++i) {
        out += QStringLiteral("\n          <Empresa2>");
        out += field("ProcessoLinhaId", QString::number(50000 + i));
        out += field("LinhaId", QString::number(i + 1));
        out += field("PedidoId", QString::number(10000 + i / 3));
        out += field("TipoPedidoZerna", QStringLiteral("VIDRO"));
        out += field("MaterialCodigo", QStringLiteral("FL4INC"));
        out += field("MaterialIndex", QStringLiteral("3"));
        out += field("LarguraMM", QString::number(300 + i % 900));
        out += field("AlturaMM", QString::number(250 + i % 700));
        out += field("AreaMM2", QString::number((300 + i % 900) * (250 + i % 700)));
        out += field("PosNo", QString::number(1 + i % 50));
        out += field("ChapaNo", QString::number(1 + i / 50));
        out += field("X_MM", QString::number(i % 3000));
        out += field("Y_MM", QString::number(i % 2000));
        out += field("Rodado", i % 2 ? QStringLiteral("true") : QStringLiteral("false"));
        out += field("Colocada", i % 10 ? QStringLiteral("1") : QStringLiteral("0"));
        if (i % 10 == 0) {
            out += field("MotivoNaoColocada", QStringLiteral(u"Peça maior que a chapa disponível"));
        }
        out += field("OrigemSelecao", QStringLiteral("MANUAL"));
        out += field("Obrigatoria", QStringLiteral("true"));
        out += field("Aceite", QStringLiteral("true"));
        out += field("PrioridadeOtimizacao", QString::number(1 + i % 3));
        out += QStringLiteral("\n          </Empresa2>");
    }
    // A drawing of drawingBytes characters, escaped as the service sends it.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 3210 2250\">\n");
    for (int i = 0; svg.size() < drawingBytes; ++i) {
        svg += QStringLiteral(
                   "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#9ecae1\" stroke=\"#1f3a5f\"/>\n")
                   .arg(i % 3000)
                   .arg(i % 2000)
                   .arg(300 + i % 900)
                   .arg(250 + i % 700);
    }
    svg += QStringLiteral("</svg>");
    svg = escaping == Escaping::Service ? escapedAsTheService(svg) : SoapMobClientTest::escapeXml(svg);
    out +=
        QStringLiteral("\n          <Empresa4>") + field("PreviewSvg", svg) + QStringLiteral("\n          </Empresa4>");
    return envelope(out);
}

const QByteArray &waiting()
{
    static const QByteArray bytes = waitingReply(10000);
    return bytes;
}

const QByteArray &detail()
{
    static const QByteArray bytes = detailReply(2000, 2 * 1024 * 1024, Escaping::Service);
    return bytes;
}

// The same reply with ~50,000 line breaks as `&#10;`: such a reply leaves the one-pass reader for the
// document tree, and this shows what that costs.
const QByteArray &detailLineBreakReferences()
{
    static const QByteArray bytes = detailReply(2000, 2 * 1024 * 1024, Escaping::LineBreakReferences);
    return bytes;
}

void bareParse(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result r =
            document.load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions, pugi::encoding_utf8);
        benchmark::DoNotOptimize(r.status);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The body as the transport hands it to the readers: status, charset and bytes checked.
SoapReplyUtf8 received(const QByteArray &bytes)
{
    return soap_reply::replyText(HttpsReply{200, "text/xml; charset=utf-8", bytes}, QStringLiteral("Mob"));
}

void BM_WaitingBarePugixml(benchmark::State &state) { bareParse(state, waiting()); }

// Full handling of the large WAITING reply by one of the readers (the client's, or the tree alone).
template <QList<ProcessoCorte> (*read)(const SoapReplyUtf8 &)> void readWaiting(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<ProcessoCorte> rows = read(received(waiting()));
        if (rows.size() != 10000) {
            std::abort();
        }
    }
    state.SetBytesProcessed(state.iterations() * waiting().size());
}

// The same for a large DETAIL reply.
template <ProcessoDetalhe (*read)(const SoapReplyUtf8 &), const QByteArray &(*reply)() = detail>
void readDetail(benchmark::State &state)
{
    for (auto _ : state) {
        const ProcessoDetalhe d = read(received(reply()));
        if (d.pecas().size() != 2000 || d.previewSvg().size() < 2 * 1024 * 1024) {
            std::abort();
        }
    }
    state.SetBytesProcessed(state.iterations() * reply().size());
}

void BM_WaitingFull(benchmark::State &state) { readWaiting<SoapMobClient::parseWaiting>(state); }
void BM_WaitingTree(benchmark::State &state) { readWaiting<soap_reply::waitingFromTree>(state); }
void BM_DetailBarePugixml(benchmark::State &state) { bareParse(state, detail()); }
void BM_DetailFull(benchmark::State &state) { readDetail<SoapMobClient::parseDetail>(state); }
void BM_DetailTree(benchmark::State &state) { readDetail<soap_reply::detailFromTree>(state); }
void BM_DetailLineRefsBarePugixml(benchmark::State &state) { bareParse(state, detailLineBreakReferences()); }
void BM_DetailLineRefsFull(benchmark::State &state)
{
    readDetail<SoapMobClient::parseDetail, detailLineBreakReferences>(state);
}

// Where the time goes: checking the body, and the client's parse (with its reference check).
void BM_DetailReceive(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(received(detail()).bytes.size());
    }
}

void BM_DetailParseDocument(benchmark::State &state)
{
    const SoapReplyUtf8 reply = received(detail());
    for (auto _ : state) {
        soap_reply::Words words;
        benchmark::DoNotOptimize(soap_reply::parseDocument(std::string_view(reply.bytes), words).get());
    }
}

void BM_WaitingParseDocument(benchmark::State &state)
{
    const SoapReplyUtf8 reply = received(waiting());
    for (auto _ : state) {
        soap_reply::Words words;
        benchmark::DoNotOptimize(soap_reply::parseDocument(std::string_view(reply.bytes), words).get());
    }
}

BENCHMARK(BM_WaitingBarePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitingFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitingTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailBarePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailLineRefsBarePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailLineRefsFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitingParseDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailReceive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailParseDocument)->Unit(benchmark::kMillisecond);

// Prints each run as usual and, at the end, the ratio of full handling to the bare parse.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Iteration && !_times.count(run.run_name.function_name)) {
                _times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                _times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void printRatios() const
    {
        for (const char *reply : {"Waiting", "Detail", "DetailLineRefs"}) {
            const auto bare = _times.find(std::string("BM_") + reply + "BarePugixml");
            const auto full = _times.find(std::string("BM_") + reply + "Full");
            const auto tree = _times.find(std::string("BM_") + reply + "Tree");
            if (bare == _times.end() || full == _times.end() || bare->second <= 0) {
                continue;
            }
            // A reply full of character references has no goal: it shows what such input costs.
            const bool goal = std::string(reply) != "DetailLineRefs";
            std::printf("%s reply: full handling / bare pugixml parse = %.2f (CPU time; %s)\n", reply,
                        full->second / bare->second, goal ? "goal <= 1.50" : "no goal, line breaks as &#10;");
            if (tree != _times.end()) {
                std::printf("%s reply: through the document tree alone / bare pugixml parse = %.2f\n", reply,
                            tree->second / bare->second);
            }
        }
    }

private:
    std::map<std::string, double> _times;
};

} // namespace

int main(int argc, char **argv)
{
    // Large blocks stay in the heap between iterations. Otherwise every iteration pays the
    // kernel's page faults for fresh megabytes, and which benchmark runs first decides how many.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    std::printf("WAITING reply: %lld bytes, DETAIL reply: %lld bytes, with line breaks as &#10;: %lld bytes\n",
                static_cast<long long>(waiting().size()), static_cast<long long>(detail().size()),
                static_cast<long long>(detailLineBreakReferences().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
