// Envelopes and job documents of the job-service client, compared with the expected text
// written out here line by line.

#include "build_settings.h"
#include "job_service_sim/job_service_simulator.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_mob_client_test_p.h"
#include "services/jobservice/soap_xml_p.h"

#include <QFile>

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUuid>

namespace {

// Taken from the build settings and not spelled out, so the envelopes assembled here as expected
// text follow a change of the namespace.
const QString kNs = QString::fromUtf8(BuildSettings::soapNamespace);

// Shared start of the expected Mob and Access envelopes. The comparisons are exact, so each blank
// line and each leading space in it is part of the format.
const QString kEnvelopeHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n"
                                             "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n\n"
                                             "  <soap:Body>\n\n");

// Ends right after the closing tag: an envelope carries no final line feed, which mobEnvelope also
// checks on its own.
const QString kEnvelopeTail = QStringLiteral("  </soap:Body>\n\n"
                                             "</soap:Envelope>");

// Canonical lower-case form of a version-4 (random, RFC 4122 variant) UUID.
const QRegularExpression
    kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Sets the session alone and leaves the other settings at their defaults; the envelope builder
// writes that session into the Session element.
SoapMobClient clientWithSession(const QString &sessao)
{
    AppConfig::Values values;
    values.sessao = sessao;
    return SoapMobClient(AppConfig(values));
}

// Reads the id from a wrapper that opens the text and is followed at once by a line feed. With any
// other start captured(1) is an empty string, which kUuidV4 rejects, so a missing wrapper shows up
// as a failed id check.
QString comIdOf(const QString &wrapped)
{
    // Static, so the pattern is built once although comIdIsAFreshVersion4Uuid calls this 2000
    // times.
    static const QRegularExpression open(QStringLiteral("^<xml ComId=\"([^\"]*)\">\n"));
    return open.match(wrapped).captured(1);
}

} // namespace

