// Sends a 64 KB R01 to a queue of a private cupsd, as the background worker does, and waits
// until cupsd reports the job completed; prints the median and the 90th percentile. The shop's
// own tool does the same in the same run, turn about: `lp -o raw` of the same bytes to the same
// queue, to completion; the ratio of the medians travels between machines.
//   bench_printer_raw_job [runs]      (default 200; goals: median <= 50 ms, ratio to lp <= 1.0)

#include "services/tables/glass_printer_service.h"
#include "support/cups/private_cupsd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>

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
    while (r01.size() < 64 * 1024 - 1) {
        r01 += QChar(char16_t(u'A' + r01.size() % 26));
    }
    r01 += QChar(3);
    AppConfig::Values values;
    values.impressoraMesa2 = QStringLiteral("Mesa2");
    const AppConfig config(values);
    const GlassPrinterService service;

    // The same bytes for lp, from a file as an operator would print it.
    QTemporaryFile file;
    if (!file.open() || file.write(r01.toLatin1()) != r01.size() || !file.flush()) {
        std::fprintf(stderr, "could not write the R01 file for lp\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), cupsd.socketPath());

    std::vector<double> millis;
    std::vector<double> lpMillis;
    millis.reserve(static_cast<size_t>(runs));
    lpMillis.reserve(static_cast<size_t>(runs));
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

        QElapsedTimer lpClock;
        lpClock.start();
        QProcess lp;
        lp.setProcessEnvironment(environment);
        lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("Mesa2"), QStringLiteral("-o"),
                                        QStringLiteral("raw"), file.fileName()});
        const bool lpDone = lp.waitForFinished(10000) && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
        const auto lpJob = cupsd.waitForLastJob(QStringLiteral("Mesa2"), 10000);
        const double lpElapsed = lpClock.nsecsElapsed() / 1e6;
        if (!lpDone || !lpJob || lpJob->state != IPP_JSTATE_COMPLETED || lpJob->id == job->id) {
            std::fprintf(stderr, "lp run %d failed: %s\n", i, lp.readAllStandardError().constData());
            return 1;
        }
        lpMillis.push_back(lpElapsed);
    }
    std::sort(millis.begin(), millis.end());
    std::sort(lpMillis.begin(), lpMillis.end());
    std::printf("64 KB RAW job, send to completed, %d runs: median %.1f ms, p90 %.1f ms, min %.1f ms, max %.1f ms\n",
                runs, millis[millis.size() / 2], millis[millis.size() * 9 / 10], millis.front(), millis.back());
    std::printf("lp -o raw of the same bytes, same queue:       median %.1f ms, p90 %.1f ms\n",
                lpMillis[lpMillis.size() / 2], lpMillis[lpMillis.size() * 9 / 10]);
    std::printf("ratio of the medians, dispatch / lp: %.2f (goal <= 1.0)\n",
                millis[millis.size() / 2] / lpMillis[lpMillis.size() / 2]);
    return 0;
}
