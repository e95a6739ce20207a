/*
 * Checks how a log line made of `Key=value` pairs separated by semicolons is split into fields,
 * and what text is shown when a field is missing. Table slots ending in `_data` supply rows, and
 * Qt Test runs the slot of the same base name once per row. The larger table goes through the
 * `comObservacao` factory and compares both parsed values and display values, while smaller tests
 * call the static parsing helpers directly. A last table covers date formatting, which relies on
 * `main` fixing the time zone before any test runs.
 */
#include "models/evento_historico.h"
#include "models/processo_log.h"

#include <QTest>
#include <ctime>

// `Q_OBJECT` in a .cpp file needs the generated .moc included at the end; without it the slots
// have no meta-object code.
class TstProcessoLog : public QObject {
    Q_OBJECT
private slots:
    void observacao_data()
    {
        // `bruta` is the input and the rest are expectations. Rows must stream their values in
        // this column order and with these types.
        QTest::addColumn<QString>("bruta");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("mesa");
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("observacao");
        QTest::addColumn<bool>("estruturada");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("resultadoExib");
        QTest::addColumn<QString>("portaExib");

        const QString msg = QStringLiteral("R01 enviado. Arquivo=A.R01; Bytes=10; Processo=5.");
        // `Bytes` and `Processo` follow semicolons but don't end the message, so `Observacao`
        // keeps the text up to its final full stop.
        QTest::newRow("completa, ; dentro da mensagem")
            << QStringLiteral("Resultado=SUCESSO;Mesa=1;Porta=COM3;Observacao=") + msg << "SUCESSO"
            << "1"
            << "COM3" << msg << true << msg << "SUCESSO"
            << "COM3";
        QTest::newRow("maiúsculas e acentos nas chaves") << QStringLiteral(u"RESULTADO = ERRO ; observação=x") << "ERRO"
                                                         << ""
                                                         << ""
                                                         << "x" << true << "x"
                                                         << "ERRO"
                                                         << "-";
        // Ç and Ã have to match without regard to case too; ASCII-only case folding would miss
        // this key.
        QTest::newRow("chave toda em maiúsculas com acentos")
            << QStringLiteral(u"Resultado=ERRO;OBSERVAÇÃO=Porta ocupada") << "ERRO"
            << ""
            << ""
            << "Porta ocupada" << true << "Porta ocupada"
            << "ERRO"
            << "-";
        QTest::newRow("só resultado") << QStringLiteral("Resultado=OK") << "OK"
                                      << ""
                                      << ""
                                      << "" << true << "-"
                                      << "OK"
                                      << "-";
        // With no key the text is not structured: `observacao` stays empty, yet the whole text
        // becomes the display message.
        QTest::newRow("texto livre") << QStringLiteral(u"Falha na ligação") << ""
                                     << ""
                                     << ""
                                     << "" << false << QStringLiteral(u"Falha na ligação") << "-"
                                     << "-";
        // One recognised pair makes the text structured, so the leading `Envio` is dropped and the
        // display message is "-" instead of the raw text.
        QTest::newRow("texto antes da primeira chave") << QStringLiteral("Envio; Porta=COM1") << ""
                                                       << ""
                                                       << "COM1"
                                                       << "" << true << "-"
                                                       << "-"
                                                       << "COM1";
        // An empty value still ends at the semicolon and counts as structured; only the display
        // form turns it into "-".
        QTest::newRow("valor vazio") << QStringLiteral("Resultado=;Mesa=2") << ""
                                     << "2"
                                     << ""
                                     << "" << true << "-"
                                     << "-"
                                     << "-";
        QTest::newRow("chave repetida fica com o último valor")
            << QStringLiteral("Resultado=ERRO;Porta=COM1;Resultado=SUCESSO") << "SUCESSO"
            << ""
            << "COM1"
            << "" << true << "-"
            << "SUCESSO"
            << "COM1";
        // `b` has no equals sign and `c` is not a recognised key, so both stay in the value.
        // `;Mesa=` ends it, and the space before that semicolon is trimmed.
        QTest::newRow("; que não inicia par pertence ao valor") << QStringLiteral("Observacao=a;b; c=d ;Mesa=2") << ""
                                                                << "2"
                                                                << ""
                                                                << "a;b; c=d" << true << "a;b; c=d"
                                                                << "-"
                                                                << "-";
        QTest::newRow("ordem livre") << QStringLiteral(
            u"Observacao = Ligação perdida; Porta = Mesa2-CUPS ; Resultado = ERRO")
                                     << "ERRO"
                                     << ""
                                     << "Mesa2-CUPS" << QStringLiteral(u"Ligação perdida") << true
                                     << QStringLiteral(u"Ligação perdida") << "ERRO"
                                     << "Mesa2-CUPS";
        // \u00A0 is white space too: the expressions work on Unicode text, not only ASCII.
        QTest::newRow("espaço não separável") << QStringLiteral(u"Resultado\u00A0=\u00A0OK;\u00A0Porta=COM2") << "OK"
                                              << ""
                                              << "COM2"
                                              << "" << true << "-"
                                              << "OK"
                                              << "COM2";
        // `Porta=` sits mid-sentence, so the parsed port is empty. The display port still finds it
        // and reads up to the semicolon, giving `COM4 indisponível`, and the text counts as
        // structured.
        QTest::newRow("chave fora do início de par")
            << QStringLiteral("Erro de rede Porta=COM4 indisponível; tente de novo") << ""
            << ""
            << ""
            << "" << true << "-"
            << "-" << QStringLiteral("COM4 indisponível");
        // The display message takes everything after `Observacao=` to the end of the text, so
        // `;Mesa=1` appears in it although it was also parsed as the `mesa` field. The display
        // port above stops at the semicolon instead.
        QTest::newRow("mensagem extraída fora do início de par") << QStringLiteral("Nota Observacao=abc;Mesa=1") << ""
                                                                 << "1"
                                                                 << ""
                                                                 << "" << true << "abc;Mesa=1"
                                                                 << "-"
                                                                 << "-";
        // Blank input is trimmed to empty, which gives "-" rather than an empty display message.
        QTest::newRow("vazia") << QStringLiteral("   ") << ""
                               << ""
                               << ""
                               << "" << false << "-"
                               << "-"
                               << "-";
    }

