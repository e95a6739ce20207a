// The background runner: one worker, one result, a bounded wait, and a worker told to stop when
// the wait is over.
#include "serial/serial_test_printing.h"
#include "services/tables/background_send_runner.h"

#include <QCoroTask>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The defaulted equality compares number and text together, so a row that expects a failure also
// pins which failure it was.
struct Outcome {
    int value = 0;
    QString message;
    bool operator==(const Outcome &) const = default;
};

using Entry = BackgroundSendRunner::WorkerEntry<Outcome>;
using Reply = BackgroundSendRunner::Reply<Outcome>;
using ProgressEntry = BackgroundSendRunner::ProgressWorkerEntry<Outcome, int>;
using Report = BackgroundSendRunner::ProgressReply<int>;

// Blocks the test while the event loop keeps running. Both ways of failing come back as value -1,
// told apart only by the text: "timeout" when the limite runs out, "unexpected" when the worker
// ends without a result.
Outcome runWith(Entry entry, std::chrono::milliseconds limite = 10s)
{
    return QCoro::waitFor(BackgroundSendRunner::run<Outcome>(
        std::move(entry), limite, BackgroundSendTexts{QStringLiteral("timeout"), QStringLiteral("unexpected")},
        [](const QString &message) {
            return Outcome{-1, message};
        }));
}

// The listener appends to the caller's list by reference, so that list has to outlive every report
// still to be delivered.
Outcome runWithProgress(ProgressEntry entry, QList<int> &heard, std::chrono::milliseconds limite = 10s)
{
    return QCoro::waitFor(BackgroundSendRunner::runWithProgress<Outcome, int>(
        std::move(entry), limite, BackgroundSendTexts{QStringLiteral("timeout"), QStringLiteral("unexpected")},
        [](const QString &message) {
            return Outcome{-1, message};
        },
        [&heard](int step) { heard << step; }));
}

} // namespace

// QtTest columns hold their values as QVariant, so these types must be known to the meta-type
// system; the macro has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(ProgressEntry)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(GlassSerialSendResult)

class TstBackgroundSendRunner final : public QObject {
    Q_OBJECT

private slots:
    void oneResult_data();
    void oneResult();
    void timeOutAsksTheWorkerToStop();
    void progressBeforeTheResult_data();
    void progressBeforeTheResult();
    void noProgressAfterATimeOut();
    void serialRunnerHandsBackTheWorkersResult_data();
    void serialRunnerHandsBackTheWorkersResult();
};

void TstBackgroundSendRunner::oneResult_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Outcome>("expected");

    QTest::newRow("at once") << Entry([](Reply reply, WorkerControl) {
        reply({7, QStringLiteral("ok")});
    }) << Outcome{7, QStringLiteral("ok")};
    QTest::newRow("after a while") << Entry([](Reply reply, WorkerControl) {
        std::this_thread::sleep_for(50ms);
        reply({8, QStringLiteral("ok")});
    }) << Outcome{8, QStringLiteral("ok")};
    // Only the first reply counts: the second call must neither replace value 1 nor disturb the
    // finished wait.
    QTest::newRow("the first of two") << Entry([](Reply reply, WorkerControl) {
        reply({1, QStringLiteral("first")});
        reply({2, QStringLiteral("second")});
    }) << Outcome{1, QStringLiteral("first")};
    // Returning without a reply must end the wait by itself. If the runner sat out the 10 s limit
    // instead, the text would be "timeout" and the row would fail.
    QTest::newRow("none") << Entry([](Reply, WorkerControl) {}) << Outcome{-1, QStringLiteral("unexpected")};
    // An exception leaving a thread's function would end the whole program; here it has to become
    // the same outcome as no reply, without the text "boom".
    QTest::newRow("the worker raises") << Entry([](Reply, WorkerControl) { throw std::runtime_error("boom"); })
                                       << Outcome{-1, QStringLiteral("unexpected")};
}

void TstBackgroundSendRunner::oneResult()
{
    QFETCH(Entry, entry);
    QFETCH(Outcome, expected);
    QCOMPARE(runWith(entry), expected);
}

void TstBackgroundSendRunner::timeOutAsksTheWorkerToStop()
{
    // Shared with a worker that may outlive this function.
    struct Seen {
        std::atomic_bool stopped{false};
    };
    const auto seen = std::make_shared<Seen>();

    const Outcome outcome = runWith(
        [seen](Reply reply, WorkerControl control) {
            // The cap of 10000 turns of at least 1 ms lets the worker end even if no stop ever
            // comes.
            for (int i = 0; i < 10000 && !control.stop.stop_requested(); ++i) {
                std::this_thread::sleep_for(1ms);
            }
            // Asks the token again, because the loop also ends when its turns run out, and that
            // must not pass for a stop.
            seen->stopped = control.stop.stop_requested();
            // Replies after the caller has its answer: value 5 must go nowhere.
            reply({5, QStringLiteral("late")});
        },
        100ms);

    QCOMPARE(outcome, (Outcome{-1, QStringLiteral("timeout")}));
    // The time-out returns without waiting for the worker, so the flag may be set a little later
    // and has to be polled.
    QTRY_VERIFY(seen->stopped.load());
}

