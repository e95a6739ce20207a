// Reading job-service replies: the document tree, service errors and faults, the Message
// element, element finding and the reply preview, including malformed and hostile replies.

#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_xml_p.h"

#include <QTest>

#include <functional>
#include <optional>

namespace S = soap_xml;

namespace {

// The angle brackets in the fallback text keep it apart from the messages the tests expect, so a
// call that wrongly succeeds shows up clearly in a failed comparison. Exceptions of unrelated
// types are not caught.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const SoapMobException &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

// Inserts the markup unescaped inside MobResponse and adds no MobResult of its own. Rows can
// therefore leave that element out, misspell it or place a Message beside it.
QString mobReply(const QString &result)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse xmlns=\"http://brakon.pt/zerna/\">")
           + result + QStringLiteral("</MobResponse></soap:Body></soap:Envelope>");
}

// "name=trimmed inner text" of the node found, "-" for a null node, or the exception's message.
QString outcome(const std::function<pugi::xml_node()> &find)
{
    // The lookup runs inside the try because finding a node can itself throw. The node must belong
    // to a document that the caller still holds, since its name and text are read here.
    try {
        const pugi::xml_node node = find();
        // The name is printed as written in the document, prefix included, so a:Message shows that
        // a prefixed element was matched by its local name.
        return node ? QString::fromUtf8(node.name()) + QLatin1Char('=') + S::_innerText(node).trimmed()
                    : QStringLiteral("-");
    } catch (const SoapMobException &e) {
        return e.message();
    }
}

// Keeps the order of the list, so comparisons check the order of the matches as well as their
// content. An empty list gives an empty string.
QString names(const QList<pugi::xml_node> &nodes)
{
    QStringList list;
    for (const pugi::xml_node &node : nodes) {
        list.append(QString::fromUtf8(node.name()) + QLatin1Char('=') + S::_innerText(node).trimmed());
    }
    return list.join(QLatin1Char(','));
}

} // namespace

// Exercises the XML helpers on literal text, with no client or service involved. Most tests are a
// table slot and a checking slot that QtTest pairs by the _data suffix. The checks parse first and
// then search, and they keep the document in a local variable because the nodes found are only
// handles into it. No state is shared between tests, so a row can be added or run alone.
class TstSoapReply : public QObject {
    Q_OBJECT
private slots:
    // --- The document tree -----------------------------------------------------------

