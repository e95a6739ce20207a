// Reply readers and job documents of the Glass.Get queries and the Glass.Set registration.
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"
#include "services/jobservice/soap_reply_parse_p.h"
#include "services/jobservice/soap_xml_p.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// Gives a recorded reply as decoded text, the form most parsers here take. A missing file ends the
// run, so no test goes on with an empty reply.
QString reply(const QString &name)
{
    QFile f(QStringLiteral(ZERNA_TEST_DATA "/jobs/replies/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("fixture %s missing", qPrintable(name));
    }
    return QString::fromUtf8(f.readAll());
}

// A row with one child element, its text escaped as the service would.
struct Row {
    // The document owns the tree and the node is only a handle into it, so the node can be used
    // just as long as its Row lives. A temporary Row lasts to the end of the full expression,
    // enough for one reader call.
    pugi::xml_document doc;
    pugi::xml_node node;
    // With present false the row has no child at all and the text is ignored, which lets tests
    // tell a missing element from an empty one.
    explicit Row(const QString &text, bool present = true)
    {
        node = doc.append_child("Empresa");
        if (present) {
            // The text goes straight into the tree without being parsed, so blanks at its ends
            // reach the reader unchanged.
            node.append_child("V").append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
        }
    }
};

// Fields of a date as it will be shown, with its time spec.
QString campos(const std::optional<QDateTime> &d)
{
    // A missing date gets a word of its own, so that rows expecting none can use the same text
    // column.
    if (!d) {
        return QStringLiteral("nada");
    }
    // Whatever is not UTC is called local, a fixed offset included. Tests that care which of these
    // it is must compare timeSpec() themselves.
    return d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
           + (d->timeSpec() == Qt::UTC ? QStringLiteral(" UTC") : QStringLiteral(" local"));
}

// The expected content for each R01 fixture. It starts with STX and ends with ETX, which are not
// white space, so trimming the ends leaves them, and the last CR LF is kept because ETX follows
// it.
const QString R01 = QStringLiteral("\x02R01;2.1\r\nCHAPA;2\r\n\x03");

// Between them the three values contain all five characters that XML escapes, so each job built
// from this client also tests escaping. No server is set, as these tests only build and read
// documents.
SoapMobClient cliente()
{
    return SoapMobClient(AppConfig({
        .sessao = QStringLiteral("tok\"en'<1>"),
        .empresa = QStringLiteral("A&B <Vidros>"),
        .utilizador = QStringLiteral("o'neil&co@brakon.pt"),
    }));
}

// Replaces the ComId by {uuid} after checking it is a canonical version-4 UUID.
QString semComId(const QString &job)
{
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. Upper case is refused, and the anchor demands that the job begin with this element.
    static const QRegularExpression comId(
        QStringLiteral("^<xml ComId=\"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\">"));
    const QRegularExpressionMatch m = comId.match(job);
    // The marker put in front makes the caller's comparison fail and print the whole job.
    if (!m.hasMatch()) {
        return QStringLiteral("<sem ComId válido> ") + job;
    }
    // Only the captured range is replaced, 36 characters from position 12, so an equal text
    // elsewhere in the job would stay.
    return QString(job).replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("{uuid}"));
}

// A Mob reply around the given Message content, as the service frames it.
QByteArray mobReply(const QByteArray &message)
{
    // The content is joined in as raw bytes without escaping or checking. Callers rely on this to
    // build broken replies, or to close Message early and open another.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n <soap:Body>\n"
           "  <MobResponse xmlns=\"http://brakon.pt/zerna/\"><MobResult><Message>"
           + message + "</Message></MobResult></MobResponse>\n </soap:Body>\n</soap:Envelope>\n";
}

QByteArray fixtureBytes(const QString &name) { return reply(name).toUtf8(); }

} // namespace

// Calls the readers and the document builders directly, without a service or a connection. Reader
// tests take hand-made rows or recorded replies; the job tests compare whole documents, blank
// lines included.
class TstQueryReaders : public QObject {
    Q_OBJECT
private slots:
    // --- value readers ---

    void intReader_data()
    {
        // The second column separates an element that is missing from one that is empty. Both must
        // read as no value.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("presente");
        QTest::addColumn<std::optional<qint64>>("esperado");
        using O = std::optional<qint64>;
        QTest::newRow("inteiro") << "42" << true << O(42);
        QTest::newRow("negativo") << "-7" << true << O(-7);
        QTest::newRow("sinal mais") << "+7" << true << O(7);
        QTest::newRow("espaços à volta") << "  12 " << true << O(12);
        // A fraction is refused as a whole, not cut to 12, so a caller can tell an unreadable
        // number from a real one.
        QTest::newRow("fração") << "12.5" << true << O();
        QTest::newRow("vírgula decimal") << "1200,0" << true << O();
        // Could be meant as 1234 or as a fraction, so it gives no value instead of a guess.
        QTest::newRow("separador de milhares") << "1.234" << true << O();
        QTest::newRow("espaço de milhares") << "1 234" << true << O();
        QTest::newRow("hexadecimal") << "0x10" << true << O();
        // Twenty digits exceed the largest qint64, 9223372036854775807. The reader must report
        // nothing, not the nearest limit.
        QTest::newRow("fora do alcance") << "99999999999999999999" << true << O();
        QTest::newRow("vazio") << "" << true << O();
        QTest::newRow("ausente") << "" << false << O();
    }

    // The expected side is an optional as well, so a wrong 0 and a missing value do not compare
    // equal.
    void intReader()
    {
        QFETCH(QString, texto);
        QFETCH(bool, presente);
        QFETCH(std::optional<qint64>, esperado);
        const Row row(texto, presente);
        QCOMPARE(soap_xml::_int(row.node, "V"), esperado);
    }

