// What the operator waits for on each service call: one POST from the first byte out to the decoded
// reply, on a fresh TLS connection, against the local HTTPS double.
//   bench_transport [small-runs] [large-runs]     (defaults 200 and 10)
// Prints the median of 200 sequential login-size requests and of one 8 MB reply, for:
//   post    - the exchange the client makes now (postOnce), same envelope bytes and headers
//   qnam    - the same POST through QNetworkAccessManager, as the client did before
//   client  - the whole client call (sendJobXml: wrapping, envelope, exchange, decoding)
//   floor   - a bare TCP + TLS handshake to the same service (no request at all)
// The kinds take turns run by run, so a change in the machine's load touches them alike.
// Goal: post not slower than qnam by more than 10 %.
#include "services/jobservice/https_post.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"
#include "support/await_task.h"
#include "support/https_job_service.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kJob = QStringLiteral("<xml ComId=\"0f8fad5b-d9cb-469f-a165-70867728950e\">\n\n"
                                    "<Glass.Get>WAITING</Glass.Get>\n\n</xml>");

QCoro::Task<QString> viaClient(SoapMobClient client) { co_return co_await client.sendJobXml(kJob); }

// The exchange as it was made before: one manager per request, HTTP/2 off, manual redirects.
QCoro::Task<QString> viaQnam(QUrl url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader(QByteArrayLiteral("SOAPAction"), QByteArrayLiteral("http://brakon.pt/zerna/Mob"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.post(request, SoapMobClientTest::buildEnvelope(SoapMobClient(AppConfig()), kJob).toUtf8()));
    co_await reply.get();
    co_return QString::fromUtf8(reply->readAll());
}

QCoro::Task<QString> viaPostOnce(QUrl url)
{
    HttpsPostRequest request;
    request.url = url;
    request.headers.append({QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8")});
    request.headers.append({QByteArray("SOAPAction"), QByteArray("http://brakon.pt/zerna/Mob")});
    request.body = SoapMobClientTest::buildEnvelope(SoapMobClient(AppConfig()), kJob).toUtf8();
    const HttpsReply reply = co_await postOnce(std::move(request));
    co_return QString::fromUtf8(reply.body);
}

QCoro::Task<QString> handshakeOnly(QString host)
{
    QSslSocket socket;
    socket.connectToHostEncrypted(host, 443);
    co_await qCoro(&socket, &QSslSocket::encrypted);
    socket.abort();
    co_return QString();
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Runs every call once per round, `runs` rounds; gives each call's median in milliseconds.
std::vector<double> medianMs(int runs, const std::vector<std::function<QCoro::Task<QString>()>> &calls,
                             qsizetype expectedSize)
{
    std::vector<std::vector<double>> ms(calls.size());
    for (int i = 0; i < runs; ++i) {
        for (size_t c = 0; c < calls.size(); ++c) {
            QElapsedTimer clock;
            clock.start();
            const QString body = awaitTask(calls[c](), 60s);
            ms[c].push_back(double(clock.nsecsElapsed()) / 1e6);
            if (c > 0 && body.size() != expectedSize) {
                std::fprintf(stderr, "unexpected reply size %lld\n", static_cast<long long>(body.size()));
                std::exit(1);
            }
        }
    }
    std::vector<double> medians;
    for (auto &series : ms) {
        medians.push_back(median(series));
    }
    return medians;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int smallRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int largeRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    HttpsJobService::trustCaInProcess();
    HttpsJobService service;
    if (!service.start()) {
        std::fprintf(stderr, "service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    AppConfig::Values values;
    values.servidorSoap = service.url().toString();
    const SoapMobClient client{AppConfig(values)};

    // A login-size answer (about 1 KB) and an 8 MB one.
    QByteArray small = "<r><MobResult><Message>" + QByteArray(1000, 's') + "</Message></MobResult></r>";
    QByteArray large = "<r><MobResult><Message>" + QByteArray(8 * 1024 * 1024, 'L') + "</Message></MobResult></r>";
    QByteArray *answer = &small;
    service.setHandler([&answer](const RecordedRequest &) { return ScriptedReply::xml(*answer); });

    const auto report = [&](const char *what, int runs, qsizetype size) {
        const std::vector<double> m =
            medianMs(runs,
                     {[&] { return handshakeOnly(service.host()); }, [&] { return viaQnam(service.url()); },
                      [&] { return viaPostOnce(service.url()); }, [&] { return viaClient(client); }},
                     size);
        const double mb = double(size) / (1024.0 * 1024.0);
        std::printf("%s (%d runs, %lld bytes):\n", what, runs, static_cast<long long>(size));
        std::printf("  post    median %8.2f ms  %8.1f MB/s\n", m[2], mb / (m[2] / 1000.0));
        std::printf("  qnam    median %8.2f ms  %8.1f MB/s\n", m[1], mb / (m[1] / 1000.0));
        std::printf("  client  median %8.2f ms  %8.1f MB/s\n", m[3], mb / (m[3] / 1000.0));
        std::printf("  floor   median %8.2f ms  (TLS handshake only)\n", m[0]);
        std::printf("  post / qnam = %.2f (goal <= 1.10)\n", m[2] / m[1]);
    };
    report("login-size requests", smallRuns, small.size());
    answer = &large;
    report("8 MB reply", largeRuns, large.size());
    return 0;
}
