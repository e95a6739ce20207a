#include "x11_close.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// A private environment for one run of the host: its own settings and data folders.
QProcessEnvironment hostEnvironment(const QTemporaryDir &home, const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Its own send journal: another test's program may hold the shared one.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("ZERNA_REPORT_FIRST_FRAME"));
    return env;
}

// The log file a run of the host writes under `home`.
QByteArray logOf(const QTemporaryDir &home)
{
    QFile f(home.filePath(QStringLiteral("state/Brakon/Zerna/zerna.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Run {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run runToEnd(const QString &program, const QProcessEnvironment &env, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    Run r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A virtual X server on a display it picks itself, stopped (by its own PID) when this ends.
class Xvfb final {
public:
    explicit Xvfb(const QString &screen = QStringLiteral("1920x1080"))
    {
        _process.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), screen + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && _process.state() != QProcess::NotRunning) {
            _process.waitForReadyRead(200);
            _buffer += _process.readAllStandardOutput();
            if (_buffer.contains('\n')) {
                _display = ":" + _buffer.trimmed();
                return;
            }
        }
    }
    ~Xvfb()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000)) {
                _process.kill();
            }
            _process.waitForFinished();
        }
    }
    QByteArray display() const { return _display; }

private:
    QProcess _process;
    QByteArray _buffer;
    QByteArray _display;
};

struct Seen {
    unsigned long id = 0;
    QString geometry;
    QString wmClass; // the class half of WM_CLASS
};

// StartupWMClass of the installed menu entry.
QString startupWmClass()
{
    QFile desktop(QStringLiteral(ZERNA_SOURCE_DIR "/packaging/pt.brakon.Zerna.desktop"));
    if (!desktop.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression line(QStringLiteral(R"(^StartupWMClass=(.*)$)"),
                                         QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(desktop.readAll())).captured(1);
}

// The top-level window titled "Zerna" on `display`, as xwininfo lists it.
Seen findZernaWindow(const QByteArray &display)
{
    QProcess x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    x.setProcessEnvironment(env);
    x.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    x.waitForFinished(10000);
    // Qt also makes a 1x1 leader window with the application's name; ours has the program's class.
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Zerna\": \\(\"brakon_corte_zerna\" "
                                                        "\"([^\"]*)\"\\)\\s+(\\d+x\\d+\\+-?\\d+\\+-?\\d+)\\s"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(x.readAllStandardOutput()));
    if (!m.hasMatch()) {
        return {};
    }
    return {m.captured(1).toULong(nullptr, 16), m.captured(3), m.captured(2)};
}

bool isViewable(const QByteArray &display, unsigned long id)
{
    QProcess x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    x.setProcessEnvironment(env);
    x.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    x.waitForFinished(10000);
    return x.readAllStandardOutput().contains("Map State: IsViewable");
}

// The window's place as the settings file keeps it between sessions, written as the program does.
bool writeSavedPlacement(const QTemporaryDir &home, const QRect &geometry, bool maximised)
{
    QDir().mkpath(home.filePath(QStringLiteral("config/Brakon")));
    QFile f(home.filePath(QStringLiteral("config/Brakon/Zerna.ini")));
    const QByteArray text = QStringLiteral("[hostWindow]\ngeometry=@Rect(%1 %2 %3 %4)\nmaximised=%5\n")
                                .arg(geometry.x())
                                .arg(geometry.y())
                                .arg(geometry.width())
                                .arg(geometry.height())
                                .arg(maximised ? QStringLiteral("true") : QStringLiteral("false"))
                                .toUtf8();
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A run of the host on its own X server, up to its window being shown.
class ShownHost final {
public:
    ShownHost(const QTemporaryDir &home, const Xvfb &x)
        : _display(x.display())
    {
        QProcessEnvironment env = hostEnvironment(home, QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(_display));
        _process.setProcessEnvironment(env);
        _process.start(QStringLiteral(HOST_EXECUTABLE), {});
    }
    ~ShownHost()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }
    bool waitShown()
    {
        return _process.waitForStarted()
               && QTest::qWaitFor(
                   [&] { return (_seen = findZernaWindow(_display)).id != 0 && isViewable(_display, _seen.id); },
                   20000);
    }
    QString geometry() { return (_seen = findZernaWindow(_display)).geometry; }
    unsigned long id() const { return _seen.id; }
    // Closed as a window manager closes it: true when the program then ended with exit code 0.
    bool closeAndWait()
    {
        return askWindowToClose(_display, _seen.id) && _process.waitForFinished(15000)
               && _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
    }

private:
    QByteArray _display;
    QProcess _process;
    Seen _seen;
};

} // namespace