    void invalidDocumentsAreRefused_data()
    {
        // One column is enough, because each row must end in the same message. The first rows are
        // not well-formed XML at all; the later ones are there because the parser alone would let
        // them through.
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral(" \n\t ");
        QTest::newRow("plain text") << QStringLiteral("Serviço indisponível");
        // The br element is never closed, so the body end tag does not match. An HTML page whose
        // tags all balanced would not be refused for this reason.
        QTest::newRow("html") << QStringLiteral("<html><body>Erro<br></body></html>");
        QTest::newRow("truncated inside an element") << QStringLiteral("<r><MobResult><Message>");
        QTest::newRow("truncated inside a tag") << QStringLiteral("<r><MobResult><Mess");
        QTest::newRow("truncated end tag") << QStringLiteral("<r>x</r");
        QTest::newRow("mismatched end tag") << QStringLiteral("<r></q>");
        QTest::newRow("bad name") << QStringLiteral("<1r/>");
        QTest::newRow("unterminated cdata") << QStringLiteral("<r><![CDATA[x</r>");
        QTest::newRow("unterminated comment") << QStringLiteral("<r><!-- x</r>");
        // The rest are read by pugixml into values that would be silently wrong; refused here as
        // a conforming XML reader refuses them.
        QTest::newRow("two root elements") << QStringLiteral("<r/><r/>");
        // XML predefines only lt, gt, amp, quot and apos. The HTML entity nbsp needs a declaration
        // and is refused, not left in the text as typed.
        QTest::newRow("undeclared entity") << QStringLiteral("<r>&nbsp;</r>");
        QTest::newRow("bare ampersand") << QStringLiteral("<r>A & B</r>");
        QTest::newRow("ampersand without semicolon") << QStringLiteral("<r>&amp</r>");
        QTest::newRow("empty char reference") << QStringLiteral("<r>&#;</r>");
        QTest::newRow("bad hex reference") << QStringLiteral("<r>&#xZZ;</r>");
        // NUL is not an XML character in any notation. pugixml hands out values as C strings, so
        // accepting it would cut "a", NUL, "b" down to "a".
        QTest::newRow("NUL reference") << QStringLiteral("<r>a&#0;b</r>");
        QTest::newRow("NUL hex reference") << QStringLiteral("<r>a&#x0;b</r>");
        QTest::newRow("raw NUL") << (QStringLiteral("<r>a") + QChar(0) + QStringLiteral("b</r>"));
        // Code points D800 to DFFF are halves of UTF-16 pairs, not characters, so a reference to
        // one has no valid UTF-8 form.
        QTest::newRow("surrogate reference") << QStringLiteral("<r>&#xD800;</r>");
        // One past the last Unicode code point, 10FFFF, which pins the upper limit exactly.
        QTest::newRow("reference past U+10FFFF") << QStringLiteral("<r>&#x110000;</r>");
        // The number is far beyond a 32-bit integer. Digits added up without a limit could wrap
        // round and land on an acceptable code point.
        QTest::newRow("huge reference") << QStringLiteral("<r>&#99999999999999999999;</r>");
        // References in attribute values are checked as well as those in element text.
        QTest::newRow("undeclared entity in attribute") << QStringLiteral("<r a=\"&x;\"/>");
        // A SOAP message carries no document type declaration; with it go entity tricks.
        QTest::newRow("doctype") << QStringLiteral("<!DOCTYPE r><r/>");
        QTest::newRow("external entity") << QStringLiteral(
            "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
            "<r><MobResult><Message>&xxe;</Message></MobResult></r>");
        QTest::newRow("parameter entity")
            << QStringLiteral("<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x.dtd\"> %p;]><r/>");
        // Each level repeats the one before ten times, so lol9 stands for 10 x 10 x 10 = 1000
        // copies of "lol". Refusing the declaration means that nothing is expanded.
        QTest::newRow("billion laughs") << QStringLiteral(
            "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
            "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
            "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
            "<!ENTITY lol9 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
            "<lolz>&lol9;</lolz>");
        // Even a short entity that is properly declared inside the document is refused: the
        // presence of the DOCTYPE decides, not what it contains.
        QTest::newRow("internal entity") << QStringLiteral(
            "<!DOCTYPE r [<!ENTITY e \"sessao\">]><r><Sessao>&e;</Sessao></r>");
    }
    void invalidDocumentsAreRefused()
    {
        QFETCH(QString, text);
        // The result of the parse is ignored because only the exception matters; a document that
        // was accepted would give "<no exception>" and fail.
        QCOMPARE(messageOf([&] { S::_parseDocument(text); }), QStringLiteral("Resposta SOAP/XML inválida."));
        // For the same text _soapErrorMessage returns nothing instead of throwing. A caller
        // holding an unreadable error page can then fall back to another message, such as the HTTP
        // status.
        QCOMPARE(S::_soapErrorMessage(text), std::nullopt);
    }

