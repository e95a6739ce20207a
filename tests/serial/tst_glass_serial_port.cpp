// The serial dispatch against unmodified libserialport on the virtual null-modem: listing,
// opening, configuring, writing and draining a real (pseudo-terminal) port, in the foreground
// and on the background worker. Runs only inside with-null-modem.
#include "support/serial/null_modem.h"

#include "serial/serial_test_printing.h"
#include "services/tables/background_send_runner.h"
#include "services/tables/glass_serial_service.h"
#include "services/tables/send_progress_meter.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

QString r01Of(const QByteArray &body) { return QChar(2) + QString::fromLatin1(body) + QChar(3); }

// Every byte value a valid R01 may carry, CR LF among them, with as many STX as ETX.
QString everyByteValue()
{
    QByteArray body;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) {
            body.append(char(value));
        }
        body.append("\r\n");
    }
    return QString::fromLatin1(body);
}

AppConfig lineConfig(const QString &porta, qint64 baudRate = 115200, qint64 dataBits = 8,
                     const QString &paridade = QStringLiteral("None"), qint64 stopBits = 1,
                     const QString &controleFluxo = QStringLiteral("Nenhum"))
{
    return AppConfig(AppConfig::Values{.portaCom = porta,
                                       .baudRate = baudRate,
                                       .dataBits = dataBits,
                                       .paridade = paridade,
                                       .stopBits = stopBits,
                                       .controleFluxo = controleFluxo});
}

speed_t speedOf(qint64 baudRate)
{
    switch (baudRate) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 115200:
        return B115200;
    }
    return B0;
}

// The framing and flow control of a line's settings, in the row's own terms.
QString framing(const termios &settings)
{
    const tcflag_t c = settings.c_cflag;
    const QString parity = !(c & PARENB)  ? QStringLiteral("None")
                           : (c & PARODD) ? QStringLiteral("Odd")
                                          : QStringLiteral("Even");
    QString flow = QStringLiteral("Nenhum");
    if (c & CRTSCTS) {
        flow = QStringLiteral("RTS/CTS");
    }
    if (settings.c_iflag & (IXON | IXOFF)) {
        flow += (settings.c_iflag & IXON ? QStringLiteral(" IXON") : QString())
                + (settings.c_iflag & IXOFF ? QStringLiteral(" IXOFF") : QString());
    }
    return QStringLiteral("%1 bits, %2, %3 stop, %4")
        .arg((c & CSIZE) == CS7   ? 7
             : (c & CSIZE) == CS8 ? 8
                                  : 0)
        .arg(parity)
        .arg(c & CSTOPB ? 2 : 1)
        .arg(flow);
}

QString expectedFraming(qint64 dataBits, const QString &paridade, qint64 stopBits, const QString &controleFluxo)
{
    const QString flow =
        controleFluxo == QLatin1String("XON/XOFF") ? QStringLiteral("Nenhum IXON IXOFF") : controleFluxo;
    return QStringLiteral("%1 bits, %2, %3 stop, %4").arg(dataBits).arg(paridade).arg(stopBits).arg(flow);
}

