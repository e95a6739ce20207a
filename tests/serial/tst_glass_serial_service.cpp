// R01 conversion, line settings and the send steps of the serial dispatch, without a port: the
// enumeration is never reached or is scripted, so nothing here touches a real device.
#include "scripted_serial_port.h"

#include "serial/serial_test_printing.h"
#include "services/tables/glass_serial_service.h"

#include <QtTest>

using WriteScript = QList<std::variant<int, QString>>;
// The alias is what lets this type through the macro: written out, the comma in
// QList<std::variant<int, QString>> would split it into two macro arguments. The four types
// declared here are used as test data columns, which QtTest stores by meta type.
Q_DECLARE_METATYPE(WriteScript)
Q_DECLARE_METATYPE(GlassSerialSettings)
Q_DECLARE_METATYPE(GlassSerialSendResult)
Q_DECLARE_METATYPE(PortScript)

namespace {

// Turns each byte into the character of the same value, so 0xFF becomes U+00FF and a conversion
// back to one byte per character can be checked exactly.
QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

// Frames a body between STX (2) and ETX (3). The frame adds two characters, so "ABC" gives 5
// bytes, which is where the totals expected further down come from.
QString r01(const QString &body) { return QChar(2) + body + QChar(3); }

// Fills in just the port, data bits and parity. Speed, stop bits and flow control stay at the
// record's defaults, which writeLoop expects to arrive at the port as 9600, 1 and 0.
AppConfig configCom(const QString &porta, qint64 dataBits = 8, const QString &paridade = QStringLiteral("None"))
{
    return AppConfig(AppConfig::Values{.portaCom = porta, .dataBits = dataBits, .paridade = paridade});
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which then runs once per row. The
// tests go from the pure conversions to the whole send, where a scripted adapter logs what the
// service did to the port.
class TstGlassSerialService final : public QObject {
    Q_OBJECT

private slots:
    void r01ToBytes_data();
    void r01ToBytes();
    void settingsFromConfig_data();
    void settingsFromConfig();
    void portUnavailableMessage();
    void failuresBeforeThePort_data();
    void failuresBeforeThePort();
    void writeLoop_data();
    void writeLoop();
    void workerEntryAnswersOnce_data();
    void workerEntryAnswersOnce();
    void stopRequestEndsTheSendAndReleasesThePort();
};

void TstGlassSerialService::r01ToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("bytes");

    // Holds the values 0 to 255 once each. STX and ETX therefore occur once each too, and the
    // whole array passes the delimiter check.
    QByteArray every(256, '\0');
    for (int i = 0; i < 256; ++i) {
        every[i] = char(i);
    }

    // With both delimiters missing it is STX that gets reported, so this row and the next fix the
    // order of the two checks.
    QTest::newRow("empty") << QString() << "R01 sem STX 0x02." << QByteArray();
    QTest::newRow("neither delimiter") << "ABC"
                                       << "R01 sem STX 0x02." << QByteArray();
    // The literal is split after the escape because a hex escape takes in all hex digits that
    // follow: "\x02AB" would be read as one number, not as STX, A and B.
    QTest::newRow("no ETX") << latin1("\x02"
                                      "AB")
                            << "R01 sem ETX 0x03." << QByteArray();
    QTest::newRow("no STX") << latin1("AB\x03") << "R01 sem STX 0x02." << QByteArray();
    // Having both delimiters is not enough, their counts must be equal as well. Here 2 STX stand
    // against 1 ETX, and both numbers appear in the message.
    QTest::newRow("two STX, one ETX") << latin1("\x02"
                                                "A\x02"
                                                "B\x03")
                                      << "Quantidade de STX (2) diferente de ETX (1)." << QByteArray();
    // The euro sign is U+20AC, decimal 8364, which is above 255. It is refused with its code, not
    // replaced by a question mark or spread over several bytes.
    QTest::newRow("euro sign") << r01(QStringLiteral("10€")) << "R01 contém caractere fora do intervalo de byte: 8364."
                               << QByteArray();
    // U+1F600 takes two UTF-16 units, 0xD83D and 0xDE00. The conversion looks at single units, so
    // the number reported is 0xD83D, which is 55357, and not the code point.
    QTest::newRow("outside the BMP fails on its first surrogate")
        << r01(QString::fromUtf8("\xF0\x9F\x98\x80")) << "R01 contém caractere fora do intervalo de byte: 55357."
        << QByteArray();
    // U+00E7 goes out as the single byte 0xE7. Encoding the text as UTF-8 would give two bytes and
    // break this row.
    QTest::newRow("c-cedilla is one byte") << r01(QStringLiteral("ç")) << QString() << QByteArray("\x02\xE7\x03");
    // The length 12 is given explicitly because the data contains a NUL, and without it the array
    // would end there and lose the last four bytes.
    QTest::newRow("CR, LF and NUL travel as they are, nothing appended")
        << latin1(QByteArray("\x02L1\r\nL2\n\0\x7F\xFF\x03", 12)) << QString()
        << QByteArray("\x02L1\r\nL2\n\0\x7F\xFF\x03", 12);
    // ETX comes before STX here and the text is still accepted: the check counts the delimiters
    // and does not look at their positions.
    QTest::newRow("only the counts matter") << latin1("\x03"
                                                      "A\x02")
                                            << QString()
                                            << QByteArray("\x03"
                                                          "A\x02");
    QTest::newRow("every byte value") << latin1(every) << QString() << every;
}

void TstGlassSerialService::r01ToBytes()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QByteArray, bytes);

    try {
        const QByteArray converted = GlassSerialService::r01ToBytes(text);
        // Reached when nothing was thrown. A row that expects an error must fail at this point,
        // otherwise a conversion that accepts bad text would go unnoticed.
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("expected: ") + error));
        QCOMPARE(converted, bytes);
    } catch (const GlassSerialException &e) {
        // Also catches an exception nobody expected: error is then empty and differs from the
        // message.
        QCOMPARE(e.message(), error);
        // The exception carries its text twice, as a QString and through what(). The latter has to
        // be UTF-8 for accented words such as "contém" to survive.
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

void TstGlassSerialService::settingsFromConfig_data()
{
    QTest::addColumn<qint64>("baudRate");
    QTest::addColumn<qint64>("dataBits");
    QTest::addColumn<QString>("paridade");
    QTest::addColumn<qint64>("stopBits");
    QTest::addColumn<QString>("controleFluxo");
    QTest::addColumn<QString>("error");
    QTest::addColumn<GlassSerialSettings>("settings");

    // The values in GlassSerialSettings are speed, data bits, parity, stop bits and flow control.
    // Taken together, the first three rows fix the codes: parity None 0, Odd 1, Even 2; flow
    // control Nenhum 0, XON/XOFF 1, RTS/CTS 2.
    QTest::newRow("defaults") << qint64(9600) << qint64(8) << "None" << qint64(1) << "Nenhum" << QString()
                              << GlassSerialSettings{9600, 8, 0, 1, 0};
    QTest::newRow("7E2 XON/XOFF") << qint64(19200) << qint64(7) << "Even" << qint64(2) << "XON/XOFF" << QString()
                                  << GlassSerialSettings{19200, 7, 2, 2, 1};
    QTest::newRow("8O1 RTS/CTS") << qint64(115200) << qint64(8) << "Odd" << qint64(1) << "RTS/CTS" << QString()
                                 << GlassSerialSettings{115200, 8, 1, 1, 2};
    // A speed of 0 passes through as it is. Unlike the other four values, the speed is not
    // compared with a list of supported ones.
    QTest::newRow("speed copied unchecked")
        << qint64(0) << qint64(8) << "None" << qint64(1) << "Nenhum" << QString() << GlassSerialSettings{0, 8, 0, 1, 0};
    // Data bits, parity, stop bits and flow control are all wrong here, and only the first is
    // reported. The later rows correct one value at a time to fix the rest of the order.
    QTest::newRow("data bits reported before parity") << qint64(9600) << qint64(9) << "Mark" << qint64(3) << "x"
                                                      << "Data bits não suportado: 9." << GlassSerialSettings{};
    QTest::newRow("negative data bits") << qint64(9600) << qint64(-1) << "None" << qint64(1) << "Nenhum"
                                        << "Data bits não suportado: -1." << GlassSerialSettings{};
    QTest::newRow("parity before stop bits") << qint64(9600) << qint64(8) << "Mark" << qint64(3) << "x"
                                             << "Paridade desconhecida: Mark." << GlassSerialSettings{};
    QTest::newRow("parity is case-sensitive") << qint64(9600) << qint64(8) << "none" << qint64(1) << "Nenhum"
                                              << "Paridade desconhecida: none." << GlassSerialSettings{};
    QTest::newRow("parity is not trimmed") << qint64(9600) << qint64(8) << "Even " << qint64(1) << "Nenhum"
                                           << "Paridade desconhecida: Even ." << GlassSerialSettings{};
    QTest::newRow("stop bits before flow control") << qint64(9600) << qint64(8) << "None" << qint64(3) << "x"
                                                   << "Stop bits não suportado: 3." << GlassSerialSettings{};
    QTest::newRow("flow control is case-sensitive")
        << qint64(9600) << qint64(8) << "None" << qint64(2) << "rts/cts"
        << "Controle de fluxo desconhecido: rts/cts." << GlassSerialSettings{};
    // The two blanks after the colon are intended: one belongs to the message, the other is the
    // leading blank of the value, which is quoted untouched.
    QTest::newRow("flow control is not trimmed") << qint64(9600) << qint64(8) << "None" << qint64(1) << " Nenhum"
                                                 << "Controle de fluxo desconhecido:  Nenhum." << GlassSerialSettings{};
}

void TstGlassSerialService::settingsFromConfig()
{
    QFETCH(qint64, baudRate);
    QFETCH(qint64, dataBits);
    QFETCH(QString, paridade);
    QFETCH(qint64, stopBits);
    QFETCH(QString, controleFluxo);
    QFETCH(QString, error);
    QFETCH(GlassSerialSettings, settings);

    const AppConfig config(AppConfig::Values{.baudRate = baudRate,
                                             .dataBits = dataBits,
                                             .paridade = paridade,
                                             .stopBits = stopBits,
                                             .controleFluxo = controleFluxo});
    try {
        const GlassSerialSettings derived = GlassSerialService::settingsFromConfig(config);
        // Stops a row that expects an error from passing when the settings are derived without
        // one.
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("expected: ") + error));
        QCOMPARE(derived, settings);
    } catch (const GlassSerialException &e) {
        QCOMPARE(e.message(), error);
    }
}

