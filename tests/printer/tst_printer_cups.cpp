/*
 * Sends R01 texts through the CUPS adapter to a private cupsd and checks the answer, the job and
 * the bytes that the capture device received. The tests share _cupsd and its queues; one that
 * needs a limited, empty, stopped or stalled server starts its own, makes it current for the calls
 * under test and then makes _cupsd current again. Sends go through the worker entry, called
 * directly, or through the background runner, which adds a time limit. Success means that the
 * spooler took the job, so a test waits for the job before it reads the capture.
 */
#include "services/tables/background_send_runner.h"
#include "services/tables/glass_printer_service.h"
#include "services/tables/platform/cups/printer_cups_adapter.h"
#include "support/cups/private_cupsd.h"

#include <QtTest>

#include <QCoroTask>

#include <cups/cups.h>

namespace {

AppConfig configCom(const QString &impressora)
{
    AppConfig::Values values;
    values.impressoraMesa2 = impressora;
    return AppConfig(values);
}

// An R01 as the service sends it, with every byte value once and a character above 255.
QString r01Completo()
{
    QString text = QStringLiteral("\x02");
    // These 256 characters, the STX before them and the 4 after them make 261, and each becomes
    // one byte; the euro sign arrives as 0xAC. The zero among them would cut the text short if it
    // were handled as a C string.
    for (int c = 0; c < 256; ++c) {
        text += QChar(c);
    }
    text += QStringLiteral("€\r\n\x03");
    return text;
}

// Calls the worker entry directly, without the runner's time limit. The callback writes to locals
// of this function, so it has to be called before the entry returns.
GlassPrinterSendResult enviarNaWorker(const QString &impressora, const QString &r01)
{
    GlassPrinterSendResult result;
    int answers = 0;
    GlassPrinterService::_printerSendWorkerEntry({configCom(impressora), r01, [&](GlassPrinterSendResult r) {
                                                      result = std::move(r);
                                                      ++answers;
                                                  }});
    // The entry must answer exactly once; any other count replaces the message, so that the
    // caller's comparison fails and shows it.
    if (answers != 1) {
        result.message = QStringLiteral("answers: %1").arg(answers);
    }
    return result;
}

// Linux keeps one folder per thread of the process under /proc/self/task.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class TstPrinterCups final : public QObject {
    Q_OBJECT

    PrivateCupsd _cupsd;

private slots:
    void initTestCase()
    {
        QVERIFY2(_cupsd.start(), qPrintable(_cupsd.errorString()));
        // CUPS calls made inside this process, such as the adapter's, now go to this cupsd.
        _cupsd.makeCurrent();
        for (const char *name : {"Zeta", "alpha", "Beta", "Mesa2", "Recusa"}) {
            QVERIFY2(_cupsd.addQueue(QLatin1String(name)), qPrintable(_cupsd.errorString()));
        }
        // Recusa stays in the list but refuses jobs, so a send passes the lookup and fails when
        // the document is started.
        QVERIFY2(_cupsd.run(QStringLiteral("cupsreject"), {QStringLiteral("Recusa")}),
                 qPrintable(_cupsd.errorString()));
    }

    void cleanupTestCase() { _cupsd.stop(); }

    // By character code alpha would come last, since lower-case letters follow Z; comparing
    // lower-case names puts it first.
    void listIsSortedOnLowerCaseNames()
    {
        QCOMPARE(GlassPrinterService::availablePrinters(), QStringList({"alpha", "Beta", "Mesa2", "Recusa", "Zeta"}));
    }

    void rawJobArrivesByteExact()
    {
        const QString r01 = r01Completo();
        const GlassPrinterSendResult result = enviarNaWorker(QStringLiteral(" Mesa2 "), r01);
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.message, QStringLiteral("R01 enviado para a impressora."));
        QCOMPARE(result.totalBytes, qint64(r01.size()));
        QCOMPARE(result.sentBytes, qint64(r01.size()));