// What a second program that honours locks gets while the port is in use: 0 when it could
// open and lock it, otherwise the error.
int secondOpen()
{
    const int fd = ::open(QFile::encodeName(NullModem::port()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    const int result = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

class TstGlassSerialPort final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsTheLibrarysPorts();
    void deliversEveryByte_data();
    void deliversEveryByte();
    void portNameInAnotherCaseWithBlanks();
    void failures_data();
    void failures();
    void readerThatStopsReading_data();
    void readerThatStopsReading();
    void heldLineDoesNotHoldTheSend();
    void backgroundSendDelivers();
    void backgroundSendGivesUpOnAStalledLine();
    void backgroundSendGivesUpOnAHeldLine();
    void progressOnAPacedLine_data();
    void progressOnAPacedLine();
    void noProgressAfterTheStop_data();
    void noProgressAfterTheStop();
    void exitDoesNotWaitForAWorker();
    void portHeldByAnotherProgram();
    void sendHoldsThePort();

private:
    std::optional<NullModem::Peer> peer;
};

void TstGlassSerialPort::initTestCase()
{
    // The library probes real UARTs while listing: never list outside the private namespace.
    if (!NullModem::active()) {
        QSKIP("needs the virtual null-modem (run through with-null-modem)");
    }
    peer.emplace();
    QVERIFY(peer->isOpen());
}

void TstGlassSerialPort::init() { peer->discard(); }

void TstGlassSerialPort::listsTheLibrarysPorts()
{
    QStringList ports = GlassSerialService::availablePorts();
    std::sort(ports.begin(), ports.end());
    QCOMPARE(ports, (QStringList{NullModem::port(), NullModem::refusedPort()}));

    const NullModem::NoPortsListed none;
    QCOMPARE(GlassSerialService::availablePorts(), QStringList());
}

void TstGlassSerialPort::deliversEveryByte_data()
{
    QTest::addColumn<qint64>("baudRate");
    QTest::addColumn<qint64>("dataBits");
    QTest::addColumn<QString>("paridade");
    QTest::addColumn<qint64>("stopBits");
    QTest::addColumn<QString>("controleFluxo");

    QTest::newRow("9600 8N1") << qint64(9600) << qint64(8) << "None" << qint64(1) << "Nenhum";
    QTest::newRow("19200 8E2 XON/XOFF") << qint64(19200) << qint64(8) << "Even" << qint64(2) << "XON/XOFF";
    QTest::newRow("115200 8O1 RTS/CTS") << qint64(115200) << qint64(8) << "Odd" << qint64(1) << "RTS/CTS";
    QTest::newRow("4800 7E1") << qint64(4800) << qint64(7) << "Even" << qint64(1) << "Nenhum";
}

void TstGlassSerialPort::deliversEveryByte()
{
    QFETCH(qint64, baudRate);
    QFETCH(qint64, dataBits);
    QFETCH(QString, paridade);
    QFETCH(qint64, stopBits);
    QFETCH(QString, controleFluxo);

    const QString text = everyByteValue();
    const int files = NullModem::openFileCount();
    const GlassSerialSendResult result = GlassSerialService().enviarR01(
        lineConfig(NullModem::port(), baudRate, dataBits, paridade, stopBits, controleFluxo), text);

    QCOMPARE(result,
             (GlassSerialSendResult{true, text.size(), text.size(), QStringLiteral("R01 enviado com sucesso.")}));
    QCOMPARE(peer->readUntilQuiet(), text.toLatin1());
    QCOMPARE(NullModem::openFileCount(), files);

    // The line is set as the row asks. The virtual line carries the bytes whatever the framing,
    // so only the settings show it: as last asked of the port, and as the port holds them.
    const std::optional<termios> asked = NullModem::requestedSettings();
    const std::optional<termios> held = NullModem::currentSettings();
    QVERIFY(asked && held);
    QCOMPARE(cfgetospeed(&*asked), speedOf(baudRate));
    QCOMPARE(framing(*asked), expectedFraming(dataBits, paridade, stopBits, controleFluxo));
    QCOMPARE(cfgetospeed(&*held), speedOf(baudRate));
    QCOMPARE(framing(*held), expectedFraming(8, QStringLiteral("None"), stopBits, controleFluxo));
}

void TstGlassSerialPort::portNameInAnotherCaseWithBlanks()
{
    const QString text = r01Of("M1;P57\r\n");
    const GlassSerialSendResult result = GlassSerialService().enviarR01(
        lineConfig(QStringLiteral("  ") + NullModem::portLowerCase() + QStringLiteral(" \t")), text);

    QCOMPARE(result, (GlassSerialSendResult{true, 10, 10, QStringLiteral("R01 enviado com sucesso.")}));
    QCOMPARE(peer->readUntilQuiet(), text.toLatin1());
}

void TstGlassSerialPort::failures_data()
{
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("dataBits");
    QTest::addColumn<bool>("noPorts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("totalBytes");

    const QString valid = r01Of("ABC");
    const QString missing = QStringLiteral("/dev/ttyZT7");

    QTest::newRow("port not listed, others are")
        << missing << valid << qint64(8) << false << "Porta COM /dev/ttyZT7 indisponível. Portas disponíveis: %1."
        << qint64(5);
    QTest::newRow("no port listed") << NullModem::port() << valid << qint64(8) << true
                                    << "Nenhuma porta COM foi encontrada neste Windows." << qint64(5);
    QTest::newRow("open refused") << NullModem::refusedPort() << valid << qint64(8) << false
                                  << "Não foi possível abrir a porta " + NullModem::refusedPort()
                                         + ": No such device or address"
                                  << qint64(5);
    QTest::newRow("settings before the missing port")
        << missing << valid << qint64(9) << false << "Data bits não suportado: 9." << qint64(5);
    QTest::newRow("conversion before the settings")
        << missing << r01Of("\x80") + QChar(0x20AC) << qint64(9) << false
        << "R01 contém caractere fora do intervalo de byte: 8364." << qint64(0);
}

void TstGlassSerialPort::failures()
{
    QFETCH(QString, porta);
    QFETCH(QString, text);
    QFETCH(qint64, dataBits);
    QFETCH(bool, noPorts);
    QFETCH(QString, message);
    QFETCH(qint64, totalBytes);

    if (message.contains(QLatin1String("%1"))) {
        message = message.arg(GlassSerialService::availablePorts().join(QStringLiteral(", ")));
    }
    std::optional<NullModem::NoPortsListed> hidden;
    if (noPorts) {
        hidden.emplace();
    }

    const int files = NullModem::openFileCount();
    const GlassSerialSendResult result = GlassSerialService().enviarR01(lineConfig(porta, 9600, dataBits), text);

    QCOMPARE(result, (GlassSerialSendResult{false, totalBytes, 0, message}));
    QCOMPARE(NullModem::openFileCount(), files);
    QCOMPARE(peer->readUntilQuiet(100), QByteArray());
}

void TstGlassSerialPort::readerThatStopsReading_data()
{
    QTest::addColumn<bool>("withProgress");

    QTest::newRow("one write at a time") << false;
    // Writes of a tenth of a second: the send fails only once nothing was taken for as long.
    QTest::newRow("progress heard") << true;
}

void TstGlassSerialPort::readerThatStopsReading()
{
    QFETCH(bool, withProgress);

    // Far more than the pty pair and socat buffer: the first write times out having taken
    // part, the second takes nothing.
    const QString text = r01Of(QByteArray(4 * 1024 * 1024, 'A'));
    const int files = NullModem::openFileCount();
    int heard = 0;
    const GlassSerialSendResult result = withProgress
                                             ? GlassSerialService().enviarR01(lineConfig(NullModem::port()), text, {},
                                                                              std::chrono::steady_clock::now() + 30s,
                                                                              [&heard](SerialSendProgress) { ++heard; })
                                             : GlassSerialService().enviarR01(lineConfig(NullModem::port()), text);
    QCOMPARE(heard > 0, withProgress);

    QCOMPARE(result.success, false);
    QCOMPARE(result.message, QStringLiteral("A porta COM não aceitou mais dados."));
    QCOMPARE(result.totalBytes, text.size());
    QVERIFY(result.sentBytes > 0);
    QVERIFY(result.sentBytes < result.totalBytes);
    QCOMPARE(NullModem::openFileCount(), files);
    // What the port accepted is not recalled: it all reaches the other end.
    QCOMPARE(peer->readUntilQuiet().size(), result.sentBytes);
}

void TstGlassSerialPort::heldLineDoesNotHoldTheSend()
{
    const NullModem::HeldLine held;
    const QString text = r01Of("ABC");
    const int files = NullModem::openFileCount();
    const GlassSerialSendResult result = GlassSerialService().enviarR01(lineConfig(NullModem::port()), text, {},
                                                                        std::chrono::steady_clock::now() + 300ms);

    // The drain gives up at the deadline: the bytes it dropped never reached the table, so the
    // send failed and they do not count.
    QCOMPARE(result,
             (GlassSerialSendResult{false, 5, 0, QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                                    CausaFalha::TempoLimite}));
    QCOMPARE(NullModem::openFileCount(), files);
    QCOMPARE(peer->readUntilQuiet(100), QByteArray());
}

void TstGlassSerialPort::backgroundSendDelivers()
{
    const QString text = everyByteValue();
    const int files = NullModem::openFileCount();
    const GlassSerialSendResult result =
        QCoro::waitFor(enviarSerialEmSegundoPlano(lineConfig(NullModem::port()), text));

    QCOMPARE(result,
             (GlassSerialSendResult{true, text.size(), text.size(), QStringLiteral("R01 enviado com sucesso.")}));
    QCOMPARE(peer->readUntilQuiet(), text.toLatin1());
    QTRY_COMPARE(NullModem::openFileCount(), files);
}

void TstGlassSerialPort::backgroundSendGivesUpOnAStalledLine()
{
    const QString text = r01Of(QByteArray(4 * 1024 * 1024, 'A'));
    const int files = NullModem::openFileCount();
    const GlassSerialSendResult result =
        QCoro::waitFor(enviarSerialEmSegundoPlano(lineConfig(NullModem::port()), text, 300ms));

    QCOMPARE(result, (GlassSerialSendResult{false, text.size(), 0,
                                            QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                                            CausaFalha::TempoLimite}));
    // The worker ends its current write, sees the stop and releases the port itself.
    QTRY_COMPARE_WITH_TIMEOUT(NullModem::openFileCount(), files, 20000);
}

void TstGlassSerialPort::backgroundSendGivesUpOnAHeldLine()
{
    std::optional<NullModem::HeldLine> held{std::in_place};
    const QString text = r01Of("ABC");
    const int files = NullModem::openFileCount();
    const GlassSerialSendResult result =
        QCoro::waitFor(enviarSerialEmSegundoPlano(lineConfig(NullModem::port()), text, 300ms));

    // Nothing left the held queue: nothing counts as sent.
    QCOMPARE(result,
             (GlassSerialSendResult{false, 5, 0, QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                                    CausaFalha::TempoLimite}));
    // The drain is bounded by the same deadline: the port is released soon after.
    QTRY_COMPARE_WITH_TIMEOUT(NullModem::openFileCount(), files, 5000);
    held.reset();
    QCOMPARE(peer->readUntilQuiet(100), QByteArray());
}

void TstGlassSerialPort::progressOnAPacedLine_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<qint64>("baudRate");
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("size");

    // The configured speed is the line's setting only; the paced line decides how fast it goes.
    QTest::newRow("foreground, 8 KB") << false << qint64(9600) << 12000 << 8 * 1024;
    QTest::newRow("foreground, 20 KB") << false << qint64(460800) << 20000 << 20 * 1024;
    QTest::newRow("background, 20 KB") << true << qint64(115200) << 20000 << 20 * 1024;
}

void TstGlassSerialPort::progressOnAPacedLine()
{
    QFETCH(bool, background);
    QFETCH(qint64, baudRate);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, size);

    const NullModem::PacedLine paced(bytesPerSecond);
    const QString text = r01Of(QByteArray(size - 2, 'P'));
    struct Report {
        SerialSendProgress progress;
        std::chrono::steady_clock::time_point at;
    };
    QList<Report> reports;
    const auto listen = [&reports](SerialSendProgress progress) {
        reports << Report{progress, std::chrono::steady_clock::now()};
    };
    const AppConfig config = lineConfig(NullModem::port(), baudRate);
    const GlassSerialSendResult result =
        background ? QCoro::waitFor(enviarSerialEmSegundoPlano(config, text, 30s, listen))
                   : GlassSerialService().enviarR01(config, text, {}, std::chrono::steady_clock::now() + 30s, listen);

    QCOMPARE(result, (GlassSerialSendResult{true, size, size, QStringLiteral("R01 enviado com sucesso.")}));
    QCOMPARE(peer->readUntilQuiet(), text.toLatin1());

    // About a second on the line: the reports show it going out, never going back.
    QVERIFY2(reports.size() >= 4, qPrintable(QString::number(reports.size())));
    bool between = false;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const SerialSendProgress &now = reports.at(i).progress;
        QCOMPARE(now.total, qint64(size));
        QVERIFY(now.waiting >= 0 && now.waiting <= now.accepted && now.accepted <= now.total);
        between = between || (now.onLine() > 0 && now.onLine() < now.total);
        if (i == 0) {
            continue;
        }
        const SerialSendProgress &before = reports.at(i - 1).progress;
        QVERIFY(now.accepted >= before.accepted);
        QVERIFY2(now.onLine() >= before.onLine(),
                 qPrintable(QStringLiteral("%1 after %2").arg(now.onLine()).arg(before.onLine())));
    }
    // At most ten a second, and the closing report. Times are taken on the worker's own thread in
    // the foreground only.
    if (!background) {
        const auto span = reports.constLast().at - reports.constFirst().at;
        QVERIFY2(reports.size() <= span / 100ms + 2,
                 qPrintable(QStringLiteral("%1 reports in %2 ms")
                                .arg(reports.size())
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(span).count())));
    }
    QVERIFY(between);
    QCOMPARE(reports.constLast().progress, (SerialSendProgress{size, 0, size}));

    // The meter the workspace shows them with stays sane all the way.
    SendProgressMeter meter;
    for (const Report &report : reports) {
        const SendProgressReading reading = meter.add(report.progress.onLine(), report.progress.total, report.at);
        if (reading.bytesPerSecond) {
            QVERIFY(std::isfinite(*reading.bytesPerSecond) && *reading.bytesPerSecond > 0);
        }
        if (reading.secondsLeft) {
            QVERIFY(*reading.secondsLeft >= 0);
        }
    }
    const SendProgressReading last = meter.add(size, size, reports.constLast().at);
    QCOMPARE(last.secondsLeft, std::optional<qint64>(0));
    // The paced rate, give or take what the first queueful skews.
    QVERIFY(last.bytesPerSecond);
    QVERIFY2(*last.bytesPerSecond > bytesPerSecond * 0.5 && *last.bytesPerSecond < bytesPerSecond * 2.0,
             qPrintable(QString::number(*last.bytesPerSecond)));
}