void TstGlassSerialService::portUnavailableMessage()
{
    QCOMPARE(GlassSerialService::_portUnavailableMessage(QStringLiteral("COM7"),
                                                         {QStringLiteral("COM1"), QStringLiteral("COM3")}),
             QStringLiteral("Porta COM COM7 indisponível. Portas disponíveis: COM1, COM3."));
    // With an empty list the message changes altogether: it no longer names the configured port,
    // since there is no alternative to offer.
    QCOMPARE(GlassSerialService::_portUnavailableMessage(QStringLiteral("COM7"), {}),
             QStringLiteral("Nenhuma porta COM foi encontrada neste Windows."));
}

// The rows fix the order of the steps in enviarR01: blank port, conversion, settings, then the
// port list. totalBytes stays 0 until the conversion has succeeded, after which it is 5 for the
// framed "ABC" even though nothing is sent.
void TstGlassSerialService::failuresBeforeThePort_data()
{
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("dataBits");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<bool>("enumerated");

    const QString valid = r01(QStringLiteral("ABC"));
    const QString euro = r01(QStringLiteral("€"));
    const QStringList some{QStringLiteral("COM1"), QStringLiteral("COM3")};

    // Port, text and data bits are all wrong, so the message shows which check comes first. Tabs
    // count as blanks as well.
    QTest::newRow("blank port, before anything else")
        << "  \t " << euro << qint64(9) << some << "Porta COM não configurada." << qint64(0) << false;
    QTest::newRow("empty port") << "" << valid << qint64(8) << some << "Porta COM não configurada." << qint64(0)
                                << false;
    QTest::newRow("conversion before settings")
        << "COM3" << euro << qint64(9) << some << "R01 contém caractere fora do intervalo de byte: 8364." << qint64(0)
        << false;
    // COM7 is not in the list either, but the data bits are reported and the ports are never
    // listed.
    QTest::newRow("settings before the port")
        << "COM7" << valid << qint64(9) << some << "Data bits não suportado: 9." << qint64(5) << false;
    QTest::newRow("port not listed") << "COM7" << valid << qint64(8) << some
                                     << "Porta COM COM7 indisponível. Portas disponíveis: COM1, COM3." << qint64(5)
                                     << true;
    QTest::newRow("no port at all") << "COM1" << valid << qint64(8) << QStringList()
                                    << "Nenhuma porta COM foi encontrada neste Windows." << qint64(5) << true;
}

