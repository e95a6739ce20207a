// Every script under scripts/ answers --help with its usage, exits 0 and starts nothing: the
// commands a script would run (package manager, build, tests, servers) are stand-ins on PATH
// that leave a mark when called.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList commandsThatDoSomething{
    QStringLiteral("apt-get"),
    QStringLiteral("apt"),
    QStringLiteral("sudo"),
    QStringLiteral("dpkg"),
    QStringLiteral("cmake"),
    QStringLiteral("ctest"),
    QStringLiteral("cpack"),
    QStringLiteral("ninja"),
    QStringLiteral("Xvfb"),
    QStringLiteral("xvfb-run"),
    QStringLiteral("dbus-run-session"),
    QStringLiteral("lintian"),
    QStringLiteral("clang-format"),
    QStringLiteral("clang-format-14"),
    QStringLiteral("git"),
};

} // namespace

class TstScriptsHelp final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _stubs;

private slots:
    void initTestCase()
    {
        QVERIFY(_stubs.isValid());
        for (const QString &name : commandsThatDoSomething) {
            QFile stub(_stubs.filePath(name));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            // Appends its own path and arguments to the mark file, so several calls are all kept,
            // then fails with 1 so that no script takes the command for done.
            stub.write("#!/bin/sh\necho \"$0 $*\" >> \"$ZERNA_HELP_MARK\"\nexit 1\n");
            stub.close();
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    void answersHelp_data()
    {
        QTest::addColumn<QString>("script");
        const QDir scripts(QStringLiteral(ZERNA_SOURCE_DIR "/scripts"));
        const QStringList names = scripts.entryList(QDir::Files | QDir::Executable, QDir::Name);
        // A missing scripts directory also gives an empty list, so a wrong path fails here.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            QTest::newRow(qPrintable(name)) << scripts.filePath(name);
        }
    }
    void answersHelp()
    {
        QFETCH(QString, script);
        const QString mark = _stubs.filePath(QStringLiteral("called"));
        // The rows share one mark file, so a call left by an earlier script must not count against
        // this one.
        QFile::remove(mark);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), _stubs.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ZERNA_HELP_MARK"), mark);
        QProcess p;
        p.setProcessEnvironment(env);
        // Running outside the source tree shows that --help does not depend on the current
        // directory.
        p.setWorkingDirectory(_stubs.path());
        p.start(script, {QStringLiteral("--help")});
        QVERIFY(p.waitForStarted());
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            QFAIL("--help did not return");
        }
        const QByteArray out = p.readAllStandardOutput();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QByteArray firstLine = out.left(out.indexOf('\n'));
        QVERIFY2(firstLine.startsWith("Usage: ")
                     && firstLine.contains("scripts/" + QFileInfo(script).fileName().toUtf8()),
                 out.constData());
        QFile called(mark);
        const QByteArray calls = called.open(QIODevice::ReadOnly) ? called.readAll() : QByteArray();
        QVERIFY2(calls.isEmpty(), ("--help ran: " + calls).constData());
    }
};

QTEST_GUILESS_MAIN(TstScriptsHelp)
#include "tst_scripts_help.moc"