void TstGlassSerialPort::noProgressAfterTheStop_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<bool>("inTheDrain");

    QTest::newRow("stop asked by the listener while writing") << false << false;
    QTest::newRow("stop asked by the listener while draining") << false << true;
    QTest::newRow("the runner's time-out") << true << false;
}

void TstGlassSerialPort::noProgressAfterTheStop()
{
    QFETCH(bool, background);
    QFETCH(bool, inTheDrain);

    const NullModem::PacedLine paced(4000);
    const QString text = r01Of(QByteArray(20 * 1024, 'S'));
    const int files = NullModem::openFileCount();
    const AppConfig config = lineConfig(NullModem::port(), 9600);
    qint64 sent = -1;

    if (!background) {
        // The listener itself asks for the stop, on the worker's thread: any report after that
        // would be one the worker sent once told to stop.
        std::stop_source stop;
        int heard = 0;
        int atTheStop = 0;
        const GlassSerialSendResult result = GlassSerialService().enviarR01(
            config, text, stop.get_token(), std::chrono::steady_clock::now() + 30s, [&](SerialSendProgress progress) {
                ++heard;
                if (!stop.stop_requested() && (inTheDrain ? progress.accepted == progress.total : heard == 3)) {
                    atTheStop = heard;
                    stop.request_stop();
                }
            });
        QVERIFY(atTheStop > 0);
        QCOMPARE(heard, atTheStop);
        // A stop drops what the port still queues: those bytes never go out, so the send fails
        // and counts only what had left the queue.
        QCOMPARE(result.success, false);
        QVERIFY(result.sentBytes < result.totalBytes);
        sent = result.sentBytes;
    } else {
        int heard = 0;
        const GlassSerialSendResult result =
            QCoro::waitFor(enviarSerialEmSegundoPlano(config, text, 500ms, [&heard](SerialSendProgress) { ++heard; }));
        sent = result.sentBytes;
        QCOMPARE(result.message, QStringLiteral("Tempo limite excedido ao enviar pela porta COM."));
        QVERIFY(heard > 0);
        const int atTheStop = heard;
        // The worker sees the stop, flushes and releases the port; whatever it was about to
        // report by then has had its chance to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(NullModem::openFileCount(), files, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(heard, atTheStop);
    }
    // Under the sanitizers the line's pacing thread lets its copy of the port go later.
    QTRY_COMPARE_WITH_TIMEOUT(NullModem::openFileCount(), files, 30000);
    // The count is what left the queue before the stop, neither more nor less.
    QCOMPARE(peer->readUntilQuiet().size(), sent);
}