void TstGlassSerialService::failuresBeforeThePort()
{
    QFETCH(QString, porta);
    QFETCH(QString, text);
    QFETCH(qint64, dataBits);
    QFETCH(QStringList, ports);
    QFETCH(QString, message);
    QFETCH(qint64, totalBytes);
    QFETCH(bool, enumerated);

    const auto adapter = std::make_shared<ScriptedPortAdapter>(PortScript{.ports = ports});
    const GlassSerialService service(adapter);
    const GlassSerialSendResult result = service.enviarR01(configCom(porta, dataBits), text);

    // The values are success, total bytes, sent bytes and message. The extra parentheses keep the
    // commas inside the braces from being taken as further macro arguments.
    QCOMPARE(result, (GlassSerialSendResult{false, totalBytes, 0, message}));
    // Listing the ports happens once at most, and not at all when an earlier check has already
    // failed.
    QCOMPARE(adapter->log().listCalls, enumerated ? 1 : 0);
    QVERIFY(adapter->log().opened.isEmpty());
}

// A number in the write script is the count that one write reports, a text is the error it raises.
// Once the script is used up, a write takes all it is offered, so {100} means 100 bytes and then
// the remaining 200. The offered column lists how many bytes each write was given.
void TstGlassSerialService::writeLoop_data()
{
    QTest::addColumn<WriteScript>("writes");
    QTest::addColumn<QString>("configureError");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("sentBytes");
    QTest::addColumn<QList<qint64>>("offered");

    const QString ok = QStringLiteral("R01 enviado com sucesso.");
    const QString refused = QStringLiteral("A porta COM não aceitou mais dados.");
    const QString libraryError = QStringLiteral("Erro da porta COM: Input/output error (código 5).");

    QTest::newRow("one write takes all") << WriteScript{} << QString() << true << ok << qint64(300)
                                         << QList<qint64>{300};
    QTest::newRow("a short write is followed by the rest")
        << WriteScript{100} << QString() << true << ok << qint64(300) << QList<qint64>{300, 200};
    // A count of 0 ends the send and is not tried again. The 100 bytes already taken are still
    // reported as sent.
    QTest::newRow("time-out with nothing written after a short write")
        << WriteScript{100, 0} << QString() << false << refused << qint64(100) << QList<qint64>{300, 200};
    // A negative count is treated like 0 and must not be added to the sent total, which stays at
    // 0.
    QTest::newRow("negative count without an OS error")
        << WriteScript{-1} << QString() << false << refused << qint64(0) << QList<qint64>{300};
    // After 100 of 300 bytes, 200 are left, so a count of 201 is impossible. The send fails and
    // the wrong count is left out of the total.
    QTest::newRow("more than offered") << WriteScript{100, 201} << QString() << false
                                       << "A porta COM informou escrita maior que o restante dos dados." << qint64(100)
                                       << QList<qint64>{300, 200};
    QTest::newRow("library error in mid-send") << WriteScript{100, libraryError} << QString() << false << libraryError
                                               << qint64(100) << QList<qint64>{300, 200};
    // The port is already open when its configuration is refused. No write may follow, yet the
    // close is still expected.
    QTest::newRow("configuration refused")
        << WriteScript{} << libraryError << false << libraryError << qint64(0) << QList<qint64>{};
}