void TstBackgroundSendRunner::progressBeforeTheResult_data()
{
    QTest::addColumn<ProgressEntry>("entry");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("in order, then the result") << ProgressEntry([](Reply reply, Report report, WorkerControl) {
        // Fifty reports with no pause between them can pile up before the caller's thread handles
        // one; none may be lost, merged or reordered.
        for (int step = 1; step <= 50; ++step) {
            report(step);
        }
        reply({1, QStringLiteral("ok")});
    })
                                               << []() {
                                                      QList<int> steps;
                                                      for (int step = 1; step <= 50; ++step) {
                                                          steps << step;
                                                      }
                                                      return steps;
                                                  }();
    // The report of 2 comes after the reply, so the listener hears 1 alone.
    QTest::newRow("none after the result") << ProgressEntry([](Reply reply, Report report, WorkerControl) {
        report(1);
        reply({1, QStringLiteral("ok")});
        report(2);
    }) << QList<int>{1};
    // A missing result must not swallow the reports made before it: both are heard, although the
    // outcome is a failure.
    QTest::newRow("a worker that ends without a result") << ProgressEntry([](Reply, Report report, WorkerControl) {
        report(1);
        report(2);
    }) << QList<int>{1, 2};
}

void TstBackgroundSendRunner::progressBeforeTheResult()
{
    QFETCH(ProgressEntry, entry);
    QFETCH(QList<int>, expected);

    QList<int> heard;
    runWithProgress(entry, heard);
    // Compared straight after the wait, with no further event handling, so the reports must have
    // been delivered before the result is handed back.
    QCOMPARE(heard, expected);
}

void TstBackgroundSendRunner::noProgressAfterATimeOut()
{
    // Shared with a worker that may outlive this function.
    struct Seen {
        std::atomic_bool done{false};
    };
    const auto seen = std::make_shared<Seen>();

    QList<int> heard;
    const Outcome outcome = runWithProgress(
        [seen](Reply reply, Report report, WorkerControl control) {
            int step = 0;
            // No turn limit here: the stop request is the only way out of this loop.
            while (!control.stop.stop_requested()) {
                report(++step);
                std::this_thread::sleep_for(1ms);
            }
            // Five reports made knowingly after the stop; none of them may reach the listener.
            for (int late = 0; late < 5; ++late) {
                report(++step);
            }
            reply({5, QStringLiteral("late")});
            // Set last, so whoever sees it knows that every late report and the late reply have
            // already been made.
            seen->done = true;
        },
        heard, 200ms);

    QCOMPARE(outcome, (Outcome{-1, QStringLiteral("timeout")}));
    // Without at least one report before the time-out, the comparison at the end would hold for
    // two empty lists and prove nothing.
    QVERIFY(!heard.isEmpty());
    const QList<int> atTheStop = heard;
    QTRY_VERIFY(seen->done.load());
    // The flag may already be set at the first look, so anything still queued for this thread is
    // delivered here before the lists are compared.
    QCoreApplication::processEvents();
    QCOMPARE(heard, atTheStop);
}

void TstBackgroundSendRunner::serialRunnerHandsBackTheWorkersResult_data()
{
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("r01");
    QTest::addColumn<GlassSerialSendResult>("expected");

    // Failures found before any port is listed: nothing here touches a device.
    QTest::newRow("no port configured") << " "
                                        << QStringLiteral("\x02"
                                                          "A\x03")
                                        << GlassSerialSendResult{false, 0, 0,
                                                                 QStringLiteral("Porta COM não configurada.")};
    // COM1 gets past the port check, so the text is counted, 3 bytes for STX, A and ETX, before
    // the parity fails. The literal is split because a hex escape would swallow the A as another
    // digit.
    QTest::newRow("invalid settings") << "COM1"
                                      << QStringLiteral("\x02"
                                                        "A\x03")
                                      << GlassSerialSendResult{false, 3, 0,
                                                               QStringLiteral("Paridade desconhecida: none.")};
}

void TstBackgroundSendRunner::serialRunnerHandsBackTheWorkersResult()
{
    QFETCH(QString, porta);
    QFETCH(QString, r01);
    QFETCH(GlassSerialSendResult, expected);

    // Both rows carry the bad parity, yet the blank port is reported first, with a total of 0,
    // which fixes the order of the checks.
    const AppConfig config(AppConfig::Values{.portaCom = porta, .paridade = QStringLiteral("none")});
    QCOMPARE(QCoro::waitFor(enviarSerialEmSegundoPlano(config, r01)), expected);
}

// Supplies a QCoreApplication without a GUI, which the event loop behind the waits needs.
QTEST_GUILESS_MAIN(TstBackgroundSendRunner)
#include "tst_background_send_runner.moc"
