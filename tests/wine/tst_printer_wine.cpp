// The winspool back end under wine, against a private cupsd. Wine's own failure codes differ
// from Windows', so only success and the unknown printer are checked here.

#include "support/cups/private_cupsd.h"

#include <QtTest>

#include <cups/cups.h>

namespace {

struct Run {
    int exitCode = -1;
    QStringList lines;
};

} // namespace

class TstPrinterWine final : public QObject {
    Q_OBJECT

    PrivateCupsd cupsd_;
    QTemporaryDir work_;

    QProcessEnvironment wineEnvironment() const
    {
        QProcessEnvironment env = cupsd_.environment();
        env.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(ZERNA_WINE_PREFIX));
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    Run wine(const QString &program, const QStringList &arguments, int timeoutMs = 60000) const
    {
        QProcess process;
        process.setProcessEnvironment(wineEnvironment());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        Run run;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        run.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : run.lines)
            line = line.trimmed();
        return run;
    }

    Run driver(const QStringList &arguments) const
    {
        return wine(QStringLiteral(ZERNA_WINE64), QStringList{QStringLiteral(ZERNA_WINE_DRIVER)} + arguments);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        QVERIFY2(cupsd_.start(), qPrintable(cupsd_.errorString()));
        // Wine reads the CUPS queues when its spooler loads, so they exist before wine starts.
        for (const char *name : {"Zeta", "alpha", "Beta", "Mesa2"})
            QVERIFY2(cupsd_.addQueue(QLatin1String(name)), qPrintable(cupsd_.errorString()));
        if (!QFile::exists(QStringLiteral(ZERNA_WINE_PREFIX "/system.reg"))) {
            const Run boot = wine(QStringLiteral(ZERNA_WINE64), {QStringLiteral("wineboot"), QStringLiteral("-i")}, 240000);
            QVERIFY2(boot.exitCode == 0, "wineboot -i failed");
        }
    }

    void cleanupTestCase()
    {
        // The wine server of this private prefix ends a few seconds after its last client; wait
        // for it, and end it (with the helpers it started) only if it lingers.
        if (wine(QStringLiteral(ZERNA_WINESERVER), {QStringLiteral("-w")}, 30000).exitCode != 0)
            wine(QStringLiteral(ZERNA_WINESERVER), {QStringLiteral("-k")}, 30000);
        cupsd_.stop();
    }

    void enumerationListsTheQueuesSorted()
    {
        const Run run = driver({QStringLiteral("list")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, QStringList({"alpha", "Beta", "Mesa2", "Zeta"}));
    }

    void rawJobArrivesByteExact()
    {
        QByteArray bytes("\x02");
        for (int c = 0; c < 256; ++c)
            bytes += char(c);
        bytes += "\r\n\x03";
        const QString path = work_.filePath(QStringLiteral("r01.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const Run run = driver({QStringLiteral("write"), QStringLiteral("Mesa2"), QStringLiteral("Z:") + path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, QStringList{QString::number(bytes.size())});

        const auto job = cupsd_.waitForLastJob(QStringLiteral("Mesa2"), 20000);
        QVERIFY(job);
        QCOMPARE(job->state, int(IPP_JSTATE_COMPLETED));
        QCOMPARE(job->title, QStringLiteral("Brakon R01"));
        QCOMPARE(cupsd_.captured(QStringLiteral("Mesa2")), bytes);
    }

    void unknownPrinterCannotBeOpened()
    {
        const QString path = work_.filePath(QStringLiteral("small.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x02" "A" "\x03");
        file.close();

        const Run run = driver({QStringLiteral("write"), QStringLiteral("Plotter"), QStringLiteral("Z:") + path});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.lines.size(), 2);
        QVERIFY2(run.lines.at(0).startsWith(QStringLiteral("Não foi possível abrir a impressora. Código ")),
                 qPrintable(run.lines.at(0)));
        QVERIFY(run.lines.at(0).endsWith(QLatin1Char('.')));
        QCOMPARE(run.lines.at(1), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TstPrinterWine)
#include "tst_printer_wine.moc"