void TstGlassSerialService::writeLoop()
{
    QFETCH(WriteScript, writes);
    QFETCH(QString, configureError);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(qint64, sentBytes);
    QFETCH(QList<qint64>, offered);

    // 298 characters and the two delimiters make the 300 bytes that the rows count with.
    const QString text = r01(QString(298, QLatin1Char('x')));
    PortScript script{.ports = {QStringLiteral("COM1"), QStringLiteral("COM3")}, .writes = writes};
    // The script's error is left alone for an empty column, so configuring the port succeeds in
    // those rows.
    if (!configureError.isEmpty()) {
        script.configureError = configureError;
    }
    const auto adapter = std::make_shared<ScriptedPortAdapter>(script);
    const GlassSerialService service(adapter);

    // Listed as COM3, configured in another case with blanks around it.
    const GlassSerialSendResult result = service.enviarR01(configCom(QStringLiteral(" com3 ")), text);

    QCOMPARE(result, (GlassSerialSendResult{success, 300, sentBytes, message}));
    const PortLog &log = adapter->log();
    // The name is trimmed and matched against the list without regard to case, but the port is
    // opened under the configured spelling, com3, not the listed COM3.
    QCOMPARE(log.opened, QStringList{QStringLiteral("com3")});
    QCOMPARE(log.offered, offered);
    // The time-out is the same for each write and does not shrink as the send goes on.
    for (unsigned timeout : log.timeouts) {
        QCOMPARE(timeout, 5000u);
    }
    // The bytes taken must be an unbroken start of the converted text, which shows that a short
    // write resumes at the right offset without repeating or skipping any.
    QCOMPARE(log.accepted, GlassSerialService::r01ToBytes(text).left(sentBytes));
    // Draining belongs to a complete send. After a failure it is skipped, while the close on the
    // next line is expected once either way.
    QCOMPARE(log.drains, success ? 1 : 0);
    QCOMPARE(log.closes, 1);
    if (configureError.isEmpty()) {
        QCOMPARE(log.configured, std::optional(GlassSerialSettings{9600, 8, 0, 1, 0}));
    }
}

