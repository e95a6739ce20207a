// The private cupsd of the printer tests runs as root in CI: no other user of the machine may
// reach it, and its capture device writes nowhere but its own output folder.
#include "support/cups/private_cupsd.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cups/cups.h>

#include <unistd.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString output;
};

// Runs a client tool against the harness, as the harness's own user or, through setpriv, as
// "nobody"; the document, if any, goes on standard input, so that reading it cannot be what fails.
Outcome runTool(const PrivateCupsd &cupsd, bool asNobody, const QStringList &command, const QByteArray &input = {})
{
    QStringList arguments = command;
    QString program = arguments.takeFirst();
    if (asNobody) {
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                    + arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess tool;
    tool.setProcessEnvironment(cupsd.environment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForStarted(5000)) {
        return {-1, tool.errorString()};
    }
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit) {
        return {-1, QStringLiteral("did not finish")};
    }
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAll())};
}

} // namespace

class TstCupsHarness final : public QObject {
    Q_OBJECT

    PrivateCupsd _cupsd;

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("must run as root in CI: it switches to another user");
            }
            QSKIP("needs root to switch to another user");
        }
        QVERIFY2(_cupsd.start(), qPrintable(_cupsd.errorString()));
        QVERIFY2(_cupsd.addQueue(QStringLiteral("Mesa2")), qPrintable(_cupsd.errorString()));
    }

    void cleanupTestCase() { _cupsd.stop(); }

    // Each command works for the harness's user (so its form is right) and fails for another user,
    // leaving no job, no queue and no file behind.
    void otherUserIsShutOut_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("queueMade"); // a queue the command makes, when it works
        QTest::newRow("submit a job") << QStringList{"lp", "-d", "Mesa2", "-t", "intruso"} << QString();
        QTest::newRow("add a queue") << QStringList{"lpadmin", "-p", "Intrusa", "-E", "-v", "capture:Intrusa"}
                                     << QStringLiteral("Intrusa");
    }
    void otherUserIsShutOut()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, queueMade);
        const QByteArray document = "\x02"
                                    "conteudo escolhido"
                                    "\x03";

        const Outcome asNobody = runTool(_cupsd, true, command, document);
        QVERIFY2(asNobody.exitCode != 0, qPrintable(asNobody.output));
        QCOMPARE(_cupsd.jobs(QStringLiteral("Mesa2")).size(), 0);
        if (!queueMade.isEmpty()) {
            QVERIFY(!_cupsd.run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queueMade}));
        }

        const Outcome asOwner = runTool(_cupsd, false, command, document);
        QVERIFY2(asOwner.exitCode == 0, qPrintable(asOwner.output));
        if (queueMade.isEmpty()) {
            const auto job = _cupsd.waitForLastJob(QStringLiteral("Mesa2"), 10000);
            QVERIFY(job);
            QCOMPARE(job->state, int(IPP_JSTATE_COMPLETED));
            QCOMPARE(_cupsd.captured(QStringLiteral("Mesa2")), document);
            QVERIFY(_cupsd.run(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x")}));
        } else {
            QVERIFY2(_cupsd.run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queueMade}),
                     qPrintable(_cupsd.errorString()));
            QVERIFY(_cupsd.run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queueMade}));
        }
    }

    // Another user cannot plant a file where the capture device writes.
    void otherUserCannotWriteTheOutput()
    {
        const QString planted = _cupsd.directory() + QStringLiteral("/out/plantado");
        const Outcome asNobody = runTool(
            _cupsd, true,
            {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral(": > \"$1\""), QStringLiteral("sh"), planted});
        QVERIFY(asNobody.exitCode != 0);
        QVERIFY(!QFileInfo::exists(planted));
    }

    // Whatever a queue's device address names, the device writes only inside its output folder.
    void captureRefusesOtherPlaces_data()
    {
        QTest::addColumn<QString>("target");  // "@" stands for a folder outside the harness
        QTest::addColumn<QString>("written"); // where the bytes would land; "@" as above
        QTest::newRow("absolute path") << "@/escape"
                                       << "@/escape";
        QTest::newRow("parent folder") << "../escape"
                                       << "%/escape";
        QTest::newRow("sub-folder") << "private/escape"
                                    << "%/out/private/escape";
        QTest::newRow("dot name") << ".job.x"
                                  << "%/out/.job.x";
        QTest::newRow("empty") << ""
                               << "%/out/";
    }
    void captureRefusesOtherPlaces()
    {
        QFETCH(QString, target);
        QFETCH(QString, written);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        target.replace(QLatin1Char('@'), outside.path());
        written.replace(QLatin1Char('@'), outside.path()).replace(QLatin1Char('%'), _cupsd.directory());
        QVERIFY2(
            _cupsd.run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QStringLiteral("Fora"), QStringLiteral("-E"),
                                                   QStringLiteral("-v"), QStringLiteral("capture:") + target}),
            qPrintable(_cupsd.errorString()));
        const Outcome sent = runTool(
            _cupsd, false, {QStringLiteral("lp"), QStringLiteral("-d"), QStringLiteral("Fora")}, "escrito como root");
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.output));
        const auto job = _cupsd.waitForLastJob(QStringLiteral("Fora"), 10000);
        QVERIFY(job);
        QVERIFY(job->state != IPP_JSTATE_COMPLETED);
        QVERIFY(!QFileInfo(written).isFile());
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(_cupsd.run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("Fora")}));
    }
};

QTEST_GUILESS_MAIN(TstCupsHarness)
#include "tst_cups_harness.moc"
