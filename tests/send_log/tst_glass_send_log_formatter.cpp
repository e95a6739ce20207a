// What is registered in a process's send log after a send to table 1 or table 2.
#include "services/tables/glass_send_log_formatter.h"

#include <QtTest>

// Qt Test finds this overload through the argument type and uses it to show the three fields when
// a comparison fails. The arg call with three values fills the places in one pass, so a percent
// sign followed by a digit inside a value is not replaced again. The caller frees the returned
// array.
inline char *toString(const GlassSendLogEntry &entry)
{
    return QTest::toString(QStringLiteral("{%1 | %2 | %3}").arg(entry.resultado(), entry.porta(), entry.observacao()));
}

// Covers two message policies that must stay apart. For a serial send the error text is trimmed,
// loses one final full stop, falls back to a default when nothing is left, and then gets a full
// stop again. For a printer send the error text is copied unchanged.
class TstGlassSendLogFormatter final : public QObject {
    Q_OBJECT

private slots:
    void serialEntries_data();
    void serialEntries();
    void printerEntries_data();
    void printerEntries();
    void withoutTrailingDot_data();
    void withoutTrailingDot();
};

// The process number is fixed at 57 in the test body and appears in the text of successful sends;
// the failure texts leave it out.
void TstGlassSendLogFormatter::serialEntries_data()
{
    QTest::addColumn<QString>("r01Nome");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<bool>("success");
    QTest::addColumn<qint64>("sentBytes");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("resultado");
    QTest::addColumn<QString>("observacao");

    QTest::newRow("success") << "P100.R01"
                             << "COM3" << true << qint64(1234) << qint64(1234) << "R01 enviado com sucesso."
                             << "SUCESSO"
                             << "R01 enviado. Arquivo=P100.R01; Bytes=1234; Processo=57.";
    // The message loses its own full stop before the sentence adds one, so the result ends in one
    // and not two. The byte figures read sent/total: 100/300.
    QTest::newRow("failure keeps one final full stop")
        << "P100.R01"
        << "COM3" << false << qint64(100) << qint64(300) << "A porta COM não aceitou mais dados."
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=100/300; Erro=A porta COM não aceitou mais dados.";
    // Blanks and the line break around the message go first: "  Porta fechada \n" becomes "Porta
    // fechada", and then the full stop is added.
    QTest::newRow("failure without a full stop gets one")
        << "P100.R01"
        << "COM3" << false << qint64(0) << qint64(1234) << "  Porta fechada \n"
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=0/1234; Erro=Porta fechada.";
    // "Falhou.." becomes "Falhou." when one full stop is dropped, and the one added at the end
    // makes it "Falhou.." again.
    QTest::newRow("only one of two full stops is dropped")
        << "P100.R01"
        << "COM3" << false << qint64(0) << qint64(5) << "Falhou.."
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=0/5; Erro=Falhou..";
    QTest::newRow("empty message")
        << "P100.R01"
        << "COM3" << false << qint64(0) << qint64(5) << ""
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=0/5; Erro=Erro desconhecido no envio pela COM.";
    // Trimming leaves nothing of this message, so it gets the same default text as an empty one.
    QTest::newRow("blank message")
        << "P100.R01"
        << "COM3" << false << qint64(0) << qint64(5) << " \t "
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=0/5; Erro=Erro desconhecido no envio pela COM.";
    // The message is not empty at first, but nothing remains once its full stop is dropped. The
    // default text must therefore be chosen after that step, or the entry would end in "Erro=.".
    QTest::newRow("a single full stop")
        << "P100.R01"
        << "COM3" << false << qint64(0) << qint64(5) << "."
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=0/5; Erro=Erro desconhecido no envio pela COM.";
    QTest::newRow("time-out counted in characters")
        << "P100.R01"
        << "COM3" << false << qint64(0) << qint64(1234) << "Tempo limite excedido ao enviar pela porta COM."
        << "ERRO"
        << "Falha no envio do R01. Arquivo=P100.R01; BytesEnviados=0/1234; Erro=Tempo limite excedido ao enviar pela "
           "porta COM.";
    // The name and the port are taken as they come: the placeholder text lands in Arquivo and the
    // empty port stays empty.
    QTest::newRow("no R01 name, blank port") << "R01 não disponível"
                                             << "" << true << qint64(10) << qint64(10) << "R01 enviado com sucesso."
                                             << "SUCESSO"
                                             << "R01 enviado. Arquivo=R01 não disponível; Bytes=10; Processo=57.";
}