void TstGlassSerialService::workerEntryAnswersOnce_data()
{
    QTest::addColumn<PortScript>("script");
    QTest::addColumn<GlassSerialSendResult>("expected");

    QTest::newRow("sent") << PortScript{.ports = {QStringLiteral("COM1")}}
                          << GlassSerialSendResult{true, 6, 6, QStringLiteral("R01 enviado com sucesso.")};
    // The conversion comes before the listing, so the total is already 5 when the listing fails.
    // The adapter's own text becomes the message unchanged.
    QTest::newRow("enumeration fails")
        << PortScript{.listError = QStringLiteral("Erro da porta COM: Permission denied (código 13).")}
        << GlassSerialSendResult{false, 5, 0, QStringLiteral("Erro da porta COM: Permission denied (código 13).")};
}

void TstGlassSerialService::workerEntryAnswersOnce()
{
    QFETCH(PortScript, script);
    QFETCH(GlassSerialSendResult, expected);

    // Collects the replies in a list rather than a single variable, so that a missing reply and a
    // second one both show up as a difference.
    QList<GlassSerialSendResult> replies;
    const GlassSerialService service(std::make_shared<ScriptedPortAdapter>(script));
    // The body is chosen to fit the expected total: "ABCD" gives 6 bytes and "ABC" gives 5.
    const QString text = expected.success ? r01(QStringLiteral("ABCD")) : r01(QStringLiteral("ABC"));
    // The reply must arrive before this call returns. The callback holds a reference to the local
    // list, which is compared right afterwards.
    GlassSerialService::_serialSendWorkerEntry(
        SerialSendRequest{configCom(QStringLiteral("COM1")), text,
                          [&](GlassSerialSendResult result) { replies << result; }},
        service);

    QCOMPARE(replies, QList<GlassSerialSendResult>{expected});
}

void TstGlassSerialService::stopRequestEndsTheSendAndReleasesThePort()
{
    const auto adapter = std::make_shared<ScriptedPortAdapter>(PortScript{.ports = {QStringLiteral("COM1")}});
    const GlassSerialService service(adapter);
    std::stop_source stop;
    // The stop is requested before the send begins, so the result does not depend on timing.
    stop.request_stop();

    const GlassSerialSendResult result =
        service.enviarR01(configCom(QStringLiteral("COM1")), r01(QStringLiteral("AB")), stop.get_token());

    // Four bytes were converted and none sent. A stop is reported as a time-out, and the result
    // carries the cause TempoLimite besides the message.
    QCOMPARE(result,
             (GlassSerialSendResult{false, 4, 0, QStringLiteral("Tempo limite excedido ao enviar pela porta COM."),
                                    CausaFalha::TempoLimite}));
    // The stop is noticed before the first write. The port still has to be flushed and closed once
    // each, so that it is free for the next send.
    QVERIFY(adapter->log().offered.isEmpty());
    QCOMPARE(adapter->log().flushes, 1);
    QCOMPARE(adapter->log().closes, 1);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstGlassSerialService)
#include "tst_glass_serial_service.moc"
