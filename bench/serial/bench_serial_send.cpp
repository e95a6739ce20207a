// Time from starting a send to holding its result, for a 20 KB R01 at 115200 baud on the
// virtual null-modem (a pty: the line speed is not enforced, so this is the pipeline's own
// overhead). The background send is compared with the same send made in the foreground, and
// with the background send whose progress the caller listens to; the three take turns, the two
// background sends in alternating order.
#include "support/serial/null_modem.h"

#include "services/tables/background_send_runner.h"
#include "services/tables/glass_serial_service.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median, p90, min, max;
};

Figures figuresOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.9), ms.front(), ms.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-34s median %7.3f ms   p90 %7.3f ms   min %7.3f ms   max %7.3f ms\n", what, f.median, f.p90, f.min,
                f.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!NullModem::active()) {
        std::fprintf(stderr, "run through bench/serial/run.sh (needs the virtual null-modem)\n");
        return 2;
    }
    const int runs = argc > 1 ? std::max(10, atoi(argv[1])) : 300;

    QByteArray body(20 * 1024 - 2, 'x');
    for (qsizetype i = 0; i < body.size(); i += 80) {
        body[i] = '\n';
    }
    const QString r01 = QChar(2) + QString::fromLatin1(body) + QChar(3);
    const AppConfig config(AppConfig::Values{.portaCom = NullModem::port(), .baudRate = 115200});

    // The far end keeps reading, as a table would.
    std::atomic_bool reading{true};
    std::atomic<qint64> received{0};
    std::thread reader([&] {
        NullModem::Peer peer;
        while (reading.load()) {
            received += peer.readUntilQuiet(20, 200).size();
        }
    });

    std::vector<double> background, foreground, withProgress;
    int failures = 0;
    qint64 reports = 0;
    const auto viaWorker = [&](bool listen) {
        const auto start = Clock::now();
        const GlassSerialSendResult result =
            listen ? QCoro::waitFor(enviarSerialEmSegundoPlano(config, r01, std::chrono::seconds(15),
                                                               [&reports](const SerialSendProgress &) { ++reports; }))
                   : QCoro::waitFor(enviarSerialEmSegundoPlano(config, r01));
        (listen ? withProgress : background)
            .push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        failures += int(!result.success);
    };
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const GlassSerialSendResult direct = GlassSerialService().enviarR01(config, r01);
        foreground.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        failures += int(!direct.success);

        // The two background sends take turns at going first: the first follows the foreground
        // send, the second a worker that may still be releasing the port.
        const bool listenFirst = i % 2 == 1;
        viaWorker(listenFirst);
        viaWorker(!listenFirst);
    }

    const qint64 expected = qint64(runs) * 3 * r01.size();
    for (int i = 0; i < 100 && received.load() < expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reading = false;
    reader.join();

    std::printf("%d runs of a %lld-byte R01 at 115200 baud on the virtual null-modem\n", runs,
                static_cast<long long>(r01.size()));
    const Figures off = figuresOf(background);
    const Figures on = figuresOf(withProgress);
    print("background send (start->result)", off);
    print("background send, progress heard", on);
    print("foreground send (same steps)", figuresOf(foreground));
    std::printf("progress heard / not heard: median %.3f, p90 %.3f (%lld reports)\n", on.median / off.median,
                on.p90 / off.p90, static_cast<long long>(reports));
    std::printf("failed sends: %d; bytes received %lld of %lld\n", failures, static_cast<long long>(received.load()),
                static_cast<long long>(expected));
    return failures == 0 && received.load() == expected ? 0 : 1;
}
