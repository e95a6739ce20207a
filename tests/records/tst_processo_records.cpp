/*
 * Checks the value types that hold process records: how R01 text is judged by counting its
 * delimiters, how copyWith merges the given fields into a copy, and how a creation time and the
 * piece totals become text. Each slot ending in _data builds a table whose rows Qt Test passes to
 * the slot of the same name, which reads them with QFETCH. The local-time expectations depend on
 * the process time zone, so main sets it before the tests run.
 */
#include "models/processo_corte.h"
#include "models/processo_detalhe.h"
#include "models/r01_resultado.h"

#include <QTest>
#include <ctime>

class TstProcessoRecords : public QObject {
    Q_OBJECT
private slots:
    void r01Valido_data()
    {
        QTest::addColumn<std::optional<QString>>("conteudo");
        QTest::addColumn<qint64>("stx");
        QTest::addColumn<qint64>("etx");
        QTest::addColumn<bool>("valido");

        using O = std::optional<QString>;
        QTest::newRow("ausente") << O() << qint64(0) << qint64(0) << false;
        QTest::newRow("vazio") << O(QString()) << qint64(0) << qint64(0) << false;
        // The literal is split after \x02 because a hex escape swallows every hex digit that
        // follows: written together, \x02A would be the single character 0x2A.
        QTest::newRow("stx letra etx") << O(QStringLiteral("\x02"
                                                           "A\x03"))
                                       << qint64(1) << qint64(1) << true;
        // Two opening characters against one closing character: 2 and 1 differ, so the text is not
        // valid.
        QTest::newRow("dois stx um etx") << O(QStringLiteral("\x02"
                                                             "A\x03\x02"
                                                             "B"))
                                         << qint64(2) << qint64(1) << false;
        // The counts decide, not the order: 1 equals 1, so the text is valid although the closing
        // character comes first.
        QTest::newRow("etx antes de stx") << O(QStringLiteral("\x03"
                                                              "A\x02"))
                                          << qint64(1) << qint64(1) << true;
        // Equal counts are not enough: 0 and 0 match, yet text without delimiters is not valid.
        QTest::newRow("sem delimitadores") << O(QStringLiteral("ABC")) << qint64(0) << qint64(0) << false;
        QTest::newRow("com acentos e CRLF") << O(QStringLiteral(u"\x02"
                                                                "CAÇÃO\r\n\x03\x02"
                                                                "X\x03"))
                                            << qint64(2) << qint64(2) << true;
    }

    void r01Valido()
    {
        QFETCH(std::optional<QString>, conteudo);
        QFETCH(qint64, stx);
        QFETCH(qint64, etx);
        QFETCH(bool, valido);

        const ProcessoDetalhe d({.r01Conteudo = conteudo});
        QCOMPARE(d.quantidadeStx(), stx);
        QCOMPARE(d.quantidadeEtx(), etx);
        QCOMPARE(d.r01Valido(), valido);
    }

    void countControlCharCountsCodeUnits()
    {
        // Three of the four characters have code 2 and the x is skipped; a null string simply
        // counts 0.
        QCOMPARE(countControlChar(QStringLiteral("\x02\x02x\x02"), 2), qint64(3));
        QCOMPARE(countControlChar(QString(), 3), qint64(0));
    }

    void detalheCopyWithNeverClears()
    {
        const ProcessoDetalhe original({
            .processoId = 7,
            .maxChapas = 3,
            .r01Conteudo = QStringLiteral("\x02"
                                          "A\x03"),
            .r01Nome = QStringLiteral("P7.R01"),
            .r01ChapaNo = 2,
        });
        const QList<ProcessoChapaSvg> svgs{ProcessoChapaSvg({.chapaNo = 1, .svg = QStringLiteral("<svg/>")})};

        // Just the SVG list is given here, so every other field must come over from the original,
        // which itself stays unchanged.
        const ProcessoDetalhe soSvgs = original.copyWith({.chapaSvgs = svgs});
        QCOMPARE(soSvgs.chapaSvgs(), svgs);
        QCOMPARE(soSvgs.r01Conteudo(), original.r01Conteudo());
        QCOMPARE(soSvgs.r01Nome(), std::optional<QString>(QStringLiteral("P7.R01")));
        QCOMPARE(soSvgs.r01ChapaNo(), std::optional<qint64>(2));
        QCOMPARE(soSvgs.processoId(), qint64(7));
        QCOMPARE(soSvgs.maxChapas(), qint64(3));
        QVERIFY(original.chapaSvgs().isEmpty());

        // An empty name is a value, not "absent": it fills the field.
        const ProcessoDetalhe nomeVazio = ProcessoDetalhe().copyWith({.r01Nome = QString()});
        QVERIFY(nomeVazio.r01Nome().has_value());
        QVERIFY(nomeVazio.r01Nome()->isEmpty());

        const ProcessoDetalhe nada = original.copyWith({});
        QCOMPARE(nada, original);
    }