    void observacao()
    {
        // Each fetched name must equal its column name.
        QFETCH(QString, bruta);
        QFETCH(QString, resultado);
        QFETCH(QString, mesa);
        QFETCH(QString, porta);
        QFETCH(QString, observacao);
        QFETCH(bool, estruturada);
        QFETCH(QString, mensagem);
        QFETCH(QString, resultadoExib);
        QFETCH(QString, portaExib);

        const ProcessoLog log = ProcessoLog::comObservacao(5, QStringLiteral("ENVIO_R01"), bruta, std::nullopt);
        // Only the outer white space goes; inner spacing and separators must survive. A failed
        // comparison leaves the slot, so later ones are skipped for that row.
        QCOMPARE(log.observacaoBruta(), bruta.trimmed());
        QCOMPARE(log.resultado(), resultado);
        QCOMPARE(log.mesa(), mesa);
        QCOMPARE(log.porta(), porta);
        QCOMPARE(log.observacao(), observacao);
        QCOMPARE(log.observacaoEstruturada(), estruturada);
        QCOMPARE(log.mensagemExibicao(), mensagem);
        QCOMPARE(log.resultadoExibicao(), resultadoExib);
        QCOMPARE(log.portaExibicao(), portaExib);
    }

    void mapaSoTemChavesCanonicas()
    {
        const auto mapa = ProcessoLog::_parseObservacaoLog(QStringLiteral(u"Envio; mesa=1;PORTA=x;Observação=y"));
        // The expected keys are in alphabetical order, not input order, and the text before the
        // first pair adds no entry.
        QCOMPARE(mapa.keys(), (QStringList{"Mesa", "Observacao", "Porta"}));
        QVERIFY(ProcessoLog::_parseObservacaoLog(QStringLiteral("  ")).isEmpty());
        // A key name without an equals sign is not a pair.
        QVERIFY(ProcessoLog::_parseObservacaoLog(QStringLiteral("Resultado OK")).isEmpty());
    }

    void normalizarChave_data()
    {
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("maiúsculas") << "RESULTADO"
                                    << "Resultado";
        QTest::newRow("espaços") << " mesa "
                                 << "Mesa";
        QTest::newRow("acentos") << QStringLiteral(u"OBSERVAÇÃO") << "Observacao";
        QTest::newRow("acentos minúsculas") << QStringLiteral(u"observação") << "Observacao";
        // An unknown key comes back unchanged, so normalising does not filter keys.
        QTest::newRow("outra chave") << "Bytes"
                                     << "Bytes";
    }

    void normalizarChave()
    {
        QFETCH(QString, chave);
        QFETCH(QString, esperado);
        QCOMPARE(ProcessoLog::_normalizarChaveLog(chave), esperado);
    }

    void extrairMensagem()
    {
        // The key is found after other text, and the spaces around the value are removed.
        QCOMPARE(ProcessoLog::_extrairMensagemDaObservacao(QStringLiteral(u"x; OBSERVAÇÃO =  fim ")),
                 QStringLiteral("fim"));
        // An empty value and an absent key give equal results, since `QString` comparison treats
        // null and empty strings as equal.
        QCOMPARE(ProcessoLog::_extrairMensagemDaObservacao(QStringLiteral("Observacao=")), QString());
        QCOMPARE(ProcessoLog::_extrairMensagemDaObservacao(QStringLiteral("sem chave")), QString());
    }

    void dataTimeFormatada_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("dataTime");
        QTest::addColumn<QString>("esperado");
        // The optional type is spelled out because the streamed value must have the column's exact
        // type, which a bare `std::nullopt` lacks.
        QTest::newRow("ausente") << std::optional<QDateTime>() << "-";
        // Seconds are dropped and day, month and hour are zero-padded: 9:03:05 becomes 09:03.
        QTest::newRow("local") << std::optional(QDateTime(QDate(2024, 5, 7), QTime(9, 3, 5))) << "07/05/2024 09:03";
        // Converting to the zone set in `main`, three hours behind UTC, would show 20:30, so 23:30
        // proves the value keeps its own time specification.
        QTest::newRow("utc mostrada em utc")
            << std::optional(QDateTime(QDate(2024, 1, 2), QTime(23, 30), Qt::UTC)) << "02/01/2024 23:30";
    }

    void dataTimeFormatada()
    {
        QFETCH(std::optional<QDateTime>, dataTime);
        QFETCH(QString, esperado);
        QCOMPARE(ProcessoLog({.dataTime = dataTime}).dataTimeFormatada(), esperado);
    }
};

int main(int argc, char **argv)
{
    // Set before any date is built, so results don't depend on the machine's zone. On a UTC
    // machine an unwanted conversion to local time would go unnoticed.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    QCoreApplication app(argc, argv);
    TstProcessoLog t;
    // The result is nonzero when tests fail, which becomes the exit status for the test runner.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_processo_log.moc"
