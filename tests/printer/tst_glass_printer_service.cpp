/*
 * Checks how GlassPrinterService turns an R01 text into raw bytes and what it answers for each
 * outcome of a send. ScriptedPrinter takes the place of the spooler: a test sets its list and
 * write outcome, hands it to the service and then reads back what reached writeRaw. The send trims
 * the configured name, looks it up in the list and only then writes, so the recorded write shows
 * how far it came. Write errors come back inside the result, while a failing list throws.
 */
#include "services/tables/glass_printer_service.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Spooler stand-in with a fixed list and a scripted outcome of the write.
class ScriptedPrinter final : public PrinterAdapter {
public:
    // PrinterError carries a count of bytes sent; OtherError is a plain std::runtime_error without
    // one, so its result reports 0.
    enum class Write { Ok, PrinterError, OtherError };

    QStringList printers{QStringLiteral("Mesa2")};
    bool listFails = false;
    Write write = Write::Ok;
    qint64 errorSentBytes = 0;
    // Mutable because writeRaw is const; the test keeps its own shared_ptr and reads these after
    // the send.
    mutable QByteArray written;
    mutable QString writtenTo;

    QStringList availablePrinters(std::stop_token) const override
    {
        if (listFails) {
            throw PrinterException(QStringLiteral("Não foi possível listar impressoras do sistema. Código 5."));
        }
        return printers;
    }

    qint64 writeRaw(const QByteArray &bytes, const QString &printerName, std::stop_token) const override
    {
        // Recorded before the outcome is chosen, so a write that throws still counts as one that
        // was reached.
        written = bytes;
        writtenTo = printerName;
        switch (write) {
        case Write::PrinterError:
            throw PrinterException(QStringLiteral("Escrita RAW parcial na impressora."), errorSentBytes);
        case Write::OtherError:
            throw std::runtime_error("sem memória");
        case Write::Ok:
            break;
        }
        return bytes.size();
    }
};

AppConfig configCom(const QString &impressora)
{
    AppConfig::Values values;
    values.impressoraMesa2 = impressora;
    return AppConfig(values);
}

// The literal is split because a hex escape takes in every hex digit that follows, so ABC would
// become part of it. The text has 7 characters: STX, A, B, C, CR, LF and ETX.
const QString kR01 = QStringLiteral("\x02"
                                    "ABC\r\n"
                                    "\x03");

} // namespace