// Checks how a job travels from plain values to the text that is sent: values are escaped, a job
// is normalized to an xml root with a ComId, its lines are indented, and the envelope is put
// around it. SoapMobClientTest gives access to the single steps, so each is pinned alone before
// whole envelopes are compared. Two tests go the other way and read an envelope back, one with the
// simulator and one with the XML helpers. Qt Test runs a slot once for each row that its _data
// slot adds, and the slots share no state.
class TstSoapEnvelope : public QObject {
    Q_OBJECT
private slots:
    void escapeXml_data()
    {
        // The column names and types must match the QFETCH calls of the test slot, as they are
        // looked up by name at run time.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("operador") << QStringLiteral("operador");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ampersand and less-than") << QStringLiteral("a&b<c") << QStringLiteral("a&amp;b&lt;c");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neil") << QStringLiteral("O&apos;Neil");
        // Shows why the order matters: if "&" were replaced after "<", the "&lt;" just produced
        // would turn into "&amp;lt;".
        QTest::newRow("all five") << QStringLiteral("&<>\"'") << QStringLiteral("&amp;&lt;&gt;&quot;&apos;");
        // "&" goes first, so an entity already in the text is escaped once more, never skipped.
        QTest::newRow("existing entity") << QStringLiteral("&lt;") << QStringLiteral("&amp;lt;");
        // Accented letters, the euro sign and even the control character U+0002 go through as they
        // are; no numeric reference is made for them.
        QTest::newRow("non-ascii untouched") << QStringLiteral("João € \u0002") << QStringLiteral("João € \u0002");
        QTest::newRow("tab untouched") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        // As references, line breaks inside a value are no line breaks of the job: the indent
        // of the envelope leaves them alone and the service reads them back unchanged.
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a&#10;b");
        // CR and LF are replaced one by one, so CR LF becomes two references in the same order. A
        // literal CR would not survive, since an XML parser turns CR LF and a lone CR into LF.
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r") << QStringLiteral("a&#13;&#10;b&#13;");
    }
    void escapeXml()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(SoapMobClientTest::escapeXml(text), escaped);
    }

    void indentXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("indented");
        QTest::newRow("one line") << QStringLiteral("<a/>") << QStringLiteral("        <a/>");
        // The text counts as the pieces between line feeds, and each piece gets eight spaces.
        // Empty text is one empty piece, so the result is eight spaces and not an empty string;
        // "<a/>\n" below has two pieces and ends in eight spaces.
        QTest::newRow("empty") << QString() << QStringLiteral("        ");
        QTest::newRow("empty line inside")
            << QStringLiteral("<a>\n\n</a>") << QStringLiteral("        <a>\n        \n        </a>");
        QTest::newRow("trailing line feed") << QStringLiteral("<a/>\n") << QStringLiteral("        <a/>\n        ");
        // The CR stays at the end of its line, before the line feed; only the line feed starts a
        // new indented line.
        QTest::newRow("carriage return is no line end")
            << QStringLiteral("a\r\nb") << QStringLiteral("        a\r\n        b");
    }
    void indentXml()
    {
        QFETCH(QString, text);
        QFETCH(QString, indented);
        QCOMPARE(SoapMobClientTest::indentXml(text), indented);
    }

    // Values without line breaks go out byte for byte as they always have.
    void oneLineValuesAsBefore_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("envelope");
        const SoapMobClient client = clientWithSession(QStringLiteral("S3SS&<>"));
        // The text mixes quotes, markup characters, a tab and accented letters but has no line
        // break, because line breaks are the one case that is written as references.
        QString job = client.buildGlassSetRegisterLogXml(
            1, QStringLiteral("R01 enviado às 10:05 \"Mesa 1\" <ok> & 'fim'\tcom tab"), QStringLiteral("/dev/ttyZT0"),
            4711, QStringLiteral("SUCESSO"));
        // Pins the id to a fixed value; otherwise the envelope could not equal a stored file
        // whatever id the builder put in.
        job.replace(QRegularExpression(QStringLiteral("ComId=\"[^\"]*\"")),
                    QStringLiteral("ComId=\"0f8fad5b-d9cb-469f-a165-70867728950e\""));
        QTest::newRow("register log") << QStringLiteral("register_log_envelope.xml")
                                      << SoapMobClientTest::buildEnvelope(client, job);
        QTest::newRow("access") << QStringLiteral("access_envelope.xml")
                                << SoapMobClientTest::buildAccessEnvelope(QStringLiteral("ana&rui<'s"),
                                                                          QStringLiteral("p\">w& ção"));
    }
    void oneLineValuesAsBefore()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, envelope);
        // The macro is a string literal joined to the path at compile time, so the fixture is
        // found from any working directory.
        QFile file(QStringLiteral(ZERNA_SOURCE_DIR "/tests/soap/fixtures/") + fixture);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // Compared as UTF-8 bytes, and the file is opened without text mode, so no line ends are
        // converted. A fixture saved with CR LF, or with an extra line feed at its end, fails
        // here.
        QCOMPARE(envelope.toUtf8(), file.readAll());
    }

    // A multi-line value reaches the service as it was written, CR LF included.
    void multiLineValueReadBackExactly()
    {
        JobServiceSimulator simulator;
        QVERIFY2(simulator.carregar(QStringLiteral(ZERNA_TEST_DATA "/jobs")), qPrintable(simulator.erro()));
        // Must be the same session as the client's below.
        simulator.setSessaoEsperada(QStringLiteral("S"));
        const SoapMobClient client = clientWithSession(QStringLiteral("S"));
        // Holds a bare LF, a CR LF and a line with leading spaces. If the breaks stayed literal,
        // the indent step would put eight more spaces in front of each following line and the
        // stored text would differ.
        const QString observacao = QStringLiteral("Erro da impressora:\nlinha 2\r\n  linha 3 recuada\r\nfim");
        const QString resultado = QStringLiteral("ERRO\nDUAS LINHAS");
        const qint64 processoId = 1001;
        const QString job =
            client.buildGlassSetRegisterLogXml(2, observacao, QStringLiteral("Mesa2"), processoId, resultado);
        // Takes the job through normalizing and then the envelope, so escaping, indenting and the
        // simulator's parsing are tested together.
        const QString envelope = SoapMobClientTest::buildEnvelope(client, SoapMobClientTest::normalizeXmlNode(job));
        QCOMPARE(simulator.responder(envelope.toUtf8()).status, 200);
        // Comes before constFirst(), which must not be called on an empty list; a failed QCOMPARE
        // leaves the test here.
        QCOMPARE(simulator.registos().size(), 1);
        QCOMPARE(simulator.registos().constFirst().observacao, observacao);
        QCOMPARE(simulator.registos().constFirst().resultado, resultado);
    }

    void removeXmlNamespace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("root declaration") << QStringLiteral("<xml xmlns=\"http://x/\" ComId=\"1\"><a/></xml>")
                                          << QStringLiteral("<xml ComId=\"1\"><a/></xml>");
        // One declaration is removed per call, so the nested "u2" stays.
        QTest::newRow("only the first") << QStringLiteral("<xml xmlns=\"u1\"><a xmlns=\"u2\"/></xml>")
                                        << QStringLiteral("<xml><a xmlns=\"u2\"/></xml>");
        // The match is not tied to the root: the first declaration goes wherever it stands,
        // together with all the white space in front of it.
        QTest::newRow("first anywhere") << QStringLiteral("<xml><a  xmlns=\"u2\"/></xml>")
                                        << QStringLiteral("<xml><a/></xml>");
        QTest::newRow("line break before") << QStringLiteral("<xml\n\txmlns=\"u\">") << QStringLiteral("<xml>");
        QTest::newRow("empty value") << QStringLiteral("<xml xmlns=\"\"/>") << QStringLiteral("<xml/>");
        // Only a plain xmlns followed directly by "=" and a double-quoted value counts, so a
        // prefix declaration is left alone.
        QTest::newRow("prefixed kept") << QStringLiteral("<xml xmlns:a=\"u\"/>")
                                       << QStringLiteral("<xml xmlns:a=\"u\"/>");
        QTest::newRow("single quotes kept") << QStringLiteral("<xml xmlns='u'/>") << QStringLiteral("<xml xmlns='u'/>");
        // White space before the attribute is part of what is matched; without it nothing is
        // removed.
        QTest::newRow("no blank before kept")
            << QStringLiteral("<xml a=\"1\"xmlns=\"u\"/>") << QStringLiteral("<xml a=\"1\"xmlns=\"u\"/>");
        QTest::newRow("case-sensitive") << QStringLiteral("<xml XMLNS=\"u\"/>") << QStringLiteral("<xml XMLNS=\"u\"/>");
        QTest::newRow("none") << QStringLiteral("<xml/>") << QStringLiteral("<xml/>");
    }
    void removeXmlNamespace()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(SoapMobClientTest::removeXmlNamespace(text), result);
    }

    void normalizeKeepsAnXmlRootWithoutItsNamespace()
    {
        // White space around the root is trimmed, while the blank lines inside it stay. The
        // existing ComId "abc" is kept and no second wrapper is added.
        const QString job = QStringLiteral("\n  <xml xmlns=\"http://brakon.pt/zerna/\" ComId=\"abc\">\n\n"
                                           "<Glass.Get/>\n\n</xml>  \n");
        QCOMPARE(SoapMobClientTest::normalizeXmlNode(job),
                 QStringLiteral("<xml ComId=\"abc\">\n\n<Glass.Get/>\n\n</xml>"));
    }

    void normalizeWrapsABareJob()
    {
        const QString wrapped = SoapMobClientTest::normalizeXmlNode(
            QStringLiteral("  <Glass.Get>\n\n<Query>LOG</Query>\n\n</Glass.Get>\n"));
        const QString comId = comIdOf(wrapped);
        // Checked first, because the comparison below builds its expected text from this same id
        // and would accept any value.
        QVERIFY2(kUuidV4.match(comId).hasMatch(), qPrintable(wrapped));
        QCOMPARE(wrapped, QStringLiteral("<xml ComId=\"") + comId
                              + QStringLiteral("\">\n<Glass.Get>\n\n<Query>LOG</Query>\n\n</Glass.Get>\n</xml>"));
    }

    void comIdIsAFreshVersion4Uuid()
    {
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString comId = comIdOf(SoapMobClientTest::normalizeXmlNode(QStringLiteral("<A/>")));
            QVERIFY2(kUuidV4.match(comId).hasMatch(), qPrintable(comId));
            const QUuid uuid(comId);
            QCOMPARE(uuid.version(), QUuid::Random);
            QCOMPARE(uuid.variant(), QUuid::DCE);
            seen.insert(comId);
        }
        // The set drops duplicates, so a smaller size means that an id was used twice. Random
        // version-4 ids leave no realistic chance of that happening by accident in 2000 calls.
        QCOMPARE(seen.size(), 2000);
    }

    void normalizeStartsWithXmlIsCaseSensitive()
    {
        // "<XML" is not the root element "xml": it gets a wrapper of its own.
        const QString wrapped = SoapMobClientTest::normalizeXmlNode(QStringLiteral("<XML xmlns=\"u\"/>"));
        QVERIFY(wrapped.startsWith(QStringLiteral("<xml ComId=\"")));
        // The job keeps its xmlns inside the new wrapper: the wrapping path does not strip the
        // namespace.
        QVERIFY(wrapped.contains(QStringLiteral("\n<XML xmlns=\"u\"/>\n</xml>")));
    }

    void mobEnvelope()
    {
        // The blank lines of the job come out as lines of eight spaces, while those of the
        // envelope itself stay empty, because only the job text goes through the indent step.
        const QString job =
            QStringLiteral("<xml ComId=\"c\">\n\n<Glass.Get>\n\n<Query>WAITING</Query>\n\n</Glass.Get>\n\n</xml>");
        const QString expected = kEnvelopeHead + QStringLiteral("    <Mob xmlns=\"") + kNs + QStringLiteral("\">\n\n")
                                 + QStringLiteral("      <Session>TOKEN-1</Session>\n\n"
                                                  "      <job>\n\n"
                                                  "        <xml ComId=\"c\">\n"
                                                  "        \n"
                                                  "        <Glass.Get>\n"
                                                  "        \n"
                                                  "        <Query>WAITING</Query>\n"
                                                  "        \n"
                                                  "        </Glass.Get>\n"
                                                  "        \n"
                                                  "        </xml>\n\n"
                                                  "      </job>\n\n"
                                                  "    </Mob>\n\n")
                                 + kEnvelopeTail;
        const QString envelope = SoapMobClientTest::buildEnvelope(clientWithSession(QStringLiteral("TOKEN-1")), job);
        QCOMPARE(envelope, expected);
        // The comparison above already implies both checks; they keep the rule in force if the
        // expected text is ever edited.
        QVERIFY(!envelope.contains(QLatin1Char('\r')));
        QVERIFY(!envelope.endsWith(QLatin1Char('\n')));
    }

    // An empty session still gives an opening and a closing tag, neither left out nor shortened to
    // an empty-element tag.
    void mobEnvelopeWithEmptySession()
    {
        const QString expected = kEnvelopeHead + QStringLiteral("    <Mob xmlns=\"") + kNs + QStringLiteral("\">\n\n")
                                 + QStringLiteral("      <Session></Session>\n\n"
                                                  "      <job>\n\n"
                                                  "        <xml ComId=\"c\"/>\n\n"
                                                  "      </job>\n\n"
                                                  "    </Mob>\n\n")
                                 + kEnvelopeTail;
        QCOMPARE(SoapMobClientTest::buildEnvelope(clientWithSession(QString()), QStringLiteral("<xml ComId=\"c\"/>")),
                 expected);
    }

    void mobEnvelopeEscapesTheSession()
    {
        const QString envelope =
            SoapMobClientTest::buildEnvelope(clientWithSession(QStringLiteral("a&b<'>\"")), QStringLiteral("<xml/>"));
        QVERIFY(envelope.contains(QStringLiteral("\n\n      <Session>a&amp;b&lt;&apos;&gt;&quot;</Session>\n\n")));
    }

    // Only the user name and password are passed in, and both are escaped; the IP and Programa
    // elements are constant text of the envelope.
    void accessEnvelope()
    {
        const QString expected = kEnvelopeHead + QStringLiteral("    <Access xmlns=\"") + kNs
                                 + QStringLiteral("\">\n\n")
                                 + QStringLiteral("      <Username>ana&amp;rui&lt;&apos;s</Username>\n\n"
                                                  "      <Password>p&quot;&gt;w&amp;</Password>\n\n"
                                                  "      <IP>Mobile</IP>\n\n"
                                                  "      <Programa>Zerna</Programa>\n\n"
                                                  "    </Access>\n\n")
                                 + kEnvelopeTail;
        QCOMPARE(SoapMobClientTest::buildAccessEnvelope(QStringLiteral("ana&rui<'s"), QStringLiteral("p\">w&")),
                 expected);
    }

    void envelopesAreWellFormed()
    {
        // What is sent must read back as XML, with the job's elements inside <job>.
        const SoapMobClient client = clientWithSession(QStringLiteral("s&<"));
        const QString mob = SoapMobClientTest::buildEnvelope(
            client, SoapMobClientTest::normalizeXmlNode(QStringLiteral("<Glass.Get><Query>R01</Query></Glass.Get>")));
        // Must outlive the nodes taken from it, since a pugi::xml_node is only a handle into its
        // document.
        const soap_xml::Document document = soap_xml::_parseDocument(mob);
        const pugi::xml_node job = soap_xml::_firstElementByName(*document, "job");
        QVERIFY(job);
        // "R01" stands in the Query child, so this also shows that the text of an element includes
        // that of nested elements.
        QCOMPARE(soap_xml::_text(soap_xml::_firstChildElementByName(job, "xml"), "Glass.Get"), QStringLiteral("R01"));
        QCOMPARE(soap_xml::_text(soap_xml::_firstElementByName(*document, "Mob"), "Session"), QStringLiteral("s&<"));

        const QString access = SoapMobClientTest::buildAccessEnvelope(QStringLiteral("u&"), QStringLiteral("<p>"));
        const soap_xml::Document accessDocument = soap_xml::_parseDocument(access);
        const pugi::xml_node accessElement = soap_xml::_firstElementByName(*accessDocument, "Access");
        QCOMPARE(soap_xml::_text(accessElement, "Username"), QStringLiteral("u&"));
        QCOMPARE(soap_xml::_text(accessElement, "Password"), QStringLiteral("<p>"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSoapEnvelope)
#include "tst_soap_envelope.moc"