        // The send returns once the job is handed over, so the capture is read only after the job
        // has completed.
        const auto job = _cupsd.waitForLastJob(QStringLiteral("Mesa2"), 10000);
        QVERIFY(job);
        QCOMPARE(job->state, int(IPP_JSTATE_COMPLETED));
        QCOMPARE(job->title, QStringLiteral("Brakon R01"));
        QCOMPARE(_cupsd.captured(QStringLiteral("Mesa2")), GlassPrinterService::_r01RawBytes(r01));
    }

    void sendFailures_data()
    {
        QTest::addColumn<QString>("impressora");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("Impressora da Mesa 2 não configurada.");
        QTest::newRow("differs only in case")
            << QStringLiteral("mesa2") << QStringLiteral("Impressora não encontrada no sistema.");
        QTest::newRow("unknown") << QStringLiteral("Plotter")
                                 << QStringLiteral("Impressora não encontrada no sistema.");
        // The only row whose name passes the lookup; the IPP status goes into the message as a
        // decimal number.
        QTest::newRow("queue rejecting jobs")
            << QStringLiteral("Recusa")
            << QStringLiteral("Não foi possível iniciar documento RAW na impressora. Código %1.")
                   .arg(int(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS));
    }
    void sendFailures()
    {
        QFETCH(QString, impressora);
        QFETCH(QString, message);
        const QString r01 = QStringLiteral("\x02"
                                           "ABC"
                                           "\x03");
        const GlassPrinterSendResult result = enviarNaWorker(impressora, r01);
        QVERIFY(!result.success);
        QCOMPARE(result.message, message);
        QCOMPARE(result.totalBytes, qint64(r01.size()));
        QCOMPARE(result.sentBytes, qint64(0));
    }

    // A queue the list did not show (removed meanwhile) fails where Windows fails to open it.
    void writeToUnknownQueueFailsToOpen()
    {
        try {
            // The adapter is called directly, as the service's own lookup would have stopped this
            // name before the write.
            PrinterCupsAdapter().writeRaw("x", QStringLiteral("Removida"), {});
            QFAIL("no exception");
        } catch (const PrinterException &e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("Não foi possível abrir a impressora. Código %1.").arg(int(IPP_STATUS_ERROR_NOT_FOUND)));
            QCOMPARE(e.sentBytes(), qint64(0));
        }
    }

    // A server that refuses the document: the write is all or nothing, so 0 bytes were sent,
    // and no job is left behind in the queue.
    void writeFailureCountsNothingSent()
    {
        PrivateCupsd small({QStringLiteral("MaxRequestSize 1k")});
        QVERIFY2(small.start(), qPrintable(small.errorString()));
        small.makeCurrent();
        QVERIFY2(small.addQueue(QStringLiteral("Mesa2")), qPrintable(small.errorString()));

        // 64 KiB of text plus STX and ETX make 65538 bytes, far over the 1 KiB limit of this
        // server.
        const QString r01 = QStringLiteral("\x02") + QString(64 * 1024, QLatin1Char('A')) + QStringLiteral("\x03");
        const GlassPrinterSendResult result = enviarNaWorker(QStringLiteral("Mesa2"), r01);
        // Restored before the checks on the result, since a failed QVERIFY leaves the function at
        // once and later tests need _cupsd.
        _cupsd.makeCurrent();
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(QStringLiteral("Falha ao escrever RAW na impressora. Código ")),
                 qPrintable(result.message));
        QCOMPARE(result.sentBytes, qint64(0));
        QCOMPARE(result.totalBytes, qint64(r01.size()));
        const auto job = small.waitForLastJob(QStringLiteral("Mesa2"), 10000);
        // The job exists although its document was refused, so it can be found, but it did not
        // complete and the device captured nothing.
        QVERIFY(job);
        QVERIFY(job->state != IPP_JSTATE_COMPLETED);
        QVERIFY(!small.captured(QStringLiteral("Mesa2")));
    }

    void noServerIsAListFailure()
    {
        PrivateCupsd gone;
        QVERIFY2(gone.start(), qPrintable(gone.errorString()));
        // Stopped before it is made current, so the calls below go to a server that no longer
        // runs.
        gone.stop();
        gone.makeCurrent();
        const QString expected = QStringLiteral("O serviço de impressão não está disponível.");
        QString listed;
        try {
            GlassPrinterService::availablePrinters();
        } catch (const PrinterException &e) {
            listed = e.message();
        }
        const QString r01 = QStringLiteral("\x02"
                                           "AB"
                                           "\x03");
        // The list throws to its direct caller, while the worker entry turns the same failure into
        // a result with the same message.
        const GlassPrinterSendResult result = enviarNaWorker(QStringLiteral("Mesa2"), r01);
        _cupsd.makeCurrent();

        QCOMPARE(listed, expected);
        QVERIFY(!result.success);
        QCOMPARE(result.message, expected);
        QCOMPARE(result.totalBytes, qint64(r01.size()));
        QCOMPARE(result.sentBytes, qint64(0));
    }

    void serverWithoutPrintersListsNothing()
    {
        PrivateCupsd empty;
        QVERIFY2(empty.start(), qPrintable(empty.errorString()));
        empty.makeCurrent();
        // The sentinel tells an empty list that was returned from a call that threw and left the
        // variable alone.
        QStringList listed{QStringLiteral("sentinel")};
        QString error;
        try {
            listed = GlassPrinterService::availablePrinters();
        } catch (const PrinterException &e) {
            error = e.message();
        }
        const GlassPrinterSendResult result = enviarNaWorker(QStringLiteral("Mesa2"), QStringLiteral("\x02\x03"));
        _cupsd.makeCurrent();
        QCOMPARE(error, QString());
        QCOMPARE(listed, QStringList());
        QCOMPARE(result.message, QStringLiteral("Impressora não encontrada no sistema."));
    }

    void runnerDeliversTheResult()
    {
        const QString r01 = QStringLiteral("\x02"
                                           "R01 em segundo plano"
                                           "\x03");
        // waitFor runs an event loop until the coroutine ends, so the worker's answer can be
        // delivered here.
        const GlassPrinterSendResult result =
            QCoro::waitFor(enviarImpressoraEmSegundoPlano(configCom(QStringLiteral("Mesa2")), r01));
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.sentBytes, qint64(r01.size()));
        QVERIFY(_cupsd.waitForLastJob(QStringLiteral("Mesa2"), 10000));
        QCOMPARE(_cupsd.captured(QStringLiteral("Mesa2")), r01.toLatin1());
    }

    // A server that accepts and never answers: the caller stops waiting at the bound, and the
    // worker, told to stop, gives up instead of sending once the server wakes.
    void runnerTimesOutOnAStalledServer()
    {
        PrivateCupsd stalled;
        QVERIFY2(stalled.start(), qPrintable(stalled.errorString()));
        QVERIFY2(stalled.addQueue(QStringLiteral("Mesa2")), qPrintable(stalled.errorString()));
        stalled.makeCurrent();
        // Paused only after the queue exists, since adding it needs a server that answers.
        QVERIFY(stalled.pause());

        const QString r01 = QStringLiteral("\x02"
                                           "ABCDEF"
                                           "\x03");
        const int threadsBefore = threadCount();
        QElapsedTimer clock;
        clock.start();
        const GlassPrinterSendResult result = QCoro::waitFor(
            enviarImpressoraEmSegundoPlano(configCom(QStringLiteral("Mesa2")), r01, std::chrono::milliseconds(300)));
        const qint64 waited = clock.elapsed();
        _cupsd.makeCurrent();

        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Tempo limite excedido ao enviar para a impressora."));
        QCOMPARE(result.totalBytes, qint64(r01.size()));
        QCOMPARE(result.sentBytes, qint64(0));
        // The wait is bounded at 300 ms; 5 seconds leave room for a slow machine.
        QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));

        QVERIFY(stalled.resume());
        // The worker is detached: its thread ending is the sign that it has done all it will do.
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, 20000);
        // Checked only after the thread has ended: sooner, a job could still arrive once the check
        // had passed.
        QCOMPARE(stalled.jobs(QStringLiteral("Mesa2")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstPrinterCups)
#include "tst_printer_cups.moc"