    void corteCopyWithKeepsOtherFlag()
    {
        const ProcessoCorte row({.processoId = 5, .cliente = QStringLiteral("Vidros Lda"), .temR01 = true});
        // The source row leaves temSvg at its default of false, so what matters here is that
        // temR01 and cliente survive the copy.
        const ProcessoCorte semSvg = row.copyWith({.temSvg = false});
        QVERIFY(semSvg.temR01());
        QVERIFY(!semSvg.temSvg());
        QCOMPARE(semSvg.cliente(), QStringLiteral("Vidros Lda"));

        const ProcessoCorte ambos = ProcessoCorte().copyWith({.temR01 = true, .temSvg = true});
        QVERIFY(ambos.temR01() && ambos.temSvg());
        // Here temSvg starts as true, so a copy that reset the flag it was not given to its
        // default would be noticed.
        QCOMPARE(ambos.copyWith({.temR01 = false}).temSvg(), true);
    }

    void dataFormatada_data()
    {
        QTest::addColumn<QDateTime>("criadoEm");
        QTest::addColumn<QString>("esperado");

        // A QDateTime built without a zone is local time and is printed with the same clock
        // reading, with single digits padded to two.
        QTest::newRow("local") << QDateTime(QDate(2024, 5, 7), QTime(9, 3, 5)) << QStringLiteral("2024-05-07 09:03:05");
        // A zone given by the service is shown in UTC, not moved to local time.
        QTest::newRow("utc") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)
                             << QStringLiteral("2024-12-31 23:59:59");
        // The year is not padded to four digits, while month and day are: 987 stays 987.
        QTest::newRow("ano curto") << QDateTime(QDate(987, 1, 2), QTime(0, 0), Qt::UTC)
                                   << QStringLiteral("987-01-02 00:00:00");
        // The fallback of a row without a creation time: Lisbon was one hour ahead of UTC in 1970.
        QTest::newRow("epoch local") << QDateTime::fromSecsSinceEpoch(0) << QStringLiteral("1970-01-01 01:00:00");
    }

    void dataFormatada()
    {
        QFETCH(QDateTime, criadoEm);
        QFETCH(QString, esperado);
        QCOMPARE(ProcessoCorte({.criadoEm = criadoEm}).dataFormatada(), esperado);
    }

    void defaults()
    {
        const ProcessoCorte row;
        QCOMPARE(row.dataFormatada(), QStringLiteral("1970-01-01 01:00:00"));
        QCOMPARE(row.pecasResumo(), QStringLiteral("0/0"));
        // Placed pieces come first and selected pieces second, the reverse of the initializer: 15
        // selected and 12 placed give 12/15.
        QCOMPARE(ProcessoCorte({.pecasSelecionadas = 15, .pecasColocadas = 12}).pecasResumo(), QStringLiteral("12/15"));
        QVERIFY(!row.temR01() && !row.temSvg());

        const ProcessoPeca peca;
        QVERIFY(!peca.posNo() && !peca.chapaNo() && !peca.motivoNaoColocada());
        QVERIFY(!R01Resultado().chapaNo());
    }
};

int main(int argc, char **argv)
{
    // Local-time rendering must be checked in a zone that is not UTC.
    qputenv("TZ", "Europe/Lisbon");
    // Makes the C library read the TZ value just set. Both steps must come before any local date
    // is formatted, or the 01:00:00 expected for the epoch would depend on the machine's own zone.
    tzset();
    QCoreApplication app(argc, argv);
    TstProcessoRecords t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_processo_records.moc"