    // A comma and a point both serve as the decimal sign, whatever the locale of the machine.
    void doubleReader_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<double>>("esperado");
        using O = std::optional<double>;
        QTest::newRow("vírgula decimal") << "12,5" << O(12.5);
        QTest::newRow("ponto decimal") << "12.5" << O(12.5);
        QTest::newRow("negativo") << "-0,25" << O(-0.25);
        // The comma is also accepted before an exponent: 1.5 times 1000 gives 1500.
        QTest::newRow("expoente") << "1,5e3" << O(1500.0);
        QTest::newRow("inteiro") << "7" << O(7.0);
        // With both signs present the text is refused, so no thousands separator is ever dropped
        // silently.
        QTest::newRow("milhares e vírgula") << "1.234,5" << O();
        QTest::newRow("texto") << "abc" << O();
        QTest::newRow("vazio") << "" << O();
        // Qt's own number parsing accepts this word and the next one, so the reader has to turn
        // them away itself. Let through, they would spread into later sums.
        QTest::newRow("infinito") << "inf" << O();
        QTest::newRow("nan") << "nan" << O();
    }

    void doubleReader()
    {
        QFETCH(QString, texto);
        QFETCH(std::optional<double>, esperado);
        const Row row(texto);
        QCOMPARE(soap_xml::_double(row.node, "V"), esperado);
    }

    // Four words mean true, in whatever case and with blanks around them: 1, true, sim and yes.
    // Anything else is false, including the single letters and the longer Portuguese word below.
    void boolReader_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esperado");
        for (const char *t : {"1", "true", "TRUE", "Sim", "SIM", "yes", "Yes", " true "}) {
            QTest::newRow(t) << QString::fromUtf8(t) << true;
        }
        for (const char *t : {"S", "Y", "0", "false", "nao", "não", "verdadeiro", ""}) {
            // The empty text needs a row name of its own, so its first character is tested before
            // the text is used as the name.
            QTest::newRow(*t ? t : "vazio") << QString::fromUtf8(t) << false;
        }
    }

    void boolReader()
    {
        QFETCH(QString, texto);
        QFETCH(bool, esperado);
        const Row row(texto);
        QCOMPARE(soap_xml::_bool(row.node, "V"), esperado);
        // The element is missing here, so even the words for true must give false.
        QCOMPARE(soap_xml::_bool(Row(texto, false).node, "V"), false);
    }

    // Expected values are the texts made by campos(). A value with a zone comes out in UTC, one
    // without stays at the wall time written.
    void dateReader_data()
    {
        // The test runs in America/Sao_Paulo (UTC-3, no summer time since 2019).
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("local com segundos") << "2024-05-07T09:03:05"
                                            << "2024-05-07 09:03:05.000 local";
        QTest::newRow("local com espaço, sem segundos") << "2024-05-07 09:03"
                                                        << "2024-05-07 09:03:00.000 local";
        QTest::newRow("só data") << "2024-05-07"
                                 << "2024-05-07 00:00:00.000 local";
        QTest::newRow("Z fica em UTC") << "2024-05-07T09:03:05Z"
                                       << "2024-05-07 09:03:05.000 UTC";
        // One hour ahead of UTC, so 09:03:05.250 becomes 08:03:05.250 and the milliseconds are
        // kept.
        QTest::newRow("fração e desvio") << "2024-05-07T09:03:05.250+01:00"
                                         << "2024-05-07 08:03:05.250 UTC";
        // Three hours behind UTC: 23:30 plus three hours is 02:30 of the next day, so the date has
        // to change too.
        QTest::newRow("desvio sem dois pontos") << "2024-05-07T23:30:00-0300"
                                                << "2024-05-08 02:30:00.000 UTC";
        // An offset may give hours alone; 23:30 less two hours is 21:30.
        QTest::newRow("desvio só horas") << "2024-05-07T23:30:00+02"
                                         << "2024-05-07 21:30:00.000 UTC";
        // Digits past the third are cut, not rounded: .1239 gives 123 milliseconds, where rounding
        // would give 124.
        QTest::newRow("fração longa com vírgula") << "2024-05-07T09:03:05,1239Z"
                                                  << "2024-05-07 09:03:05.123 UTC";
        // A single digit counts tenths, so .5 is 500 milliseconds and not 5.
        QTest::newRow("fração local") << "2024-05-07 09:03:05.5"
                                      << "2024-05-07 09:03:05.500 local";
        QTest::newRow("formato português") << "07/05/2024"
                                           << "nada";
        QTest::newRow("mês 13") << "2024-13-01"
                                << "nada";
        // The form is right but the day does not exist, even in a leap year. It must not roll over
        // into March.
        QTest::newRow("30 de fevereiro") << "2024-02-30"
                                         << "nada";
        QTest::newRow("hora 25") << "2024-05-07T25:00"
                                 << "nada";
        // Trailing text spoils the whole value; the readable part in front is not used.
        QTest::newRow("lixo depois") << "2024-05-07T09:03:05 ontem"
                                     << "nada";
        QTest::newRow("texto") << "ontem"
                               << "nada";
        QTest::newRow("vazio") << ""
                               << "nada";
    }

    void dateReader()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        const Row row(texto);
        QCOMPARE(campos(soap_xml::_date(row.node, "V")), esperado);
    }

    // The fields alone would look right even with a wrong offset, so this compares the instant:
    // 09:03:05 at three hours behind UTC is 12:03:05 UTC.
    void dateReaderLocalIsTheSameInstant()
    {
        const Row row(QStringLiteral("2024-05-07T09:03:05"));
        const auto d = soap_xml::_date(row.node, "V");
        QVERIFY(d);
        QCOMPARE(d->toUTC(), QDateTime(QDate(2024, 5, 7), QTime(12, 3, 5), Qt::UTC));
    }

    void datesOfOneReplyAcrossZoneChanges_data()
    {
        // America/Sao_Paulo kept summer time until 2019: on 2018-11-04 midnight became 01:00
        // (a gap), and on 2018-02-18 midnight went back to 23:00 of the 17th (an overlap). The
        // dates of one reply are read in turn, so what an earlier one learnt of the zone serves later ones.
        QTest::addColumn<QStringList>("textos");
        // Starts in winter and walks up to the last millisecond before the gap, into it, to its
        // end at 01:00 and back to the day before. Both 00:30 and 00:00 on the 4th are times that
        // never occurred.
        QTest::newRow("inverno até à falta")
            << QStringList{u"2018-06-01T12:00:00"_qs, u"2018-11-03T23:59:59.999"_qs, u"2018-11-04T00:30:00"_qs,
                           u"2018-11-04T01:00:00"_qs, u"2018-11-03T12:00:00"_qs,     u"2018-11-04T00:00:00"_qs,
                           u"2018-12-25"_qs};
        // Times from 23:00 on the 17th occurred twice that night. The list passes through them,
        // goes beyond midnight and returns to 22:00, so a span learnt earlier must not be
        // stretched over the change.
        QTest::newRow("verão até à hora repetida")
            << QStringList{u"2018-01-10T10:00:00"_qs, u"2018-02-17T22:59:59"_qs, u"2018-02-17T23:00:00"_qs,
                           u"2018-02-17T23:30:00"_qs, u"2018-02-18T00:00:00"_qs, u"2018-02-17T22:00:00"_qs};
        // Alternates years without a change with far ones and with the first and last years of
        // four digits, to show that a span found for one date is not applied to a distant one.
        QTest::newRow("anos sem mudança e limites") << QStringList{
            u"2024-05-07T09:03:05"_qs, u"2030-01-01T00:00:00"_qs, u"2024-05-08T09:03:05"_qs, u"1950-01-01T00:00:00"_qs,
            u"2024-05-07"_qs,          u"0001-01-01T00:00:00"_qs, u"9999-12-31T23:59:59"_qs};
    }
    void datesOfOneReplyAcrossZoneChanges()
    {
        // Each must be the date the system zone gives for that wall time: the same instant and fields.
        QFETCH(QStringList, textos);
        QString rows;
        for (const QString &texto : textos) {
            // A row with nothing but its date is enough, as the other fields take their defaults.
            rows += u"<Empresa><CriadoEm>"_qs + texto + u"</CriadoEm></Empresa>"_qs;
        }
        // All the dates go through one parse call, since what is remembered about the zone is
        // shared between the rows of one reply. Reading them singly would not test that.
        const QList<ProcessoCorte> lidos =
            SoapMobClientTest::parseWaiting(u"<r><MobResult><Message>"_qs + rows + u"</Message></MobResult></r>"_qs);
        QCOMPARE(lidos.size(), textos.size());
        const QTimeZone zona = QTimeZone::systemTimeZone();
        for (qsizetype i = 0; i < textos.size(); ++i) {
            const QDate data = QDate::fromString(textos[i].left(10), Qt::ISODate);
            // Position 11 skips the ten characters of the date and the T. A text of ten characters
            // has no time and stands for midnight.
            const QTime hora = textos[i].size() > 10 ? QTime::fromString(textos[i].mid(11), Qt::ISODate) : QTime(0, 0);
            // The reference value is worked out by Qt from the zone itself, independently of the
            // reader.
            const QDateTime esperado(data, hora, zona);
            const QDateTime lido = lidos[i].criadoEm();
            if (!esperado.isValid()) { // a wall time the zone skips is no date: the row keeps none
                // The epoch is what a row holds when it has no usable date, the same as when the
                // element is missing.
                QCOMPARE(lido, QDateTime::fromSecsSinceEpoch(0));
                continue;
            }
            // Instant and wall fields are both compared: in the repeated hour two instants share
            // the same fields, and a wrong offset could keep one right while the other is off.
            QCOMPARE(lido.toMSecsSinceEpoch(), esperado.toMSecsSinceEpoch());
            QCOMPARE(lido.date(), esperado.date());
            QCOMPARE(lido.time(), esperado.time());
            QCOMPARE(campos(lido), campos(esperado));
            // Every date of the reply of one kind, a fixed offset, the first of a span as the rest.
            QCOMPARE(lido.timeSpec(), Qt::OffsetFromUTC);
        }
    }

    // White space at the ends is dropped, and a text with nothing else counts as absent, just like
    // a missing element.
    void nullableText()
    {
        QCOMPARE(soap_xml::_nullableText(Row(QStringLiteral(" x ")).node, "V"), std::optional<QString>(u"x"_qs));
        QCOMPARE(soap_xml::_nullableText(Row(QStringLiteral("  ")).node, "V"), std::optional<QString>());
        QCOMPARE(soap_xml::_nullableText(Row(QString(), false).node, "V"), std::optional<QString>());
    }

    // --- WAITING ---

    void waitingTakesOnlyEmpresaRows()
    {
        // The third row is recognised by its text because its id is no number.
        const QList<ProcessoCorte> rows = SoapMobClientTest::parseWaiting(reply(u"waiting_linhas.xml"_qs));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].processoId(), 501);
        QCOMPARE(rows[1].processoId(), 502);
        QCOMPARE(rows[2].processoIdTexto(), u"P-17"_qs);
    }

    // Three rows cover the full case and the fallbacks. The first has its values filled in, the
    // other two lack or spoil fields, and each must still give a row instead of an error.
    void waitingRowValues()
    {
        const QList<ProcessoCorte> rows = SoapMobClientTest::parseWaiting(reply(u"waiting_linhas.xml"_qs));
        QCOMPARE(rows.size(), 3);

        const ProcessoCorte &a = rows[0];
        QCOMPARE(a.processoIdTexto(), u"501"_qs);
        QCOMPARE(a.mesaId(), 1);
        QCOMPARE(a.cliente(), u"Vidraria Lusitana, Lda"_qs);
        QCOMPARE(a.material(), u"FLOAT 4 INCOLOR"_qs);
        QCOMPARE(a.materialIndex(), 3);
        QCOMPARE(a.placaLarguraMM(), 3210);
        QCOMPARE(a.placaAlturaMM(), 2250);
        QCOMPARE(a.maxChapas(), 3);
        // Twelve of fifteen, which agrees with the three not placed on the next line.
        QCOMPARE(a.pecasResumo(), u"12/15"_qs);
        QCOMPARE(a.pecasNaoColocadas(), 3);
        QCOMPARE(a.estado(), u"PRONTO"_qs);
        QCOMPARE(a.dataFormatada(), u"2024-05-07 09:03:05"_qs);
        QCOMPARE(a.desperdicioM2(), 3.42);
        QCOMPARE(a.desperdicioPerc(), 12.5);
        QCOMPARE(a.ultimoErro(), u"Chapa 2 com defeito"_qs);
        QVERIFY(!a.temR01() && !a.temSvg());

        // Prefixed row, no customer, no not-placed count, unreadable numbers, a zone, blank error.
        const ProcessoCorte &b = rows[1];
        QCOMPARE(b.processoIdTexto(), u"502"_qs);
        // With no customer in the row, the service user stands in for it.
        QCOMPARE(b.cliente(), u"amartins"_qs);
        // The reply gives no count here, so this 3 is worked out as selected minus placed.
        QCOMPARE(b.pecasNaoColocadas(), 3);
        // A number that cannot be read becomes 0 in the row, so callers cannot tell it from a real
        // 0.
        QCOMPARE(b.maxChapas(), 0);
        QCOMPARE(b.desperdicioPerc(), 0.0);
        QCOMPARE(b.dataFormatada(), u"2024-05-07 09:03:05"_qs);
        // A date with a zone keeps UTC and is not moved to local time, so the same digits as in
        // the first row mean a different instant.
        QCOMPARE(b.criadoEm().timeSpec(), Qt::UTC);
        // A blank error is shown as a dash, the same as a missing one.
        QCOMPARE(b.ultimoErro(), u"-"_qs);

        // Non-numeric id, empty customer and no user, more placed than selected, no date.
        const ProcessoCorte &c = rows[2];
        // An id that is no number gives 0 here, while processoIdTexto() still has the original
        // text. Code that must tell such rows apart has to use the text.
        QCOMPARE(c.processoId(), 0);
        QCOMPARE(c.cliente(), QString());
        // The difference is not held at 0: two more placed than selected gives -2.
        QCOMPARE(c.pecasNaoColocadas(), -2);
        QCOMPARE(c.criadoEm(), QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(c.dataFormatada(), u"1969-12-31 21:00:00"_qs);
        // In the one form of the reply's local dates, a fixed offset: no zone look-up for each row.
        QCOMPARE(c.criadoEm().timeSpec(), a.criadoEm().timeSpec());
        QCOMPARE(c.ultimoErro(), u"-"_qs);
    }

    // Selected minus placed only when the reply gives no count, and never beyond the 64-bit range.
    void waitingNotPlacedCount_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<qint64>("expected");
        // The count in the reply wins even when it disagrees with the others: 7 is kept although 9
        // less 4 is 5.
        QTest::newRow("given") << u"<PecasSelecionadas>9</PecasSelecionadas><PecasColocadas>4</PecasColocadas>"
                                  "<PecasNaoColocadas>7</PecasNaoColocadas>"_qs
                               << qint64(7);
        QTest::newRow("computed") << u"<PecasSelecionadas>9</PecasSelecionadas><PecasColocadas>4</PecasColocadas>"_qs
                                  << qint64(5);
        // These counts could not be subtracted within the range, but with a count given the
        // difference is not needed.
        QTest::newRow("given, extreme counts beside it")
            << u"<PecasSelecionadas>-9223372036854775808</PecasSelecionadas><PecasColocadas>1</PecasColocadas>"
               "<PecasNaoColocadas>2</PecasNaoColocadas>"_qs
            << qint64(2);
        // The smallest qint64 less 1 has no representation, and signed overflow is undefined in
        // C++. The result must be 0.
        QTest::newRow("difference below the range")
            << u"<PecasSelecionadas>-9223372036854775808</PecasSelecionadas><PecasColocadas>1</PecasColocadas>"_qs
            << qint64(0);
        // The opposite end: the largest qint64 less -1 would be one above the limit, and again
        // gives 0.
        QTest::newRow("difference above the range")
            << u"<PecasSelecionadas>9223372036854775807</PecasSelecionadas><PecasColocadas>-1</PecasColocadas>"_qs
            << qint64(0);
    }
    // Wraps the fields in the smallest reply with a single row, so nothing but the counts can
    // affect the result.
    void waitingNotPlacedCount()
    {
        QFETCH(QString, fields);
        const QString text = u"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                             "<MobResponse><MobResult><Message><Empresa><ProcessoId>1</ProcessoId>"_qs
                             + fields
                             + u"</Empresa></Message></MobResult></MobResponse></soap:Body></soap:Envelope>"_qs;
        const QList<ProcessoCorte> rows = SoapMobClientTest::parseWaiting(text);
        QCOMPARE(rows.size(), 1);
        QTEST(rows[0].pecasNaoColocadas(), "expected");
    }

    // --- one pass and document tree ---

    // Large replies are read in one pass over their bytes when they are plain, and through the
    // document tree otherwise. Whatever the one pass reads must read the same through the tree;
    // and the shapes the service sends must not fall back to the slower tree.
    void onePassReadsAsTheTree_data()
    {
        // The second column says whether the one-pass reader must take the reply. False means it
        // hands the reply back without a value; that is no error, only the sign to use the tree.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("onePass");
        // Left without its end tag on purpose: each case adds its own fields and then closes it.
        // Used as it stands, it makes the case of an element left open.
        const QByteArray row = "<Empresa><ProcessoId>7</ProcessoId><CriadoEm>2024-05-07T09:03:05</CriadoEm>";
        QTest::newRow("fixture rows") << fixtureBytes(u"waiting_linhas.xml"_qs) << true;
        QTest::newRow("no declaration, white space first") << QByteArray(
            "\n  <Envelope><Body><MobResult><Message>" + row + "</Empresa></Message></MobResult></Body></Envelope>\n")
                                                           << true;
        QTest::newRow("predefined references")
            << mobReply(row + "<Cliente>A &amp; B &lt;Vidros&gt; &quot;x&quot; &apos;y&apos;</Cliente></Empresa>")
            << true;
        // The reference is the last thing in the value, so decoding has to finish exactly at the
        // end tag and trimming must not take the decoded sign.
        QTest::newRow("reference at a value's end")
            << mobReply(row + "<Cliente>Vidros &amp;</Cliente><Estado>&lt;</Estado></Empresa>") << true;
        // The value contains child elements with text of their own. Whatever the tree makes of
        // them, the one pass must make the same.
        QTest::newRow("element inside a value")
            << mobReply(row + "<Cliente> Vidros <b>Lusos &amp; <i>Filhos</i></b> Lda </Cliente></Empresa>") << true;
        // The bytes are a no-break space and an em space, wider than the ASCII blanks. Both ways
        // must trim them alike, including a value made of nothing else.
        QTest::newRow("Unicode white space at the ends")
            << mobReply(row + "<Cliente>\xc2\xa0Vidraria\xe2\x80\x83</Cliente><Estado>\xc2\xa0</Estado></Empresa>")
            << true;
        // The row already holds id 7, so a second element with 8 must not replace it.
        QTest::newRow("the first of two fields") << mobReply(row + "<ProcessoId>8</ProcessoId></Empresa>") << true;
        // Tests the freedom XML allows in tags: single quotes, blanks around the equals sign and
        // before the closing bracket, prefixes, and an element closed in its own tag.
        QTest::newRow("prefixes and attributes")
            << mobReply("<a:Empresa xmlns:a = 'urn:a'  b=\"1\" ><a:ProcessoId >9</a:ProcessoId ><x:Estado/>"
                        "</a:Empresa >")
            << true;
        QTest::newRow("other rows, text between")
            << mobReply("texto " + row + "</Empresa> mais <Outra><ProcessoId>1</ProcessoId></Outra><Empresa/>") << true;
        // The content closes Message and MobResult itself and opens a second pair, which the end
        // tags from mobReply() then close. The reply is well formed, and the second set of rows
        // must not be added.
        QTest::newRow("second MobResult ignored")
            << mobReply(row + "</Empresa></Message></MobResult><MobResult><Message>" + row + "</Empresa>") << true;
        // An empty list is still a value, so a reply without rows must not send the reader to the
        // tree.
        QTest::newRow("no rows") << mobReply("") << true;

        // From here on the one pass must give up. Some of these replies are quite valid and merely
        // not plain enough; others are malformed, and it must not return the rows it had read
        // before the trouble.
        QTest::newRow("numeric reference") << mobReply(row + "<Cliente>Vidra&#231;aria</Cliente></Empresa>") << false;
        QTest::newRow("CDATA") << mobReply(row + "<Cliente><![CDATA[A & B]]></Cliente></Empresa>") << false;
        QTest::newRow("comment") << mobReply(row + "<!-- x --></Empresa>") << false;
        QTest::newRow("processing instruction") << mobReply(row + "<?x y?></Empresa>") << false;
        QTest::newRow("Error element") << mobReply(row + "<Error>Sess\xc3\xa3o expirada</Error></Empresa>") << false;
        QTest::newRow("Fault element") << mobReply(row + "</Empresa><soap:Fault/>") << false;
        // Message has to be a direct child of MobResult for the one pass; with an element between
        // them the decision is left to the tree.
        QTest::newRow("Message below another element")
            << QByteArray("<E><MobResult><X><Message>" + row + "</Empresa></Message></X></MobResult></E>") << false;
        QTest::newRow("no MobResult") << QByteArray("<E><Message>" + row + "</Empresa></Message></E>") << false;
        QTest::newRow("end tag not matching") << mobReply(row + "</Empresa2>") << false;
        QTest::newRow("element left open") << mobReply(row) << false;
        // The rows are complete by then, but the reader must look on to the end of the bytes
        // before it answers.
        QTest::newRow("text after the root") << QByteArray(mobReply(row + "</Empresa>") + "x") << false;
        QTest::newRow("second root") << QByteArray(mobReply(row + "</Empresa>") + "<a/>") << false;
        QTest::newRow("name outside ASCII") << mobReply(row + "<Emiss\xc3\xa3o>1</Emiss\xc3\xa3o></Empresa>") << false;
        QTest::newRow("NUL in a value") << mobReply(row + QByteArray("<Cliente>A\0B</Cliente></Empresa>", 31)) << false;
        QTest::newRow("undeclared entity") << mobReply(row + "<Cliente>&eacute;</Cliente></Empresa>") << false;
        QTest::newRow("attribute without white space before it")
            << mobReply("<Empresa a=\"1\"b=\"2\"><ProcessoId>1</ProcessoId></Empresa>") << false;
        QTest::newRow("reference in an attribute") << mobReply("<Empresa a=\"&amp;\"></Empresa>") << false;
        QTest::newRow("document type") << QByteArray("<!DOCTYPE E><E><MobResult><Message></Message></MobResult></E>")
                                       << false;
    }
    void onePassReadsAsTheTree()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, onePass);
        const SoapReplyUtf8 reply{bytes};
        const std::optional<QList<ProcessoCorte>> read = soap_reply::waitingInOnePass(reply);
        // Checked in both directions: taking a reply it should leave could give wrong rows, and
        // leaving a plain one would only be slow, which no other check would notice.
        QCOMPARE(read.has_value(), onePass);
        if (!read) {
            // Rows that expect the tree end here; what the tree makes of those replies is not
            // compared.
            return;
        }
        const QList<ProcessoCorte> tree = soap_reply::waitingFromTree(reply);
        QCOMPARE(read->size(), tree.size());
        for (qsizetype i = 0; i < tree.size(); ++i) {
            // Three fields are compared first because a failure then prints both values. The
            // equality check after them covers the whole row but says only that something differs.
            QCOMPARE((*read)[i].cliente(), tree[i].cliente());
            QCOMPARE((*read)[i].estado(), tree[i].estado());
            QCOMPARE((*read)[i].criadoEm(), tree[i].criadoEm());
            QVERIFY((*read)[i] == tree[i]);
        }
    }

    void detailOnePassReadsAsTheTree_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("onePass");
        // A complete header row, unlike the open row of the WAITING cases.
        const QByteArray header = "<Empresa><ProcessoId>1001</ProcessoId><Estado>PRONTO</Estado></Empresa>";
        QTest::newRow("fixture") << fixtureBytes(u"detail_sem_maxchapas.xml"_qs) << true;
        // Holds two headers and two drawings around a sheet. The first of each counts, so the id
        // is 1001 and the drawing is the one with 1, with the blanks around it removed.
        QTest::newRow("first header and first drawing")
            << mobReply(header
                        + "<Empresa4><PreviewSvg> &lt;svg&gt;1&lt;/svg&gt; </PreviewSvg></Empresa4>"
                          "<Empresa><ProcessoId>2</ProcessoId></Empresa><Empresa1><ChapaNo>4</ChapaNo></Empresa1>"
                          "<Empresa4><PreviewSvg>&lt;svg&gt;2&lt;/svg&gt;</PreviewSvg></Empresa4>")
            << true;
        // DETAIL cannot do without a header, so the one pass declines; the text parser reports
        // this case as an error in emptyOrFailingReplies().
        QTest::newRow("no header") << mobReply("<Empresa1><ChapaNo>4</ChapaNo></Empresa1>") << false;
        QTest::newRow("no Message") << QByteArray("<E><MobResult></MobResult></E>") << false;
    }
    // Works like the WAITING comparison, with a single object in place of a list. The tree is read
    // only for replies that the one pass took.
    void detailOnePassReadsAsTheTree()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, onePass);
        const SoapReplyUtf8 reply{bytes};
        const std::optional<ProcessoDetalhe> read = soap_reply::detailInOnePass(reply);
        QCOMPARE(read.has_value(), onePass);
        if (!read) {
            return;
        }
        const ProcessoDetalhe tree = soap_reply::detailFromTree(reply);
        // Compared apart from the rest so that a failure shows the values; both depend on more
        // than one element of the reply.
        QCOMPARE(read->previewSvg(), tree.previewSvg());
        QCOMPARE(read->maxChapas(), tree.maxChapas());
        QVERIFY(*read == tree);
    }

    // --- replies without a message, and errors ---

    void emptyOrFailingReplies_data()
    {
        // The name in this column selects the parser in the test below, so a new row must use one
        // of the names listed there.
        QTest::addColumn<QString>("leitor");
        QTest::addColumn<QString>("ficheiro");
        QTest::addColumn<QString>("erro"); // empty: an empty result, no error
        // For these four queries a reply without Message means there is nothing to show, and the
        // result is an empty list or no value.
        QTest::newRow("WAITING sem Message") << "WAITING"
                                             << "waiting_sem_message.xml"
                                             << "";
        QTest::newRow("LOG sem Message") << "LOG"
                                         << "waiting_sem_message.xml"
                                         << "";
        QTest::newRow("R01 sem Message") << "R01"
                                         << "waiting_sem_message.xml"
                                         << "";
        QTest::newRow("SVG sem Message") << "SVG"
                                         << "waiting_sem_message.xml"
                                         << "";
        // The same reply is an error for DETAIL and HISTORY, so a caller must be ready for an
        // exception from them.
        QTest::newRow("DETAIL sem Message") << "DETAIL"
                                            << "waiting_sem_message.xml"
                                            << "Resposta sem Message.";
        QTest::newRow("HISTORY sem Message") << "HISTORY"
                                             << "waiting_sem_message.xml"
                                             << "Resposta sem Message.";
        QTest::newRow("DETAIL sem MobResult") << "DETAIL"
                                              << "detail_sem_mobresult.xml"
                                              << "Resposta sem MobResult.";
        QTest::newRow("DETAIL sem cabeçalho")
            << "DETAIL"
            << "detail_sem_cabecalho.xml" << QStringLiteral(u"Resposta DETAIL sem cabeçalho Empresa.");
    }

    void emptyOrFailingReplies()
    {
        QFETCH(QString, leitor);
        QFETCH(QString, ficheiro);
        QFETCH(QString, erro);
        const QString texto = reply(ficheiro);
        QString obtido;
        // Starts as false so that a row expecting an empty result fails when its reader name
        // matches no branch.
        bool vazio = false;
        try {
            if (leitor == u"WAITING") {
                vazio = SoapMobClientTest::parseWaiting(texto).isEmpty();
            } else if (leitor == u"LOG") {
                vazio = SoapMobClientTest::parseLog(texto).isEmpty();
            } else if (leitor == u"R01") {
                vazio = !SoapMobClientTest::parseR01(texto);
            } else if (leitor == u"SVG") {
                vazio = !SoapMobClientTest::parseSvg(texto);
            } else if (leitor == u"DETAIL") {
                // The result is dropped because each DETAIL row expects an exception.
                SoapMobClientTest::parseDetail(texto);
            } else if (leitor == u"HISTORY") {
                vazio = SoapMobClientTest::parseHistory(texto).isEmpty();
            }
        } catch (const SoapMobException &e) {
            obtido = e.message();
        }
        // The text stays empty when nothing is thrown, so one comparison covers both a missing and
        // an unexpected error.
        QCOMPARE(obtido, erro);
        if (erro.isEmpty()) {
            QVERIFY(vazio);
        }
    }

    void faultsAndErrors_data()
    {
        QTest::addColumn<QString>("ficheiro");
        QTest::addColumn<QString>("erro");
        // A fault counts even when the HTTP status reported success, so the body has to be
        // examined in any case.
        QTest::newRow("Fault numa resposta 200")
            << "waiting_com_fault.xml" << QStringLiteral(u"Sessão expirada no servidor");
        QTest::newRow("Error com prefixo, fundo numa linha")
            << "waiting_com_erro_prefixado.xml" << QStringLiteral(u"Mesa indisponível");
        // The words in a value are text, not elements.
        QTest::newRow("palavras Error e Fault num valor") << "waiting_texto_error.xml"
                                                          << "";
    }

    void faultsAndErrors()
    {
        QFETCH(QString, ficheiro);
        QFETCH(QString, erro);
        // Each reply goes through all six parsers, since errors must be found whatever the query
        // was. The last fixture must therefore also satisfy DETAIL, which demands a header, or its
        // empty error would not hold.
        for (const auto &leitor : {0, 1, 2, 3, 4, 5}) {
            QString obtido;
            try {
                const QString texto = reply(ficheiro);
                switch (leitor) {
                case 0:
                    SoapMobClientTest::parseWaiting(texto);
                    break;
                case 1:
                    SoapMobClientTest::parseLog(texto);
                    break;
                case 2:
                    SoapMobClientTest::parseR01(texto);
                    break;
                case 3:
                    SoapMobClientTest::parseSvg(texto);
                    break;
                case 4:
                    SoapMobClientTest::parseHistory(texto);
                    break;
                default:
                    SoapMobClientTest::parseDetail(texto);
                    break;
                }
            } catch (const SoapMobException &e) {
                obtido = e.message();
            }
            QCOMPARE(obtido, erro);
        }
    }

    // Puts an Error element inside an ordinary row in place of its state. One such element makes
    // the whole reply fail; the other rows are not returned.
    void serviceErrorInAnyReply()
    {
        const QString texto = reply(u"waiting_linhas.xml"_qs)
                                  .replace(u"<Estado>PRONTO</Estado>"_qs, u"<Error>Sessão expirada</Error>"_qs);
        try {
            SoapMobClientTest::parseWaiting(texto);
            // Reached when the parser throws nothing, which would also happen if the fixture no
            // longer held the text replaced above.
            QFAIL("no error");
        } catch (const SoapMobException &e) {
            QCOMPARE(e.message(), QStringLiteral(u"Sessão expirada"));
        }
    }

    // --- DETAIL ---

    void detail()
    {
        // One recorded reply serves for the header, the sheets, the pieces and the drawing, and it
        // leaves out MaxChapas so that the fallback is tested.
        const ProcessoDetalhe d = SoapMobClientTest::parseDetail(reply(u"detail_sem_maxchapas.xml"_qs));
        QCOMPARE(d.processoId(), 1001);
        QCOMPARE(d.mesaId(), 1);
        QCOMPARE(d.estado(), u"PRONTO"_qs);
        QCOMPARE(d.material(), u"FLOAT 4 INCOLOR"_qs);
        QCOMPARE(d.modoChapas(), u"AUTOMATICO"_qs);
        QCOMPARE(d.maxChapas(), 3); // no MaxChapas: the number of sheets
        QVERIFY(d.completarComDisponiveis());
        QCOMPARE(d.estrategiaExportacao(), u"POR_CHAPA"_qs);
        // The figures fit together: three sheets of 7222500 are 21667500 mm²; less the 12000000.5
        // placed, 9667499.5 remain, which is 9.6675 m² or 44.62 per cent. The reader takes each
        // from its own element, so a mix-up of fields would show.
        QCOMPARE(d.areaPlacaMM2(), 7222500.0);
        QCOMPARE(d.areaSelecionadaMM2(), 1.5e7);
        QCOMPARE(d.areaColocadaMM2(), 12000000.5);
        QCOMPARE(d.desperdicioM2(), 9.6675);
        QCOMPARE(d.desperdicioPerc(), 44.62);
        QCOMPARE(d.pecasNaoColocadas(), 1);

        QCOMPARE(d.chapas().size(), 3);
        QCOMPARE(d.chapas()[0].chapaNo(), 1);
        QCOMPARE(d.chapas()[2].chapaNo(), 3); // document order, across the pieces

        QCOMPARE(d.pecas().size(), 3);
        const ProcessoPeca &p0 = d.pecas()[0];
        QCOMPARE(p0.pedidoId(), 10010);
        QCOMPARE(p0.materialCodigo(), u"FL4INC"_qs);
        QCOMPARE(p0.larguraMM(), 1200);
        // Compared as optionals, so a piece without a position cannot pass as one at position 0.
        QCOMPARE(p0.posNo(), std::optional<qint64>(1));
        QCOMPARE(p0.chapaNo(), std::optional<qint64>(1));
        QVERIFY(p0.rodado() && p0.colocada());
        QCOMPARE(p0.motivoNaoColocada(), std::optional<QString>()); // empty element: absent
        const ProcessoPeca &p1 = d.pecas()[1];
        QCOMPARE(p1.larguraMM(), 0);            // "1200,0" is no whole number
        QVERIFY(!p1.rodado() && p1.colocada()); // "S" is not true, "Sim" is
        const ProcessoPeca &p2 = d.pecas()[2];
        // A piece that was not placed has neither position nor sheet; the reason below is what
        // explains it.
        QVERIFY(!p2.posNo() && !p2.chapaNo());
        QVERIFY(!p2.rodado() && !p2.colocada()); // "Y" is not true
        QCOMPARE(p2.motivoNaoColocada(), std::optional<QString>(QStringLiteral(u"Peça maior que a chapa disponível")));

        // The first Empresa4 gives the drawing, trimmed.
        QVERIFY(d.previewSvg().startsWith(u"<svg xmlns"_qs));
        QVERIFY(d.previewSvg().endsWith(u"</svg>"_qs));

        // A DETAIL reply brings neither the drawings of single sheets nor the R01. They come from
        // other queries and are absent until added to the object.
        QVERIFY(d.chapaSvgs().isEmpty());
        QVERIFY(!d.r01Conteudo() && !d.r01Nome() && !d.r01ChapaNo());
    }

    // --- R01 ---

    void r01_data()
    {
        // An empty name means that the reply gave none, and an empty optional does the same for
        // the sheet. The content has no column because the four fixtures hold the same one.
        QTest::addColumn<QString>("ficheiro");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<std::optional<qint64>>("chapa");
        using O = std::optional<qint64>;
        // The first row is passed over because its content is blank, so name and sheet must come
        // from the second.
        QTest::newRow("primeira linha vazia, segunda com conteúdo") << "r01_duas_linhas.xml"
                                                                    << "P1001.R01" << O(2);
        // Rows called Empresa1 are accepted as well, and neither a name nor a sheet is needed for
        // a result.
        QTest::newRow("linhas Empresa1, referências decimais") << "r01_empresa1.xml"
                                                               << "" << O();
        QTest::newRow("CDATA") << "r01_cdata.xml"
                               << "P1001.R01" << O();
        QTest::newRow("caracteres crus") << "r01_bruto.xml"
                                         << "P1001.R01" << O();
    }

    void r01()
    {
        QFETCH(QString, ficheiro);
        QFETCH(QString, nome);
        QFETCH(std::optional<qint64>, chapa);
        const std::optional<R01Resultado> r = SoapMobClientTest::parseR01(reply(ficheiro));
        QVERIFY(r);
        QCOMPARE(r->ficheiroConteudo(), R01); // STX, ETX and CR LF kept; only the ends trimmed
        QCOMPARE(r->ficheiroNome(), nome);
        QCOMPARE(r->chapaNo(), chapa);

        // Only the content is set, which shows that validity depends on neither the name nor the
        // sheet.
        const ProcessoDetalhe d = ProcessoDetalhe().copyWith({.r01Conteudo = r->ficheiroConteudo()});
        QVERIFY(d.r01Valido());
    }

    // Blank or missing content gives no value and no exception, so callers have to test the result
    // before using it.
    void r01WithoutContentIsNothing() { QVERIFY(!SoapMobClientTest::parseR01(reply(u"r01_sem_conteudo.xml"_qs))); }

    // --- SVG.CHAPA ---

    void svgTakesFirstNonBlankRow()
    {
        // Rows without a drawing are skipped until one has it, and only that row is used.
        const std::optional<ProcessoChapaSvg> s = SoapMobClientTest::parseSvg(reply(u"svg_linhas.xml"_qs));
        QVERIFY(s);
        // A 0 here stands for no number in the reply. buscarSvgChapas() gives such a drawing the
        // number of the sheet it asked for.
        QCOMPARE(s->chapaNo(), 0); // the row with the drawing has no ChapaNo
        QCOMPARE(s->svg(), u"<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"10\" height=\"10\"/></svg>"_qs);
    }

    // --- HISTORY ---

    void history()
    {
        // The third event has no usable date and takes the current time. Reading the clock before
        // and after the call gives the bounds that the later check needs.
        const QDateTime antes = QDateTime::currentDateTime();
        const QList<EventoHistorico> ev = SoapMobClientTest::parseHistory(reply(u"history.xml"_qs));
        const QDateTime depois = QDateTime::currentDateTime();
        QCOMPARE(ev.size(), 3);

        // Written without a zone, so it is compared as local time; the second event is given in
        // UTC.
        QCOMPARE(ev[0].dataHora(), QDateTime(QDate(2024, 5, 7), QTime(9, 3, 5)));
        QCOMPARE(ev[0].processoId(), u"1001"_qs);
        QCOMPARE(ev[0].acao(), u"ENVIO_R01"_qs);
        QCOMPARE(ev[0].resultado(), u"SUCESSO"_qs);
        QCOMPARE(ev[0].destino(), u"COM3"_qs);
        QCOMPARE(ev[0].mensagemErro(), u"fica"_qs);     // MensagemErro empty: Erro
        QCOMPARE(ev[0].mensagemExibicao(), u"fica"_qs); // an error wins over any observation

        // The date comes from another element when DataHora cannot be read. The fallback has a
        // zone, so eight o'clock is UTC and not local.
        QCOMPARE(ev[1].dataHora(), QDateTime(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC)); // DataHora unreadable
        QCOMPARE(ev[1].acao(), u"OTIMIZAR"_qs);
        QCOMPARE(ev[1].destino(), u"COM4"_qs);
        // The error text is also what is displayed for this event, as checked at the end of the
        // test.
        QCOMPARE(ev[1].mensagemErro(), u"Sem stock"_qs);
        QCOMPARE(ev[1].processoId(), QString());

        QVERIFY(ev[2].dataHora() >= antes && ev[2].dataHora() <= depois);
        QCOMPARE(ev[2].acao(), QString());
        // A success says what its observation says, read as the send log reads it.
        QCOMPARE(ev[2].observacao(),
                 u"Resultado=SUCESSO;Mesa=2;Porta=Mesa2-Corte;Observacao=R01 enviado. Arquivo=P1004.R01"_qs);
        // Shows just the part after the Observacao key. The equals sign inside that part, in the
        // file name, must not end or split it.
        QCOMPARE(ev[2].mensagemExibicao(), u"R01 enviado. Arquivo=P1004.R01"_qs);
        QCOMPARE(ev[1].mensagemExibicao(), u"Sem stock"_qs);
    }

    // --- LOG ---

    void log()
    {
        const QList<ProcessoLog> logs = SoapMobClientTest::parseLog(reply(u"log.xml"_qs));
        QCOMPARE(logs.size(), 2); // only rows named exactly Empresa
        QCOMPARE(logs[0].processoId(), 1001);
        QCOMPARE(logs[0].acao(), u"ENVIO_R01"_qs);
        QCOMPARE(logs[0].resultado(), u"SUCESSO"_qs);
        QCOMPARE(logs[0].mesa(), u"1"_qs);
        QCOMPARE(logs[0].porta(), u"COM3"_qs);
        // The semicolons and equals signs within the message belong to it, so it must be shown
        // whole and not cut at the first one.
        QCOMPARE(logs[0].mensagemExibicao(), u"R01 enviado. Arquivo=P1001.R01; Bytes=1520; Processo=1001."_qs);
        // For display the day comes first and the seconds are dropped.
        QCOMPARE(logs[0].dataTimeFormatada(), u"07/05/2024 09:04"_qs);
        QCOMPARE(logs[0].utilizador(), u"jsilva"_qs); // who sent it, for a repeated send

        // An observation without the key and value form is kept as it came and shown unchanged; no
        // structured part is made from it.
        QCOMPARE(logs[1].observacaoBruta(), QStringLiteral(u"Falha na ligação"));
        QVERIFY(!logs[1].observacaoEstruturada());
        QCOMPARE(logs[1].mensagemExibicao(), QStringLiteral(u"Falha na ligação"));
        // Unlike a history event, a log entry without a date stays without one and is shown as a
        // dash, not as the current time.
        QVERIFY(!logs[1].dataTime());
        QCOMPARE(logs[1].dataTimeFormatada(), u"-"_qs);
        QCOMPARE(logs[1].utilizador(), QString());
    }

    // --- job documents ---

    void glassGetJob_data()
    {
        // The two optionals decide which lines appear in the job, and the last column holds these
        // lines exactly, with their indentation and line feeds.
        QTest::addColumn<qint64>("mesa");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<qint64>>("processoId");
        QTest::addColumn<std::optional<qint64>>("chapaNo");
        QTest::addColumn<QString>("extra");
        using O = std::optional<qint64>;
        QTest::newRow("WAITING") << qint64(1) << "WAITING" << O() << O() << "";
        QTest::newRow("DETAIL") << qint64(2) << "DETAIL" << O(1001) << O() << "  <ProcessoId>1001</ProcessoId>\n";
        // The negative id is written as given, for the builder does not check ranges. The process
        // comes before the sheet.
        QTest::newRow("SVG.CHAPA") << qint64(1) << "SVG.CHAPA" << O(-5) << O(3)
                                   << "  <ProcessoId>-5</ProcessoId>\n  <ChapaNo>3</ChapaNo>\n";
        // A sheet without a process is possible too: each line depends on its own optional.
        QTest::newRow("só ChapaNo") << qint64(0) << "X" << O() << O(7) << "  <ChapaNo>7</ChapaNo>\n";
        QTest::newRow("query escapada") << qint64(2) << "A&B<'\">" << O() << O() << "";
    }

    void glassGetJob()
    {
        QFETCH(qint64, mesa);
        QFETCH(QString, query);
        QFETCH(std::optional<qint64>, processoId);
        QFETCH(std::optional<qint64>, chapaNo);
        QFETCH(QString, extra);

        // The expected document uses the same escaping function as the builder, so a fault in it
        // would not show in the comparison. The check at the end compares its result with a
        // literal for the row that has special characters.
        const QString queryEscapada = SoapMobClientTest::escapeXml(query);
        const QString esperado = u"<xml ComId=\"{uuid}\">\n"
                                 "\n"
                                 "  <Action>Glass.Get</Action>\n"
                                 "\n"
                                 "  <Empresa>A&amp;B &lt;Vidros&gt;</Empresa>\n"
                                 "\n"
                                 "  <Sessao>tok&quot;en&apos;&lt;1&gt;</Sessao>\n"
                                 "\n"
                                 "  <Version>1.0</Version>\n"
                                 "\n"
                                 "  <Query>"_qs
                                 + queryEscapada
                                 + u"</Query>\n"
                                   "\n"
                                   "  <Mesa>"_qs
                                 + QString::number(mesa) + u"</Mesa>\n"_qs + extra
                                 + u"\n"
                                   "  <Utilizador>o&apos;neil&amp;co@brakon.pt</Utilizador>\n"
                                   "\n"
                                   "</xml>"_qs;
        // The text is compared whole, so order, indentation and blank lines all belong to what the
        // builder must keep.
        const QString job = SoapMobClientTest::buildGlassGetJobXml(cliente(), mesa, query, processoId, chapaNo);
        QCOMPARE(semComId(job), esperado);
        // Only the row with the ampersand gets here; for the plain queries escaping changes
        // nothing.
        if (query.contains(u'&')) {
            QCOMPARE(queryEscapada, u"A&amp;B&lt;&apos;&quot;&gt;"_qs);
        }
    }

    void jobsNeverShareComId()
    {
        const SoapMobClient c = cliente();
        // The opening up to the identifier takes 12 characters and the identifier 36, so the first
        // 48 hold it entirely. Both jobs have equal arguments and can differ only there.
        QVERIFY(SoapMobClientTest::buildGlassGetJobXml(c, 1, u"WAITING"_qs).left(48)
                != SoapMobClientTest::buildGlassGetJobXml(c, 1, u"WAITING"_qs).left(48));
        // The same rule for registrations, built here with empty texts because only the start is
        // looked at.
        QVERIFY(c.buildGlassSetRegisterLogXml(1, {}, {}, 1, {}).left(48)
                != c.buildGlassSetRegisterLogXml(1, {}, {}, 1, {}).left(48));
    }

    void registerLogJob()
    {
        // The order of arguments is table, observation, port, process, result. An empty port is
        // passed to show that its element is still written, with nothing in it.
        const QString job = cliente().buildGlassSetRegisterLogXml(2, u"Falha: <COM3> & \"impressora\" 'Mesa2'"_qs,
                                                                  QString(), 1001, u"ERRO&<>"_qs);
        const QString esperado =
            u"<xml ComId=\"{uuid}\">\n"
            "\n"
            "  <Action>Glass.Set</Action>\n"
            "\n"
            "  <Empresa>A&amp;B &lt;Vidros&gt;</Empresa>\n"
            "\n"
            "  <Sessao>tok&quot;en&apos;&lt;1&gt;</Sessao>\n"
            "\n"
            "  <Version>1.0</Version>\n"
            "\n"
            "  <Command>REGISTER_LOG</Command>\n"
            "\n"
            "  <ProcessoId>1001</ProcessoId>\n"
            "\n"
            "  <Mesa>2</Mesa>\n"
            "\n"
            "  <Resultado>ERRO&amp;&lt;&gt;</Resultado>\n"
            "\n"
            "  <Porta></Porta>\n"
            "\n"
            "  <Observacao>Falha: &lt;COM3&gt; &amp; &quot;impressora&quot; &apos;Mesa2&apos;</Observacao>\n"
            "\n"
            "  <Utilizador>o&apos;neil&amp;co@brakon.pt</Utilizador>\n"
            "\n"
            "</xml>"_qs;
        QCOMPARE(semComId(job), esperado);
    }

    // The job test above has an empty port, so the escaping of that field needs this check of its
    // own. The blank line after it is part of the expected text.
    void registerLogPortEscaped()
    {
        const QString job =
            cliente().buildGlassSetRegisterLogXml(1, u"ok"_qs, u"HP \"Sala\" & <2>'"_qs, 5, u"SUCESSO"_qs);
        QVERIFY(job.contains(u"  <Porta>HP &quot;Sala&quot; &amp; &lt;2&gt;&apos;</Porta>\n\n"_qs));
    }

    // --- Glass.Set answers ---

    void glassSetResponse_data()
    {
        // Six ways in which the service may answer a registration. Accepted means only that
        // nothing was thrown, as the parser's outcome is seen through its exception.
        QTest::addColumn<QString>("ficheiro");
        QTest::addColumn<QString>("erro"); // empty: accepted
        // The result word is compared without regard to case.
        QTest::newRow("ok em minúsculas") << "glass_set_ok_minusculas.xml"
                                          << "";
        // Resultado need not be inside a row; directly under Message it counts as well.
        QTest::newRow("Resultado direto na Message") << "glass_set_ok_na_mensagem.xml"
                                                     << "";
        // With no message from the service the error names the result received, so the user still
        // learns something.
        QTest::newRow("erro sem Mensagem") << "glass_set_erro_sem_mensagem.xml"
                                           << "Glass.Set retornou Resultado=ERRO.";
        // A message without a result is taken as a failure, and its own text becomes the error.
        QTest::newRow("Mensagem sem Resultado")
            << "glass_set_mensagem_sem_resultado.xml" << QStringLiteral(u"Sessão expirada");
        // An empty result is not success. The text says "vazio" in its place, so that the sentence
        // does not end in nothing.
        QTest::newRow("Resultado vazio") << "glass_set_resultado_vazio.xml"
                                         << "Glass.Set retornou Resultado=vazio.";
        QTest::newRow("MobResult sem Message") << "glass_set_sem_message.xml"
                                               << "Resposta sem Message.";
    }

    // The text stays empty when the parser returns normally, so accepted and refused answers share
    // one comparison.
    void glassSetResponse()
    {
        QFETCH(QString, ficheiro);
        QFETCH(QString, erro);
        QString obtido;
        try {
            SoapMobClientTest::parseGlassSetResponse(reply(ficheiro));
        } catch (const SoapMobException &e) {
            obtido = e.message();
        }
        QCOMPARE(obtido, erro);
    }

    // When the reply is not of the expected kind at all, its beginning is added to the error to
    // help find the cause.
    void glassSetWithoutMobResultShowsTheReply()
    {
        const QString texto = reply(u"glass_set_sem_mobresult.xml"_qs);
        try {
            SoapMobClientTest::parseGlassSetResponse(texto);
            QFAIL("no error");
        } catch (const SoapMobException &e) {
            // The preview is made by the same function that the parser uses, so the next check
            // looks for a literal piece of the envelope to prove that the preview is not empty.
            QCOMPARE(e.message(),
                     u"Resposta sem MobResult. Início da resposta: "_qs + soap_xml::_responsePreview(texto));
            QVERIFY(e.message().contains(u"<soap:Envelope xmlns:soap="_qs));
        }
    }
};

int main(int argc, char **argv)
{
    // Dates without a zone are local time: check them in a zone that is not UTC.
    qputenv("TZ", "America/Sao_Paulo");
    // Makes the C library read the new zone at once. Local dates read before this point could
    // still use the zone of the machine.
    tzset();
    QCoreApplication app(argc, argv);
    TstQueryReaders t;
    // Returns the number of failed tests, which becomes the exit status, so 0 stands for success.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_query_readers.moc"
