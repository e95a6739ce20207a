// Sends a 64 KB R01 to a queue of a private cupsd, as the background worker does, and waits
// until cupsd reports the job completed; prints the median and the 90th percentile.
//   bench_printer_raw_job [runs]      (default 200; goal: median <= 50 ms)

#include "services/glass_printer_service.h"
#include "support/cups/private_cupsd.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    PrivateCupsd cupsd;
    if (!cupsd.start() || !cupsd.addQueue(QStringLiteral("Mesa2"))) {
        std::fprintf(stderr, "private cupsd: %s\n", qPrintable(cupsd.errorString()));
        return 1;
    }
    cupsd.makeCurrent();

    QString r01 = QStringLiteral("\x02");
    while (r01.size() < 64 * 1024 - 1)
        r01 += QChar(char16_t(u'A' + r01.size() % 26));
    r01 += QChar(3);
    AppConfig::Values values;
    values.impressoraMesa2 = QStringLiteral("Mesa2");
    const AppConfig config(values);
    const GlassPrinterService service;

    std::vector<double> millis;
    millis.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const GlassPrinterSendResult result = service.enviarR01PorImpressora(config, r01);
        const auto job = cupsd.waitForLastJob(QStringLiteral("Mesa2"), 10000);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        if (!result.success || !job || job->state != IPP_JSTATE_COMPLETED) {
            std::fprintf(stderr, "run %d failed: %s\n", i, qPrintable(result.message));
            return 1;
        }
        millis.push_back(elapsed);
    }
    std::sort(millis.begin(), millis.end());
    std::printf("64 KB RAW job, send to completed, %d runs: median %.1f ms, p90 %.1f ms, min %.1f ms, max %.1f ms\n",
                runs, millis[millis.size() / 2], millis[millis.size() * 9 / 10], millis.front(), millis.back());
    return 0;
}