void TstGlassSerialPort::exitDoesNotWaitForAWorker()
{
    // The worker of the probe is then a few milliseconds into a write that blocks for 5 s on
    // the full line; the program must end without waiting for it.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(SERIAL_EXIT_PROBE));
    QVERIFY(probe.waitForFinished(30000));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
             QStringLiteral("Tempo limite excedido ao enviar pela porta COM."));
    QVERIFY2(elapsed < 4000, qPrintable(QStringLiteral("the program took %1 ms to end").arg(elapsed)));
}

void TstGlassSerialPort::portHeldByAnotherProgram()
{
    const QString text = r01Of("HELD");
    {
        const NullModem::PortHeldElsewhere other;
        QVERIFY(other.held());
        const int files = NullModem::openFileCount();
        const GlassSerialSendResult result = GlassSerialService().enviarR01(lineConfig(NullModem::port()), text);
        QCOMPARE(result, (GlassSerialSendResult{
                             false, 6, 0,
                             QStringLiteral("A porta %1 está a ser usada por outro programa.").arg(NullModem::port()),
                             CausaFalha::PortaOcupada}));
        QCOMPARE(NullModem::openFileCount(), files);
    }
    QVERIFY(peer->readUntilQuiet().isEmpty());
    // Once the other program has gone, the port is ours again.
    QCOMPARE(GlassSerialService().enviarR01(lineConfig(NullModem::port()), text).success, true);
    QCOMPARE(peer->readUntilQuiet(), text.toLatin1());
}

void TstGlassSerialPort::sendHoldsThePort()
{
    const NullModem::PacedLine paced(4000);
    const QString text = r01Of(QByteArray(4000, 'X'));
    const int files = NullModem::openFileCount();
    std::optional<int> whileSending;
    const GlassSerialSendResult result =
        GlassSerialService().enviarR01(lineConfig(NullModem::port()), text, {}, std::chrono::steady_clock::now() + 30s,
                                       [&whileSending](SerialSendProgress) {
                                           if (!whileSending) {
                                               whileSending = secondOpen();
                                           }
                                       });
    QVERIFY(result.success);
    // Refused: by the exclusive mode (EBUSY), or, for root, by the lock.
    QVERIFY(whileSending);
    QVERIFY2(*whileSending == EBUSY || *whileSending == EWOULDBLOCK, qPrintable(QString::number(*whileSending)));
    // Released with the port.
    QCOMPARE(NullModem::openFileCount(), files);
    QCOMPARE(secondOpen(), 0);
    QCOMPARE(peer->readUntilQuiet().size(), text.size());
}

QTEST_GUILESS_MAIN(TstGlassSerialPort)
#include "tst_glass_serial_port.moc"