class TstHost final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;

    // The host copied into a folder of its own, with `library` (if any) as its data/ library.
    QString stageHost(const QTemporaryDir &dir, const QString &library, const QByteArray &libraryText = {})
    {
        const QString exe = dir.filePath(QStringLiteral("brakon_corte_zerna"));
        if (!QFile::copy(QStringLiteral(HOST_EXECUTABLE), exe)) {
            return {};
        }
        if (library.isEmpty() && libraryText.isEmpty()) {
            return exe;
        }
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        const QString target = dir.filePath(QStringLiteral("data/libapp.so"));
        if (!library.isEmpty()) {
            QFile::copy(library, target);
        } else {
            QFile f(target);
            if (!f.open(QIODevice::WriteOnly) || f.write(libraryText) != libraryText.size()) {
                return {};
            }
        }
        return exe;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        QVERIFY(QFile::exists(QStringLiteral(HOST_EXECUTABLE)));
    }

    void exitsOneWhenTheApplicationCannotBeMade_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QByteArray>("libraryText");
        QTest::newRow("no data folder") << QString() << QByteArray();
        QTest::newRow("not a library") << QString() << QByteArray("this is not a shared library\n");
        QTest::newRow("library without the entry") << QStringLiteral(NO_ENTRY_LIBRARY) << QByteArray();
        QTest::newRow("entry makes no view") << QStringLiteral(NULL_VIEW_LIBRARY) << QByteArray();
    }
    void exitsOneWhenTheApplicationCannotBeMade()
    {
        QFETCH(QString, library);
        QFETCH(QByteArray, libraryText);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString exe = stageHost(dir, library, libraryText);
        QVERIFY(!exe.isEmpty());
        const Run r = runToEnd(exe, hostEnvironment(_home, QStringLiteral("offscreen")));
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 1);
        // One line on the console says why; there is no dialog to wait for.
        QVERIFY2(r.err.contains("brakon_corte_zerna:"), r.err.constData());
    }

    // The benchmark switch: the first frame is reported and the window closes, exit code 0.
    void reportsFirstFrameAndExitsZero()
    {
        QProcessEnvironment env = hostEnvironment(_home, QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZERNA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        // Its own screen, wide enough for the first-start size (the platform's default is smaller).
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString screens = home.filePath(QStringLiteral("screens.json"));
        QFile json(screens);
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
        json.close();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        const Run r = runToEnd(QStringLiteral(HOST_EXECUTABLE), env);
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        static const QRegularExpression report(
            QStringLiteral(
                R"(^first_frame ms_since_start=[0-9.]+ epoch_ns=\d+ vmrss_kb=\d+ title=Zerna geometry=1280x720\+10\+10$)"),
            QRegularExpression::MultilineOption);
        QVERIFY2(report.match(QString::fromLocal8Bit(r.out)).hasMatch(), r.out.constData());
    }

    // The log says how a run ended: the event loop's end after the window closes, and before it
    // the termination signal that asked for it (the exit code then says which).
    void logsTheEndOfARun_data()
    {
        QTest::addColumn<int>("signal"); // 0: the window closes by itself
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("window closed") << 0 << QByteArray();
        QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("INFO zerna.app: Sinal SIGTERM recebido.");
        QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("INFO zerna.app: Sinal SIGINT recebido.");
        QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("INFO zerna.app: Sinal SIGHUP recebido.");
    }
    void logsTheEndOfARun()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, line);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = hostEnvironment(home, QStringLiteral("offscreen"));
        if (signal == 0) {
            // Closes the window once the login form is shown, when the log file is open.
            env.insert(QStringLiteral("ZERNA_REPORT_LOGIN_READY"), QStringLiteral("1"));
        }
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(HOST_EXECUTABLE), {});
        QVERIFY(host.waitForStarted());
        if (signal != 0) {
            // The handlers are in place before this line is written.
            QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains(" a iniciar "), 20000);
            QCOMPARE(::kill(pid_t(host.processId()), signal), 0);
        }
        QVERIFY2(host.waitForFinished(20000), host.readAllStandardError().constData());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), signal == 0 ? 0 : 128 + signal);
        const QByteArray log = logOf(home);
        const qsizetype fim = log.indexOf("INFO zerna.app: Zerna a terminar.\n");
        QVERIFY2(fim > 0 && log.indexOf(" a iniciar ") < fim, log.constData());
        QCOMPARE(log.count("Zerna a terminar."), 1);
        if (signal != 0) {
            const qsizetype sinal = log.indexOf(line);
            QVERIFY2(sinal > 0 && sinal < fim, log.constData());
        }
    }

    // On a real X server: the window appears with its title, size and place, and closing it
    // the way a window manager does ends the program with exit code 0.
    void windowOnXServer()
    {
        const Xvfb x;
        QVERIFY2(!x.display().isEmpty(), "Xvfb did not start");
        QProcessEnvironment env = hostEnvironment(_home, QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.display()));
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(HOST_EXECUTABLE), {});
        QVERIFY(host.waitForStarted());

        Seen seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen = findZernaWindow(x.display())).id != 0 && isViewable(x.display(), seen.id),
                                 20000);
        QCOMPARE(seen.geometry, QStringLiteral("1280x720+10+10"));
        QCOMPARE(host.state(), QProcess::Running);
        // The menu entry names the class the window really gets, so a taskbar groups the two.
        QCOMPARE(seen.wmClass, startupWmClass());

        QVERIFY(askWindowToClose(x.display(), seen.id));
        QVERIFY2(host.waitForFinished(15000), host.readAllStandardError().constData());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
    }

    // Where the window opens on a real X server: the first start's place, or the last session's
    // fitted to the screen there is now. No window manager runs, so a maximised window must fit
    // by its own geometry.
    void windowPlacement_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRect>("saved"); // none: first start
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first start at 1920x1080")
            << QStringLiteral("1920x1080") << QRect() << false << QStringLiteral("1280x720+10+10");
        QTest::newRow("first start at 1024x768")
            << QStringLiteral("1024x768") << QRect() << false << QStringLiteral("1024x768+0+0");
        QTest::newRow("last session's place")
            << QStringLiteral("1920x1080") << QRect(300, 200, 900, 600) << false << QStringLiteral("900x600+300+200");
        QTest::newRow("saved on a monitor since unplugged")
            << QStringLiteral("1920x1080") << QRect(2300, 150, 900, 600) << false << QStringLiteral("900x600+1020+150");
        QTest::newRow("saved larger than the screen now")
            << QStringLiteral("1024x768") << QRect(100, 50, 1500, 1000) << false << QStringLiteral("1024x768+0+0");
        QTest::newRow("saved partly off the screen")
            << QStringLiteral("1366x768") << QRect(-200, 400, 800, 500) << false << QStringLiteral("800x500+0+268");
    }
    void windowPlacement()
    {
        QFETCH(QString, screen);
        QFETCH(QRect, saved);
        QFETCH(bool, maximised);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (saved.isValid()) {
            QVERIFY(writeSavedPlacement(home, saved, maximised));
        }
        const Xvfb x(screen);
        QVERIFY2(!x.display().isEmpty(), "Xvfb did not start");
        ShownHost host(home, x);
        QVERIFY(host.waitShown());
        QCOMPARE(host.geometry(), expected);
        QVERIFY(host.closeAndWait());
    }

    // A window moved and resized by the user opens there at the next start.
    void placementKeptForTheNextStart()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const Xvfb x;
        QVERIFY2(!x.display().isEmpty(), "Xvfb did not start");
        {
            ShownHost host(home, x);
            QVERIFY(host.waitShown());
            QVERIFY(moveResizeWindow(x.display(), host.id(), 420, 130, 1100, 800));
            QTRY_COMPARE_WITH_TIMEOUT(host.geometry(), QStringLiteral("1100x800+420+130"), 10000);
            QVERIFY(host.closeAndWait());
        }
        ShownHost again(home, x);
        QVERIFY(again.waitShown());
        QCOMPARE(again.geometry(), QStringLiteral("1100x800+420+130"));
        QVERIFY(again.closeAndWait());
    }
};

QTEST_GUILESS_MAIN(TstHost)
#include "tst_host.moc"