void TstGlassSendLogFormatter::serialEntries()
{
    QFETCH(QString, r01Nome);
    QFETCH(QString, porta);
    QFETCH(bool, success);
    QFETCH(qint64, sentBytes);
    QFETCH(qint64, totalBytes);
    QFETCH(QString, message);
    QFETCH(QString, resultado);
    QFETCH(QString, observacao);

    // The result is filled by position, with the total before the sent count, the reverse of the
    // table's columns. Both are qint64, so swapping them would still compile and would turn
    // 100/300 into 300/100.
    const QList<GlassSendLogEntry> entries =
        buildGlassSendLogEntries(r01Nome, porta, 57, GlassSerialSendResult{success, totalBytes, sentBytes, message});
    // Comparing whole lists also checks that one send gives exactly one entry.
    QCOMPARE(entries, QList<GlassSendLogEntry>{GlassSendLogEntry({resultado, porta, observacao})});
}

// There is no port column: the printer name takes that place in the entry and is also repeated in
// the text.
void TstGlassSendLogFormatter::printerEntries_data()
{
    QTest::addColumn<QString>("impressora");
    QTest::addColumn<bool>("success");
    QTest::addColumn<qint64>("sentBytes");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("resultado");
    QTest::addColumn<QString>("observacao");

    QTest::newRow("success")
        << "Mesa2-RAW" << true << qint64(1234) << qint64(1234) << "ok"
        << "SUCESSO"
        << "R01 enviado por impressora. Arquivo=P100.R01; Bytes=1234; Processo=57; Impressora=Mesa2-RAW.";
    // The final full stop here belongs to the message itself; the printer sentence adds none after
    // Erro.
    QTest::newRow("not configured") << "não configurada" << false << qint64(0) << qint64(1234)
                                    << "Impressora da Mesa 2 não configurada."
                                    << "ERRO"
                                    << "Falha no envio do R01 por impressora. Arquivo=P100.R01; BytesEnviados=0/1234; "
                                       "Impressora=não configurada; Erro=Impressora da Mesa 2 não configurada.";
    // Both blanks and both full stops survive, where the serial text would have trimmed them.
    QTest::newRow("message copied as it came") << "Mesa2-RAW" << false << qint64(0) << qint64(9) << " Falhou.. "
                                               << "ERRO"
                                               << "Falha no envio do R01 por impressora. Arquivo=P100.R01; "
                                                  "BytesEnviados=0/9; Impressora=Mesa2-RAW; Erro= Falhou.. ";
    // An empty message leaves Erro= with nothing after it; the serial default text is not used
    // here.
    QTest::newRow("empty message") << "Mesa2-RAW" << false << qint64(0) << qint64(9) << ""
                                   << "ERRO"
                                   << "Falha no envio do R01 por impressora. Arquivo=P100.R01; BytesEnviados=0/9; "
                                      "Impressora=Mesa2-RAW; Erro=";
}

void TstGlassSendLogFormatter::printerEntries()
{
    QFETCH(QString, impressora);
    QFETCH(bool, success);
    QFETCH(qint64, sentBytes);
    QFETCH(qint64, totalBytes);
    QFETCH(QString, message);
    QFETCH(QString, resultado);
    QFETCH(QString, observacao);

    // The file name and process number are constants, so the rows vary just the printer and the
    // result.
    const QList<GlassSendLogEntry> entries = buildGlassPrinterSendLogEntries(
        QStringLiteral("P100.R01"), impressora, 57,
        GlassPrinterSendResult{
            .success = success, .totalBytes = totalBytes, .sentBytes = sentBytes, .message = message});
    // The printer name is expected in the second field, where a serial entry has its port.
    QCOMPARE(entries, QList<GlassSendLogEntry>{GlassSendLogEntry({resultado, impressora, observacao})});
}

void TstGlassSendLogFormatter::withoutTrailingDot_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one") << "Falhou."
                         << "Falhou";
    // At most one full stop is removed, which the serial row with two of them relies on.
    QTest::newRow("two") << "Falhou.."
                         << "Falhou.";
    QTest::newRow("none") << "Falhou"
                          << "Falhou";
    // The full stop must be the very last character to be removed. Blanks are not skipped, so a
    // caller that wants them ignored has to trim first.
    QTest::newRow("dot then blank") << "Falhou. "
                                    << "Falhou. ";
}

void TstGlassSendLogFormatter::withoutTrailingDot()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GlassSendLogFormatter::_withoutTrailingDot(text), expected);
}

QTEST_GUILESS_MAIN(TstGlassSendLogFormatter)
#include "tst_glass_send_log_formatter.moc"