    void validDocumentsAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inner");
        QTest::newRow("declaration, comment and PI around")
            << QStringLiteral("<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?>\n<r>a</r>\n<!-- d -->\n")
            << QStringLiteral("a");
        // A leading U+FEFF is dropped rather than taken as text before the root element, which
        // would make the document malformed.
        QTest::newRow("byte order mark") << (QChar(0xFEFF) + QStringLiteral("<r>a</r>")) << QStringLiteral("a");
        // The body was decoded already by its HTTP charset; a declared encoding changes nothing.
        QTest::newRow("declared latin-1")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>ção</r>") << QStringLiteral("ção");
        QTest::newRow("predefined entities")
            << QStringLiteral("<r>&lt;&amp;&gt;&quot;&apos;</r>") << QStringLiteral("<&>\"'");
        // Decimal 231 is ç and hexadecimal E3 is ã. 1F600 lies outside the BMP, so it becomes two
        // UTF-16 units in the QString and must survive the conversion whole.
        QTest::newRow("character references")
            << QStringLiteral("<r>&#231;&#xE3;&#x1F600;</r>") << QStringLiteral("çã\U0001F600");
        // XML 1.0 does not allow the control characters 2 and 3, yet they are accepted here as
        // references, raw and in CDATA. A stricter character check would break these three rows.
        QTest::newRow("STX/ETX as references")
            << QStringLiteral("<r>&#2;R01&#x3;</r>") << QStringLiteral("\u0002R01\u0003");
        QTest::newRow("STX/ETX raw") << QStringLiteral("<r>\u0002R01\u0003</r>") << QStringLiteral("\u0002R01\u0003");
        QTest::newRow("STX/ETX in CDATA")
            << QStringLiteral("<r><![CDATA[\u0002R01&<\u0003]]></r>") << QStringLiteral("\u0002R01&<\u0003");
        // Line ends are kept as sent: a CR LF of an R01 file reaches the table unchanged.
        QTest::newRow("CR LF kept") << QStringLiteral("<r>a\r\nb\rc</r>") << QStringLiteral("a\r\nb\rc");
        // The references 13 and 10 give the same two characters as a raw CR LF, and they too must
        // not be folded into a single line feed.
        QTest::newRow("CR LF reference kept") << QStringLiteral("<r>a&#13;&#10;b</r>") << QStringLiteral("a\r\nb");
        // Ampersands start a reference only in text and attribute values. The check for bad
        // references has to skip comments, processing instructions and CDATA, or it would refuse
        // this valid document; only the CDATA ampersand reaches the text.
        QTest::newRow("ampersands in comment, CDATA and PI")
            << QStringLiteral("<r><!-- & --><?p & ?><![CDATA[&]]></r>") << QStringLiteral("&");
    }
    void validDocumentsAreRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, inner);
        const S::Document document = S::_parseDocument(text);
        // The text is read from the root element, so comments and instructions before or after it
        // play no part.
        QCOMPARE(S::_innerText(document->document_element()), inner);
    }

    void deepNestingIsHandled()
    {
        // Nothing walks the tree recursively, so a hostile depth cannot exhaust the stack.
        const int depth = 200000;
        QString text;
        // One level takes 3 characters to open and 4 to close, 7 in all. Reserving 8 per level
        // leaves room for the Error element, so the string need not grow while it is built.
        text.reserve(depth * 8);
        for (int i = 0; i < depth; ++i) {
            text += QStringLiteral("<a>");
        }
        // Placed at the innermost level, so the search has to go down through all 200000 elements
        // and cannot stop early.
        text += QStringLiteral("<Error>fundo</Error>");
        for (int i = 0; i < depth; ++i) {
            text += QStringLiteral("</a>");
        }
        QCOMPARE(S::_soapErrorMessage(text), std::optional<QString>(QStringLiteral("fundo")));
    }

    // --- Service errors and faults -------------------------------------------------------

    void soapErrorMessage_data()
    {
        // The dash stands for std::nullopt, because an empty string in the table could not be told
        // apart from an empty message.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // "-" for none
        QTest::newRow("nothing") << mobReply(QStringLiteral("<MobResult><Message/></MobResult>"))
                                 << QStringLiteral("-");
        QTest::newRow("error deep in the result") << mobReply(QStringLiteral(
            "<MobResult><Message><Linha><Error>\n  Sessão inválida \n</Error></Linha></Message></MobResult>"))
                                                  << QStringLiteral("Sessão inválida");
        // The first Error decides alone: it is blank, so "depois" is not read. The login reply
        // follows another rule, where a blank Error is passed over and the next one is used, so
        // the two lookups cannot simply be merged.
        QTest::newRow("first error blank, later error with text") << mobReply(
            QStringLiteral("<MobResult><Error> </Error><Message><Error>depois</Error></Message></MobResult>"))
                                                                  << QStringLiteral("-");
        QTest::newRow("first error empty element")
            << QStringLiteral("<r><Error/><Error>x</Error></r>") << QStringLiteral("-");
        // The message is the whole text below Error, in document order: "um", the space between
        // the elements, then "dois".
        QTest::newRow("error text in child elements")
            << QStringLiteral("<r><Error><a>um</a> <b>dois</b></Error></r>") << QStringLiteral("um dois");
        QTest::newRow("error in CDATA") << QStringLiteral("<r><Error><![CDATA[ <falha> ]]></Error></r>")
                                        << QStringLiteral("<falha>");
        QTest::newRow("prefixed error") << QStringLiteral("<r xmlns:b=\"u\"><b:Error>pref</b:Error></r>")
                                        << QStringLiteral("pref");
        QTest::newRow("lower-case error") << QStringLiteral("<r><error>x</error></r>") << QStringLiteral("-");
        QTest::newRow("ERROR") << QStringLiteral("<r><ERROR>x</ERROR></r>") << QStringLiteral("-");
        // Error has priority even though the Fault stands first in the document.
        QTest::newRow("error wins over fault")
            << QStringLiteral("<r><Fault><faultstring>f</faultstring></Fault><Error>e</Error></r>")
            << QStringLiteral("e");
        // Only the trimmed faultstring is reported; the code beside it is left out. Both Fault and
        // faultstring are found whatever the prefix.
        QTest::newRow("fault string") << QStringLiteral(
            "<s:Envelope xmlns:s=\"u\"><s:Body><s:Fault><faultcode>s:Server</faultcode>"
            "<faultstring> Falhou </faultstring></s:Fault></s:Body></s:Envelope>")
                                      << QStringLiteral("Falhou");
        QTest::newRow("fault string deep")
            << QStringLiteral("<r><Fault><detail><faultstring>fundo</faultstring></detail></Fault></r>")
            << QStringLiteral("fundo");
        // With no faultstring element the text of the whole Fault is used, and trimming removes
        // the line breaks around the code.
        QTest::newRow("fault without fault string")
            << QStringLiteral("<r><Fault>\n<faultcode>Client</faultcode>\n</Fault></r>") << QStringLiteral("Client");
        // A faultstring that is there but blank gives no message, whatever else the fault holds.
        QTest::newRow("blank fault string")
            << QStringLiteral("<r><Fault><faultcode>Client</faultcode><faultstring/></Fault></r>")
            << QStringLiteral("-");
        // A Fault with no text yields no message here, although _message still throws for one, as
        // its own table shows.
        QTest::newRow("blank fault") << QStringLiteral("<r><Fault> </Fault></r>") << QStringLiteral("-");
        // A faultstring counts only inside a Fault.
        QTest::newRow("faultstring outside fault")
            << QStringLiteral("<r><faultstring>x</faultstring></r>") << QStringLiteral("-");
        QTest::newRow("not xml") << QStringLiteral("<html>") << QStringLiteral("-");
    }
    void soapErrorMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Turns the dash back into an empty optional, so an absent message and an empty string
        // stay different in the comparison.
        const std::optional<QString> expected = message == QStringLiteral("-") ? std::nullopt : std::optional(message);
        QCOMPARE(S::_soapErrorMessage(text), expected);
        const QString thrown = messageOf([&] { S::_throwIfSoapError(*S::_parseDocument(text)); });
        // The "<html>" row is left out because its text cannot be parsed: the exception caught
        // above then comes from _parseDocument, not from the error check. For the other rows the
        // two functions must agree, throwing exactly when a message exists.
        if (text != QStringLiteral("<html>")) {
            QCOMPARE(thrown, expected.value_or(QStringLiteral("<no exception>")));
        }
    }

    void message_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // the Message found, or the exception's message
        QTest::addColumn<QString>("optional"); // the same for _optionalMessage; "-" for nothing
        // A Message that exists is returned alike by both lookups. They differ only when something
        // is missing: the columns then hold an exception text for _message and a dash for
        // _optionalMessage.
        QTest::newRow("child message") << mobReply(QStringLiteral("<MobResult><Message><a>1</a></Message></MobResult>"))
                                       << QStringLiteral("Message=1") << QStringLiteral("Message=1");
        QTest::newRow("prefixed message")
            << mobReply(QStringLiteral("<MobResult xmlns:a=\"u\"><a:Message>p</a:Message></MobResult>"))
            << QStringLiteral("a:Message=p") << QStringLiteral("a:Message=p");
        // A direct child of MobResult is preferred to a nested Message, even when the nested one
        // comes first in the document. The next row shows the deeper one used when there is no
        // such child.
        QTest::newRow("child message before a deeper earlier one")
            << mobReply(
                   QStringLiteral("<MobResult><W><Message>fundo</Message></W><Message>filho</Message></MobResult>"))
            << QStringLiteral("Message=filho") << QStringLiteral("Message=filho");
        QTest::newRow("deep message when no child")
            << mobReply(QStringLiteral("<MobResult><W><Message>fundo</Message></W></MobResult>"))
            << QStringLiteral("Message=fundo") << QStringLiteral("Message=fundo");
        // The search stays inside MobResult, so a Message beside it does not count for either
        // lookup.
        QTest::newRow("message outside MobResult ignored")
            << mobReply(QStringLiteral("<Message>fora</Message><MobResult/>"))
            << QStringLiteral("Resposta sem Message.") << QStringLiteral("-");
        QTest::newRow("lower-case message") << mobReply(QStringLiteral("<MobResult><message>x</message></MobResult>"))
                                            << QStringLiteral("Resposta sem Message.") << QStringLiteral("-");
        // For _optionalMessage a missing MobResult is the same as a missing Message: both give a
        // null node. In _message each has its own text.
        QTest::newRow("no MobResult") << mobReply(QStringLiteral("<Message>x</Message>"))
                                      << QStringLiteral("Resposta sem MobResult.") << QStringLiteral("-");
        QTest::newRow("lower-case mobresult") << mobReply(QStringLiteral("<mobResult><Message>x</Message></mobResult>"))
                                              << QStringLiteral("Resposta sem MobResult.") << QStringLiteral("-");
        // A Fault is reported before the Message is looked at, although one is present. It throws
        // from _optionalMessage too, so "optional" covers absence only, not service failures.
        QTest::newRow("blank fault") << QStringLiteral("<r><Fault>  </Fault><MobResult><Message/></MobResult></r>")
                                     << QStringLiteral("SOAP Fault: ") << QStringLiteral("SOAP Fault: ");
        // This path uses the whole text of the Fault, not just the faultstring: "c", the space
        // between the elements and "s".
        QTest::newRow("fault with text") << QStringLiteral(
            "<r><Fault><faultcode>c</faultcode> <faultstring>s</faultstring></Fault></r>")
                                         << QStringLiteral("SOAP Fault: c s") << QStringLiteral("SOAP Fault: c s");
    }
    void message()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, optional);
        // Both lookups run on the same parsed tree, and outcome reads the nodes they return, so
        // the document must live until the end of the test.
        const S::Document document = S::_parseDocument(text);
        QCOMPARE(outcome([&] { return S::_message(*document); }), message);
        QCOMPARE(outcome([&] { return S::_optionalMessage(*document); }), optional);
    }

    // --- Element finding -------------------------------------------------------------------

    void elementFinding()
    {
        // The tree mixes three namespaces, an Item nested in an Item, a lower-case item and an
        // Item below another element, so matching by name, case and depth can be told apart in one
        // document.
        const S::Document document = S::_parseDocument(QStringLiteral("<a:Root xmlns:a=\"u1\" xmlns=\"u2\">"
                                                                      "<Item>1<Item>1.1</Item></Item>"
                                                                      "<b:Item xmlns:b=\"u3\">2</b:Item>"
                                                                      "<item>no</item>"
                                                                      "<Other><Item>3</Item></Other>"
                                                                      "</a:Root>"));
        const pugi::xml_node root = document->document_element();

        // Matches come in document order, a parent before its own descendants. The first prints
        // 11.1 because its text is its own "1" followed by the nested "1.1".
        QCOMPARE(names(S::_elementsByName(*document, "Item")), QStringLiteral("Item=11.1,Item=1.1,b:Item=2,Item=3"));
        // Searching from the document includes the root element, whose text joins 1, 1.1, 2, no
        // and 3 into 11.12no3. Started from the root itself, as below, the same search finds
        // nothing.
        QCOMPARE(names(S::_elementsByName(*document, "Root")), QStringLiteral("a:Root=11.12no3"));
        // The node itself is not among its own descendants.
        QVERIFY(S::_elementsByName(root, "Root").isEmpty());
        // Only direct children count: the nested Item 1.1 and the Item below Other are left out,
        // while the prefixed one stays.
        QCOMPARE(names(S::_childElementsByName(root, "Item")), QStringLiteral("Item=11.1,b:Item=2"));
        QVERIFY(S::_childElementsByName(root, "Missing").isEmpty());
        QCOMPARE(S::_innerText(S::_firstElementByName(root, "Item")), QStringLiteral("11.1"));
        QVERIFY(!S::_firstElementByName(root, "ITEM"));
        // The name asked for must be a local name without its prefix. Here the search also starts
        // at the root, which is not among its own descendants.
        QVERIFY(!S::_firstElementByName(root, "a:Root"));
        // Chains two lookups: Other is found first, then its own child Item, which gives 3 and not
        // the earlier Item of the root.
        QCOMPARE(S::_innerText(S::_firstChildElementByName(S::_firstElementByName(root, "Other"), "Item")),
                 QStringLiteral("3"));
        QVERIFY(!S::_firstChildElementByName(root, "Nope"));
    }

    void text_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("text");
        QTest::newRow("trimmed") << QStringLiteral("<r><V>\n  valor \t</V></r>") << QStringLiteral("valor");
        QTest::newRow("first of two") << QStringLiteral("<r><V>1</V><V>2</V></r>") << QStringLiteral("1");
        // Unlike the session lookup of the login, _text does not go deeper than the direct
        // children, so a nested V counts as missing.
        QTest::newRow("direct child only") << QStringLiteral("<r><w><V>fundo</V></w></r>") << QString();
        // A missing element and an empty one both give an empty string. Code that needs to tell
        // them apart has to look up the element itself.
        QTest::newRow("missing") << QStringLiteral("<r/>") << QString();
        QTest::newRow("empty element") << QStringLiteral("<r><V/></r>") << QString();
        // Text from nested elements and CDATA is joined without separators, a, b, c and d, while
        // the comment and the processing instruction add nothing.
        QTest::newRow("nested text and CDATA")
            << QStringLiteral("<r><V>a<b>b<![CDATA[c]]></b><!-- no --><?p no?>d</V></r>") << QStringLiteral("abcd");
        QTest::newRow("prefixed") << QStringLiteral("<r xmlns:x=\"u\"><x:V>p</x:V></r>") << QStringLiteral("p");
        QTest::newRow("case-sensitive") << QStringLiteral("<r><v>x</v></r>") << QString();
    }
    void text()
    {
        QFETCH(QString, xml);
        QFETCH(QString, text);
        const S::Document document = S::_parseDocument(xml);
        QCOMPARE(S::_text(document->document_element(), "V"), text);
    }

    void innerTextKeepsWhitespaceOnlyText()
    {
        // pugixml drops text made only of white space by default, so this holds only if the parser
        // is told to keep it. The result is x, the space after a, the space in b, the line break
        // and y.
        const S::Document document = S::_parseDocument(QStringLiteral("<r><a>x</a> <b> </b>\n<c>y</c></r>"));
        QCOMPARE(S::_innerText(document->document_element()), QStringLiteral("x  \ny"));
        QCOMPARE(S::_innerText(S::_firstElementByName(*document, "b")), QStringLiteral(" "));
    }

    // --- Preview ---------------------------------------------------------------------------

    void responsePreview_data()
    {
        // The limit is 300 characters of collapsed text, and the dots are added after it, so the
        // longest preview has 303. The rows with 300 and 301 fix the limit on both sides.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // Each run of spaces, tabs and line breaks becomes one space, and the runs at both ends
        // disappear.
        QTest::newRow("white space collapsed") << QStringLiteral("  a \n\t b\r\n\r\nc  ") << QStringLiteral("a b c");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("exactly 300") << QString(300, QLatin1Char('x')) << QString(300, QLatin1Char('x'));
        QTest::newRow("301") << QString(301, QLatin1Char('x'))
                             << (QString(300, QLatin1Char('x')) + QStringLiteral("..."));
        QTest::newRow("350") << QString(350, QLatin1Char('y'))
                             << (QString(300, QLatin1Char('y')) + QStringLiteral("..."));
        // Collapsing comes before counting. The raw text has 150 + 5 + 149 = 304 characters, but
        // the five blanks shrink to one, giving exactly 300 and no dots.
        QTest::newRow("300 after collapsing")
            << (QString(150, QLatin1Char('a')) + QStringLiteral(" \n \n ") + QString(149, QLatin1Char('b')))
            << (QString(150, QLatin1Char('a')) + QLatin1Char(' ') + QString(149, QLatin1Char('b')));
        // Counted in characters: a character outside the BMP counts once and is never split.
        const QString emoji = QStringLiteral("\U0001F600");
        // In a QString these 300 characters take 600 UTF-16 units, so a limit on size() would cut
        // the text in half. One more character, in the next row, is what brings the dots.
        QTest::newRow("300 characters beyond the BMP") << emoji.repeated(300) << emoji.repeated(300);
        QTest::newRow("301 characters beyond the BMP")
            << emoji.repeated(301) << (emoji.repeated(300) + QStringLiteral("..."));
    }
    void responsePreview()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(S::_responsePreview(text), preview);
    }
};

// No window system is needed. The moc output has to be included after the class, since Q_OBJECT is
// used in a source file.
QTEST_GUILESS_MAIN(TstSoapReply)
#include "tst_soap_reply.moc"