class TstGlassPrinterService final : public QObject {
    Q_OBJECT

private slots:
    void rawBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The size is given because the array holds a zero byte: without it QByteArray would stop
        // there, after 4 of the 6 bytes.
        QTest::newRow("control characters travel unchanged") << QStringLiteral("\x02"
                                                                               "A\r\n\x00"
                                                                               "\x03")
                                                             << QByteArray("\x02"
                                                                           "A\r\n\x00"
                                                                           "\x03",
                                                                           6);
        QTest::newRow("latin-1 keeps its byte") << QStringLiteral("ç") << QByteArray("\xE7");
        // U+20AC loses its high byte 0x20 and leaves 0xAC, not the 0x80 of Windows-1252.
        QTest::newRow("euro sign becomes its low byte") << QStringLiteral("€") << QByteArray("\xAC");
        // U+1F600 is stored as D83D DE00, and the low byte of each half gives 3D 00.
        QTest::newRow("a surrogate pair is two bytes") << QStringLiteral("😀") << QByteArray("\x3D\x00", 2);
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void rawBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(GlassPrinterService::_r01RawBytes(text), bytes);
    }

    void send_data()
    {
        QTest::addColumn<QString>("impressora");
        QTest::addColumn<int>("write");
        QTest::addColumn<qint64>("errorSentBytes");
        QTest::addColumn<bool>("success");
        QTest::addColumn<qint64>("sentBytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("written");

        const int ok = int(ScriptedPrinter::Write::Ok);
        QTest::newRow("success, name trimmed")
            << QStringLiteral("  Mesa2\t") << ok << qint64(0) << true << qint64(kR01.size())
            << QStringLiteral("R01 enviado para a impressora.") << true;
        QTest::newRow("blank printer") << QStringLiteral(" \t ") << ok << qint64(0) << false << qint64(0)
                                       << QStringLiteral("Impressora da Mesa 2 não configurada.") << false;
        QTest::newRow("name differing in case") << QStringLiteral("mesa2") << ok << qint64(0) << false << qint64(0)
                                                << QStringLiteral("Impressora não encontrada no sistema.") << false;
        // 3 of the 7 bytes went out before the error: the result is a failure but keeps that
        // count.
        QTest::newRow("partial write keeps its count")
            << QStringLiteral("Mesa2") << int(ScriptedPrinter::Write::PrinterError) << qint64(3) << false << qint64(3)
            << QStringLiteral("Escrita RAW parcial na impressora.") << true;
        QTest::newRow("any other error") << QStringLiteral("Mesa2") << int(ScriptedPrinter::Write::OtherError)
                                         << qint64(0) << false << qint64(0)
                                         << QStringLiteral("Falha ao enviar RAW para a impressora: sem memória")
                                         << true;
    }
    void send()
    {
        QFETCH(QString, impressora);
        QFETCH(int, write);
        QFETCH(qint64, errorSentBytes);
        QFETCH(bool, success);
        QFETCH(qint64, sentBytes);
        QFETCH(QString, message);
        QFETCH(bool, written);

        auto printer = std::make_shared<ScriptedPrinter>();
        printer->write = ScriptedPrinter::Write(write);
        printer->errorSentBytes = errorSentBytes;
        const GlassPrinterService service(printer);

        const GlassPrinterSendResult result = service.enviarR01PorImpressora(configCom(impressora), kR01);
        QCOMPARE(result.success, success);
        // The total is the size of the R01, 7, even when nothing was sent.
        QCOMPARE(result.totalBytes, qint64(kR01.size()));
        QCOMPARE(result.sentBytes, sentBytes);
        QCOMPARE(result.message, message);
        // writtenTo stays empty until writeRaw runs, so it tells whether the service got as far as
        // the write.
        QCOMPARE(!printer->writtenTo.isEmpty(), written);
        if (written) {
            QCOMPARE(printer->writtenTo, QStringLiteral("Mesa2"));
            QCOMPARE(printer->written, GlassPrinterService::_r01RawBytes(kR01));
        }
    }

    // An empty list is no error of its own: the lookup fails as it does for an unknown name.
    void emptyListIsNotFound()
    {
        auto printer = std::make_shared<ScriptedPrinter>();
        printer->printers.clear();
        const GlassPrinterSendResult result =
            GlassPrinterService(printer).enviarR01PorImpressora(configCom(QStringLiteral("Mesa2")), kR01);
        QCOMPARE(result.message, QStringLiteral("Impressora não encontrada no sistema."));
    }

    // The send catches what writeRaw throws but not what the list throws, so a direct caller has
    // to handle PrinterException.
    void listFailureEscapesTheSend()
    {
        auto printer = std::make_shared<ScriptedPrinter>();
        printer->listFails = true;
        QVERIFY_THROWS_EXCEPTION(PrinterException, GlassPrinterService(printer).enviarR01PorImpressora(
                                                       configCom(QStringLiteral("Mesa2")), kR01));
    }

    void stopBeforeWritingSendsNothing()
    {
        auto printer = std::make_shared<ScriptedPrinter>();
        std::stop_source stop;
        // Requested before the call, so the service has to notice it ahead of the write. The
        // printer name is valid, which leaves the stop as the cause of the failure.
        stop.request_stop();
        const GlassPrinterSendResult result = GlassPrinterService(printer).enviarR01PorImpressora(
            configCom(QStringLiteral("Mesa2")), kR01, stop.get_token());
        QVERIFY(!result.success);
        QVERIFY(printer->writtenTo.isEmpty());
    }

    // The byte count is read through sentBytes() and is not added to the text of what().
    void exceptionTextIsTheMessageAlone()
    {
        const PrinterException e(QStringLiteral("Falha ao escrever RAW na impressora. Código 6."), 12);
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Falha ao escrever RAW na impressora. Código 6."));
        QCOMPARE(e.sentBytes(), qint64(12));
    }
};

QTEST_GUILESS_MAIN(TstGlassPrinterService)
#include "tst_glass_printer_service.moc"
