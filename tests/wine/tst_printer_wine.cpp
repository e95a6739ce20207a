// The winspool back end under wine, against a private cupsd. Wine's own failure codes differ
// from Windows', so only success and the unknown printer are checked against wine's spooler; the
// other failures run over a stand-in spooler (fake_winspool.cpp).

#include "support/cups/private_cupsd.h"

#include <QtTest>

#include <cups/cups.h>

namespace {

// An exit code of -1 stands for a program that did not start, ran out of time or crashed.
struct Run {
    int exitCode = -1;
    QStringList lines;
    QString calls; // the stand-in spooler's call list
};

} // namespace

class TstPrinterWine final : public QObject {
    Q_OBJECT

    PrivateCupsd _cupsd;
    QTemporaryDir _work;

    // Builds on the private cupsd's environment, so that wine's spooler finds that server's
    // queues.
    QProcessEnvironment wineEnvironment() const
    {
        QProcessEnvironment env = _cupsd.environment();
        env.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(ZERNA_WINE_PREFIX));
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // Switches off wine's .NET and HTML components, so that setting up the prefix does not
        // stop to offer their installers.
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // Runs a program to its end and collects the result. The fault name goes into the environment
    // only when one is given.
    Run wine(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
             const QString &fakeScenario = {}) const
    {
        QProcess process;
        QProcessEnvironment env = wineEnvironment();
        if (!fakeScenario.isEmpty()) {
            env.insert(QStringLiteral("ZERNA_FAKE_WINSPOOL"), fakeScenario);
        }
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        Run run;
        // Also false when the program could not be started. After kill() the second wait lets the
        // process end before QProcess is destroyed; whatever it printed is dropped.
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        // After a crash exitCode() means nothing, so it is replaced by -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        run.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Windows programs may end lines with CR LF; trimming removes the CR left by the split. A
        // line holding only a CR stays as an empty string, since empty parts were skipped before
        // this.
        for (QString &line : run.lines) {
            line = line.trimmed();
        }
        // Other messages may share stderr, so only the line with the prefix is taken: "calls:
        // OpenPrinterW" gives "OpenPrinterW".
        for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("calls:"))) {
                run.calls = line.mid(6).trimmed();
            }
        }
        return run;
    }

    Run driver(const QStringList &arguments) const
    {
        return wine(QStringLiteral(ZERNA_WINE64), QStringList{QStringLiteral(ZERNA_WINE_DRIVER)} + arguments);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        QVERIFY2(_cupsd.start(), qPrintable(_cupsd.errorString()));
        // Wine reads the CUPS queues when its spooler loads, so they exist before wine starts.
        for (const char *name : {"Zeta", "alpha", "Beta", "Mesa2"}) {
            QVERIFY2(_cupsd.addQueue(QLatin1String(name)), qPrintable(_cupsd.errorString()));
        }
        // system.reg appears once a prefix has been set up, so a prefix kept from an earlier run
        // skips the slow wineboot.
        if (!QFile::exists(QStringLiteral(ZERNA_WINE_PREFIX "/system.reg"))) {
            // Allows four minutes, against one minute for an ordinary run.
            const Run boot =
                wine(QStringLiteral(ZERNA_WINE64), {QStringLiteral("wineboot"), QStringLiteral("-i")}, 240000);
            QVERIFY2(boot.exitCode == 0, "wineboot -i failed");
        }
    }

    // Lets wine end before the cupsd it may still be talking to is stopped.
    void cleanupTestCase()
    {
        // The wine server of this private prefix ends a few seconds after its last client; wait
        // for it, and end it (with the helpers it started) only if it lingers.
        if (wine(QStringLiteral(ZERNA_WINESERVER), {QStringLiteral("-w")}, 30000).exitCode != 0) {
            // Reached when the wait failed or passed its 30 seconds, which wine() reports as -1.
            wine(QStringLiteral(ZERNA_WINESERVER), {QStringLiteral("-k")}, 30000);
        }
        _cupsd.stop();
    }

    void enumerationListsTheQueuesSorted()
    {
        const Run run = driver({QStringLiteral("list")});
        QCOMPARE(run.exitCode, 0);
        // The order ignores case; plain code order would put "alpha" last, after "Zeta".
        QCOMPARE(run.lines, QStringList({"alpha", "Beta", "Mesa2", "Zeta"}));
    }

    void rawJobArrivesByteExact()
    {
        // Builds 1 + 256 + 3 = 260 bytes holding every byte value, among them NUL, CR and LF, so
        // that any text conversion or cut at a NUL on the way would show.
        QByteArray bytes("\x02");
        for (int c = 0; c < 256; ++c) {
            bytes += char(c);
        }
        bytes += "\r\n\x03";
        const QString path = _work.filePath(QStringLiteral("r01.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        // Wine maps drive Z: to the root folder, so "Z:" before an absolute Unix path names the
        // same file.
        const Run run = driver({QStringLiteral("write"), QStringLiteral("Mesa2"), QStringLiteral("Z:") + path});
        QCOMPARE(run.exitCode, 0);
        // On success the driver prints only the number of bytes written, here 260.
        QCOMPARE(run.lines, QStringList{QString::number(bytes.size())});

        // The driver may exit before cupsd has finished the job, so this waits up to 20 seconds
        // for it.
        const auto job = _cupsd.waitForLastJob(QStringLiteral("Mesa2"), 20000);
        QVERIFY(job);
        QCOMPARE(job->state, int(IPP_JSTATE_COMPLETED));
        QCOMPARE(job->title, QStringLiteral("Brakon R01"));
        QCOMPARE(_cupsd.captured(QStringLiteral("Mesa2")), bytes);
    }

    // Each spooler fault gives its message and code, and every spooler object obtained is given
    // back; a job whose data did not all go through is aborted, so no truncated file is printed.
    void spoolerFaults_data()
    {
        // The driver exits with 0 on success and 2 on failure. A failure prints its message and
        // then a count, which for "write" is the number of bytes the spooler accepted.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("calls");

        // The calls shared by the jobs that get as far as writing.
        const QString job = QStringLiteral("OpenPrinterW StartDocPrinterW StartPagePrinter WritePrinter");
        // The two calls are the size query and the fill. "Ébano" comes last because the code of
        // "é" is above that of "z".
        QTest::newRow("list sorted on lower-case names")
            << "ok"
            << "list" << 0 << QStringList{"alpha", "Beta", "Zeta", "Ébano"} << "EnumPrintersW EnumPrintersW";
        QTest::newRow("no printer installed") << "enum-empty"
                                              << "list" << 0 << QStringList{} << "EnumPrintersW";
        // Code 5 is ERROR_ACCESS_DENIED, set by the second call.
        QTest::newRow("list fails") << "enum-fails"
                                    << "list" << 2
                                    << QStringList{"Não foi possível listar impressoras do Windows. Código 5.", "0"}
                                    << "EnumPrintersW EnumPrintersW";
        QTest::newRow("job succeeds") << "ok"
                                      << "write" << 0 << QStringList{"4"}
                                      << job + " EndPagePrinter EndDocPrinter ClosePrinter";
        // No handle was obtained, so ClosePrinter must not appear.
        QTest::newRow("open fails") << "open-fails"
                                    << "write" << 2
                                    << QStringList{"Não foi possível abrir a impressora. Código 1801.", "0"}
                                    << "OpenPrinterW";
        // The call reports success, yet a null handle has to count as a failure; the code is 0
        // because no error was set.
        QTest::newRow("open gives no handle")
            << "open-null"
            << "write" << 2 << QStringList{"Não foi possível abrir a impressora. Código 0.", "0"} << "OpenPrinterW";
        // Only the printer is open at this point, so only ClosePrinter follows.
        QTest::newRow("document refused")
            << "startdoc-fails"
            << "write" << 2 << QStringList{"Não foi possível iniciar documento RAW na impressora. Código 1905.", "0"}
            << "OpenPrinterW StartDocPrinterW ClosePrinter";
        // The document was started but its page was not, so EndDocPrinter is called without
        // EndPagePrinter.
        QTest::newRow("page refused") << "startpage-fails"
                                      << "write" << 2
                                      << QStringList{"Não foi possível iniciar página RAW na impressora. Código 21.",
                                                     "0"}
                                      << "OpenPrinterW StartDocPrinterW StartPagePrinter EndDocPrinter ClosePrinter";
        // Half of the 4 bytes went through. AbortPrinter takes the place of both End calls, which
        // would let the cut job print.
        QTest::newRow("write fails after 2 bytes")
            << "write-fails"
            << "write" << 2 << QStringList{"Falha ao escrever RAW na impressora. Código 29.", "2"}
            << job + " AbortPrinter ClosePrinter";
        // WritePrinter returned TRUE with 3 of 4 bytes, so the message carries no error code.
        QTest::newRow("partial write") << "write-partial"
                                       << "write" << 2 << QStringList{"Escrita RAW parcial na impressora.", "3"}
                                       << job + " AbortPrinter ClosePrinter";
    }
    void spoolerFaults()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, command);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QString, calls);

        const QString path = _work.filePath(QStringLiteral("four.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Split because a hex escape takes in all the hex digits that follow: in "\x02AB" the
        // letters A and B would become part of the escape. The file holds 4 bytes, the basis of
        // the counts in the rows.
        file.write("\x02"
                   "AB"
                   "\x03");
        file.close();

        QStringList arguments{QStringLiteral(ZERNA_WINE_FAKE_DRIVER), command};
        // "list" takes no further arguments; the file is written for it all the same.
        if (command == QStringLiteral("write")) {
            arguments << QStringLiteral("Mesa2") << QStringLiteral("Z:") + path;
        }
        const Run run = wine(QStringLiteral(ZERNA_WINE64), arguments, 60000, scenario);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.lines, lines);
        QCOMPARE(run.calls, calls);
    }

    void unknownPrinterCannotBeOpened()
    {
        const QString path = _work.filePath(QStringLiteral("small.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Split for the same reason: "A" is a hex digit too.
        file.write("\x02"
                   "A"
                   "\x03");
        file.close();

        // "Plotter" is not among the queues added in initTestCase().
        const Run run = driver({QStringLiteral("write"), QStringLiteral("Plotter"), QStringLiteral("Z:") + path});
        QCOMPARE(run.exitCode, 2);
        // Checked before the lines are read, since at() asserts on an index out of range.
        QCOMPARE(run.lines.size(), 2);
        // The code between the fixed start and the final full stop is left open, as it is wine's
        // own.
        QVERIFY2(run.lines.at(0).startsWith(QStringLiteral("Não foi possível abrir a impressora. Código ")),
                 qPrintable(run.lines.at(0)));
        QVERIFY(run.lines.at(0).endsWith(QLatin1Char('.')));
        QCOMPARE(run.lines.at(1), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TstPrinterWine)
#include "tst_printer_wine.moc"
