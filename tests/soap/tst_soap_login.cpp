// The login operation: reading Access replies, and the whole exchange against a local HTTPS
// job service.

#include "build_settings.h"
#include "services/jobservice/soap_mob_client.h"
#include "services/jobservice/soap_xml_p.h"
#include "support/await_task.h"
#include "support/https_job_service.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The service namespace with the operation name appended directly, so the namespace has to end in
// its own separator. The end-to-end test compares it with the SOAPAction header, and the failure
// test uses it to build the expected log line.
const QString kAccessAction = QString::fromUtf8(BuildSettings::soapNamespace) + QStringLiteral("Access");

// Puts the given markup inside AccessResponse without escaping or checking it. Rows can therefore
// pass a Fault, an Error, elements beside AccessResult or broken XML. The soap prefix is declared
// on the envelope, so a row may use soap:Fault without declaring it again.
QString accessReply(const QString &result)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<AccessResponse xmlns=\"http://brakon.pt/zerna/\">")
           + result + QStringLiteral("</AccessResponse></soap:Body></soap:Envelope>");
}

// Sets three fields and leaves the others at their defaults. The company matters most to the
// tests: it is what a login result shows when the reply names no company.
SoapMobClient clientFor(const QString &servidorSoap, const QString &empresa)
{
    AppConfig::Values values;
    values.servidorSoap = servidorSoap;
    values.empresa = empresa;
    values.sessao = QStringLiteral("sessao-antiga"); // never used by the login
    return SoapMobClient(AppConfig(values));
}

// "empresa|utilizador|sessao|servidor", or the exception's message.
QString outcome(const std::function<LoginResult()> &login)
{
    // Only SoapMobException is turned into text; an exception of an unrelated type escapes to
    // QtTest instead of being compared as if it were an expected message.
    try {
        const LoginResult r = login();
        // Empty fields keep their place in the joined text, so a login without a server ends in a
        // bar: "EMP|enviado|T2|" has company, user and session, then nothing.
        return QStringList{r.empresa(), r.utilizador(), r.sessao(), r.servidor()}.join(QLatin1Char('|'));
    } catch (const SoapMobException &e) {
        return e.message();
    }
}

// Every message logged while it lives.
class LogCapture {
public:
    // Installing a handler returns the one it replaces, which is kept so that the destructor can
    // put it back. Instances must therefore end in the reverse order of their creation.
    LogCapture() { _previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    // The list is static because Qt takes a plain function as message handler, with no object to
    // reach. It outlives each LogCapture and is not emptied by a new one, so a test clears it
    // before use and can still read it after the capture has ended.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category goes in front of the message, so a check on a line covers both. A null
        // category becomes an empty string, which leaves the line starting with a space.
        lines().append(QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + message);
    }
    QtMessageHandler _previous;
};

} // namespace

// Tests login at two levels. The parseAccess rows hand reply text straight to the client, while
// the autenticar tests start a local service, queue its replies, build a client on its URL and
// await the returned task. Replies must be queued before the call that consumes them. Each test
// makes its own service and client, so only the trusted CA and the static log list are shared
// between tests.
class TstSoapLogin : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once before the other tests, so the CA is trusted before a client
    // opens its first HTTPS connection.
    void initTestCase() { HttpsJobService::trustCaInProcess(); }

    // QtTest pairs this slot with parseAccess by the _data suffix and runs parseAccess once for
    // each row. In the expected texts, EMP is the client's own company and "enviado" the user name
    // passed in; seeing either means the reply gave no usable value for that field.
    void parseAccess_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected"); // "empresa|utilizador|sessao|servidor" or the message

        QTest::newRow("all four") << accessReply(
            QStringLiteral("<AccessResult><Sessao>T1</Sessao><Empresa>E9</Empresa>"
                           "<Utilizador>u@s</Utilizador><Server>srv2</Server></AccessResult>"))
                                  << QStringLiteral("E9|u@s|T1|srv2");
        // An empty element counts as absent, so the search goes on to the next accepted name. The
        // reply has no company, user or server: the first two fall back to EMP and "enviado", and
        // the server stays empty.
        QTest::newRow("empty Sessao, Session with text")
            << accessReply(QStringLiteral("<AccessResult><Sessao></Sessao><Session>T2</Session></AccessResult>"))
            << QStringLiteral("EMP|enviado|T2|");
        QTest::newRow("blank Sessao, session with text")
            << accessReply(QStringLiteral("<AccessResult><Sessao> \n </Sessao><session>T3</session></AccessResult>"))
            << QStringLiteral("EMP|enviado|T3|");
        QTest::newRow("only Access") << accessReply(QStringLiteral("<AccessResult><Access>T4</Access></AccessResult>"))
                                     << QStringLiteral("EMP|enviado|T4|");
        QTest::newRow("only access") << accessReply(QStringLiteral("<AccessResult><access>T5</access></AccessResult>"))
                                     << QStringLiteral("EMP|enviado|T5|");
        // Priority follows the list of names, not the order in the document: Access comes first in
        // the reply, yet the text of Sessao is taken.
        QTest::newRow("earlier name wins")
            << accessReply(QStringLiteral("<AccessResult><Access>A</Access><Sessao>S</Sessao></AccessResult>"))
            << QStringLiteral("EMP|enviado|S|");
        // Line breaks, tabs and spaces around the session must go, because pretty-printed replies
        // would otherwise make them part of the token.
        QTest::newRow("session trimmed") << accessReply(
            QStringLiteral("<AccessResult><Sessao>\r\n\t  T6 \n</Sessao></AccessResult>"))
                                         << QStringLiteral("EMP|enviado|T6|");
        QTest::newRow("session at any depth")
            << accessReply(QStringLiteral("<AccessResult><Dados><Sessao>T7</Sessao></Dados></AccessResult>"))
            << QStringLiteral("EMP|enviado|T7|");
        // Elements are matched by local name alone. The prefix is ignored, and the namespace "u"
        // differs from the one in the envelope without causing a mismatch.
        QTest::newRow("prefixed elements") << accessReply(QStringLiteral(
            "<a:AccessResult xmlns:a=\"u\"><a:Sessao>T8</a:Sessao><a:Empresa>E8</a:Empresa></a:AccessResult>"))
                                           << QStringLiteral("E8|enviado|T8|");
        // CDATA content is taken literally, so the bare ampersand is legal here and stays in the
        // session as T&9.
        QTest::newRow("session in CDATA")
            << accessReply(QStringLiteral("<AccessResult><Sessao><![CDATA[T&9]]></Sessao></AccessResult>"))
            << QStringLiteral("EMP|enviado|T&9|");
        // These rows cover the alternative names for company, user and server. Removing a name
        // from the lookup would make its field fall back to EMP, "enviado" or an empty server.
        QTest::newRow("Enterprise, Username, Servidor")
            << accessReply(QStringLiteral("<AccessResult><Session>T</Session><Enterprise>E</Enterprise>"
                                          "<Username>U</Username><Servidor>S</Servidor></AccessResult>"))
            << QStringLiteral("E|U|T|S");
        QTest::newRow("enterprise, User")
            << accessReply(QStringLiteral("<AccessResult><Session>T</Session><enterprise>e</enterprise>"
                                          "<User>U2</User></AccessResult>"))
            << QStringLiteral("e|U2|T|");
        QTest::newRow("user") << accessReply(
            QStringLiteral("<AccessResult><Session>T</Session><user>u3</user></AccessResult>"))
                              << QStringLiteral("EMP|u3|T|");
        QTest::newRow("Email") << accessReply(
            QStringLiteral("<AccessResult><Session>T</Session><Email>a@b.pt</Email></AccessResult>"))
                               << QStringLiteral("EMP|a@b.pt|T|");
        // Utilizador is present but empty, so it neither wins nor stops the search, and Email
        // supplies the user.
        QTest::newRow("blank Utilizador, Email with text") << accessReply(
            QStringLiteral("<AccessResult><Session>T</Session><Utilizador/><Email>m@n</Email></AccessResult>"))
                                                           << QStringLiteral("EMP|m@n|T|");
        // Blank elements must not overwrite known values: the single space in Empresa and the
        // empty Utilizador both lead to the fallbacks.
        QTest::newRow("blank company and user fall back") << accessReply(
            QStringLiteral("<AccessResult><Session>T</Session><Empresa> </Empresa><Utilizador/></AccessResult>"))
                                                          << QStringLiteral("EMP|enviado|T|");
        // Servidor stands first in the reply, but Server is the preferred name, so A is returned
        // and B ignored.
        QTest::newRow("Server before Servidor")
            << accessReply(QStringLiteral("<AccessResult><Session>T</Session><Servidor>B</Servidor>"
                                          "<Server>A</Server></AccessResult>"))
            << QStringLiteral("EMP|enviado|T|A");
        QTest::newRow("case matters: SESSAO is not a session name")
            << accessReply(QStringLiteral("<AccessResult><SESSAO>T</SESSAO></AccessResult>"))
            << QStringLiteral("Access autenticou sem devolver Sessao/Session.");
        // Only the first element of a name is looked at.
        QTest::newRow("first Sessao blank, second with text")
            << accessReply(QStringLiteral("<AccessResult><Sessao/><Sessao>T</Sessao></AccessResult>"))
            << QStringLiteral("Access autenticou sem devolver Sessao/Session.");
        // Company and user alone do not make a login. Without a session the reply is refused,
        // rather than giving a result with an empty session.
        QTest::newRow("no session, with company and user")
            << accessReply(
                   QStringLiteral("<AccessResult><Empresa>E</Empresa><Utilizador>U</Utilizador></AccessResult>"))
            << QStringLiteral("Access autenticou sem devolver Sessao/Session.");
        QTest::newRow("empty AccessResult") << accessReply(QStringLiteral("<AccessResult/>"))
                                            << QStringLiteral("Access autenticou sem devolver Sessao/Session.");
        // The session is searched only inside AccessResult. The Sessao beside it has text but is
        // not used, so the reply counts as having no session.
        QTest::newRow("session outside AccessResult")
            << accessReply(QStringLiteral("<Sessao>T</Sessao><AccessResult><Empresa>E</Empresa></AccessResult>"))
            << QStringLiteral("Access autenticou sem devolver Sessao/Session.");
        // A missing AccessResult has its own message, different from an AccessResult without a
        // session. The next row shows that the element name is compared case by case.
        QTest::newRow("no AccessResult") << accessReply(QStringLiteral("<Sessao>T</Sessao>"))
                                         << QStringLiteral("Resposta sem AccessResult.");
        QTest::newRow("lower-case accessResult")
            << accessReply(QStringLiteral("<accessResult><Sessao>T</Sessao></accessResult>"))
            << QStringLiteral("Resposta sem AccessResult.");
        QTest::newRow("not xml") << QStringLiteral("Bad Gateway") << QStringLiteral("Resposta SOAP/XML inválida.");
        QTest::newRow("empty") << QString() << QStringLiteral("Resposta SOAP/XML inválida.");
        // Chopping 20 characters removes the 16 of the envelope's end tag and the last four of the
        // body's. AccessResult is left unclosed as well, so the text is malformed in two places,
        // and the session that was already complete must not be returned.
        QTest::newRow("truncated") << accessReply(QStringLiteral("<AccessResult><Sessao>T</Sessao>")).chopped(20)
                                   << QStringLiteral("Resposta SOAP/XML inválida.");
        QTest::newRow("external entity") << QStringLiteral(
            "<!DOCTYPE r [<!ENTITY s SYSTEM "
            "\"file:///etc/hostname\">]><r><AccessResult><Sessao>&s;</Sessao></AccessResult></r>")
                                         << QStringLiteral("Resposta SOAP/XML inválida.");
        // Without this refusal the literal text "&s;" could pass for a session, since pugixml
        // leaves an entity it does not know as it stands.
        QTest::newRow("undeclared entity as session")
            << accessReply(QStringLiteral("<AccessResult><Sessao>&s;</Sessao></AccessResult>"))
            << QStringLiteral("Resposta SOAP/XML inválida.");
        // An Error with text wins over a session in the same reply, and its message is trimmed
        // before it is thrown.
        QTest::newRow("error with text") << accessReply(QStringLiteral(
            "<AccessResult><Error> Utilizador ou senha inválidos </Error><Sessao>T</Sessao></AccessResult>"))
                                         << QStringLiteral("Utilizador ou senha inválidos");
        // Unlike the session, the Error is searched in the whole reply, so one placed beside
        // AccessResult still stops the login.
        QTest::newRow("error outside AccessResult") << accessReply(
            QStringLiteral("<Error>Serviço parado</Error><AccessResult><Sessao>T</Sessao></AccessResult>"))
                                                    << QStringLiteral("Serviço parado");
        // A blank Error does not end the search here: the empty one outside is skipped and the
        // text of the next is used.
        QTest::newRow("blank first error outside, error with text inside") << accessReply(
            QStringLiteral("<Error/><AccessResult><Error>Senha expirada</Error><Sessao>T</Sessao></AccessResult>"))
                                                                           << QStringLiteral("Senha expirada");
        // An Error without text is not a failure; when no other Error has text, the session is
        // read as usual.
        QTest::newRow("blank errors only")
            << accessReply(QStringLiteral("<AccessResult><Error> </Error><Sessao>T</Sessao></AccessResult>"))
            << QStringLiteral("EMP|enviado|T|");
        // The faultstring is used alone, without the faultcode and without the "SOAP Fault: "
        // prefix seen in the rows below.
        QTest::newRow("fault with faultstring") << accessReply(QStringLiteral(
            "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Pedido inválido</faultstring></soap:Fault>"))
                                                << QStringLiteral("Pedido inválido");
        // With no faultstring element at all, the text of the whole Fault becomes the message,
        // which here is just the code.
        QTest::newRow("fault without faultstring")
            << accessReply(QStringLiteral("<soap:Fault><faultcode>soap:Server</faultcode></soap:Fault>"))
            << QStringLiteral("soap:Server");
        // A Fault stops the login even when it is blank and a session is present. Its single space
        // is trimmed away, which leaves only the prefix.
        QTest::newRow("blank fault") << accessReply(
            QStringLiteral("<soap:Fault> </soap:Fault><AccessResult><Sessao>T</Sessao></AccessResult>"))
                                     << QStringLiteral("SOAP Fault: ");
        // A faultstring that is present but blank differs from a missing one: the message is then
        // the prefix followed by the remaining text of the Fault, here the code.
        QTest::newRow("fault with blank faultstring")
            << accessReply(QStringLiteral("<soap:Fault><faultcode>soap:Server</faultcode><faultstring/></soap:Fault>"))
            << QStringLiteral("SOAP Fault: soap:Server");
    }
    void parseAccess()
    {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        const SoapMobClient client = clientFor(AppConfig::defaultEndpoint(), QStringLiteral("EMP"));
        // No service is started for this call, because parseAccess works on the text alone.
        // Results and refusals both come out of outcome as one string, so one comparison serves
        // every row.
        QCOMPARE(outcome([&] { return client.parseAccess(reply, QStringLiteral("enviado")); }), expected);
    }

    void firstTextByNames()
    {
        const soap_xml::Document document =
            soap_xml::_parseDocument(QStringLiteral("<r><A> </A><B><x>deep</x></B><C>c</C><B>second</B></r>"));
        // A pugixml node is only a handle into its document, so the document has to stay alive for
        // as long as root is used.
        const pugi::xml_node root = document->document_element();
        // The first A holds only a space, so B is tried; its text sits in a nested element and
        // still counts. The second B is not reached.
        QCOMPARE(soap_xml::_firstTextByNames(root, {"A", "B", "C"}), QStringLiteral("deep"));
        // With C named before B, "c" is returned although B stands earlier in the document.
        QCOMPARE(soap_xml::_firstTextByNames(root, {"A", "C", "B"}), QStringLiteral("c"));
        // No match and an empty list of names both give an empty string instead of an exception,
        // so callers have to check for emptiness themselves.
        QCOMPARE(soap_xml::_firstTextByNames(root, {"A", "Z"}), QString());
        QCOMPARE(soap_xml::_firstTextByNames(root, {}), QString());
        QCOMPARE(soap_xml::_firstTextByNames(root, {"r"}), QString()); // the element itself is not searched
    }

    void autenticarEndToEnd()
    {
        HttpsJobService service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        // The reply deliberately has padding around the session and no user element, so the checks
        // below cover trimming, and the typed user name as fallback, over a real exchange.
        service.enqueue(ScriptedReply::xml(accessReply(QStringLiteral("<AccessResult><Sessao>\n TOKEN-XYZ \n</Sessao>"
                                                                      "<Empresa>BRK02</Empresa><Server>zerna-2</Server>"
                                                                      "</AccessResult>"))
                                               .toUtf8()));
        const SoapMobClient client = clientFor(service.url().toString(), QStringLiteral("EMP"));

        // The user and password contain all five characters that XML predefines entities for. The
        // body check further down expects them escaped, while the result must hold the user name
        // unescaped.
        const LoginResult result = awaitTask(client.autenticar(QStringLiteral("ana&rui"), QStringLiteral("p<w>'\"&")));
        QCOMPARE(result.sessao(), QStringLiteral("TOKEN-XYZ"));
        QCOMPARE(result.empresa(), QStringLiteral("BRK02"));
        QCOMPARE(result.utilizador(), QStringLiteral("ana&rui"));
        QCOMPARE(result.servidor(), QStringLiteral("zerna-2"));

        // Exactly one request is expected, so a retry or an extra probing call would fail here
        // before the request is examined.
        QCOMPARE(service.requests().size(), 1);
        const RecordedRequest request = service.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        // The header must equal the bare action, with no quotation marks around it.
        QCOMPARE(request.header("SOAPAction"), kAccessAction.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // The body is compared byte for byte, including the blank lines, the indentation and the
        // order of the fields. A change in the request template has to be repeated here even when
        // the XML would mean the same.
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n"
                                    "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n\n"
                                    "  <soap:Body>\n\n"
                                    "    <Access xmlns=\""
                                    + QByteArray(BuildSettings::soapNamespace)
                                    + "\">\n\n"
                                      "      <Username>ana&amp;rui</Username>\n\n"
                                      "      <Password>p&lt;w&gt;&apos;&quot;&amp;</Password>\n\n"
                                      "      <IP>Mobile</IP>\n\n"
                                      "      <Programa>Zerna</Programa>\n\n"
                                      "    </Access>\n\n"
                                      "  </soap:Body>\n\n"
                                      "</soap:Envelope>";
        QCOMPARE(request.body, expected);
        // The stored session of the client is not sent.
        QVERIFY(!request.body.contains("sessao-antiga"));
    }

    void autenticarFallsBackToTheClientsCompany()
    {
        HttpsJobService service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.enqueue(ScriptedReply::xml(
            accessReply(QStringLiteral("<AccessResult><Session>T</Session></AccessResult>")).toUtf8()));
        // A temporary client: the coroutine keeps what it needs.
        QCoro::Task<LoginResult> task = clientFor(service.url().toString(), QStringLiteral("EMPRESA-LOCAL"))
                                            .autenticar(QStringLiteral("op"), QStringLiteral("pw"));
        // By now the temporary client has been destroyed, at the end of the statement that created
        // the task. The company can only come from what the coroutine holds itself; reading it
        // through the client after a suspension would touch a dead object.
        QCOMPARE(outcome([&] { return awaitTask(std::move(task)); }), QStringLiteral("EMPRESA-LOCAL|op|T|"));
    }

    // Each row gives an HTTP status, a body and the message expected. A readable fault wins over
    // the status, as in the 500 row; a body with no service error in it, like the 404 page, leaves
    // only the status to report. With status 200 the body alone decides.
    void autenticarFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("500 fault")
            << 500
            << accessReply(QStringLiteral("<soap:Fault><faultstring>Credenciais inválidas</faultstring></soap:Fault>"))
                   .toUtf8()
            << QStringLiteral("Credenciais inválidas");
        QTest::newRow("404") << 404 << QByteArray("<html>nope</html>") << QStringLiteral("SOAP retornou HTTP 404.");
        QTest::newRow("200 error")
            << 200
            << accessReply(QStringLiteral("<AccessResult><Error>Utilizador bloqueado</Error></AccessResult>")).toUtf8()
            << QStringLiteral("Utilizador bloqueado");
        QTest::newRow("200 not xml") << 200 << QByteArray("OK") << QStringLiteral("Resposta SOAP/XML inválida.");
        QTest::newRow("200 without session") << 200 << accessReply(QStringLiteral("<AccessResult/>")).toUtf8()
                                             << QStringLiteral("Access autenticou sem devolver Sessao/Session.");
    }
    void autenticarFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        HttpsJobService service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.enqueue(ScriptedReply::xml(body, status));
        // The expectation must be set before the call, and only for failing statuses: QtTest fails
        // a test whose expected message never arrives. It therefore also proves that the
        // diagnostic line is written, with the exact action and status.
        if (status != 200) {
            QTest::ignoreMessage(
                QtDebugMsg, qPrintable(QStringLiteral("SOAP %1 retornou HTTP %2.").arg(kAccessAction).arg(status)));
        }
        const SoapMobClient client = clientFor(service.url().toString(), QStringLiteral("EMP"));
        QCOMPARE(raisedMessage<SoapMobException>(client.autenticar(QStringLiteral("op"), QStringLiteral("pw"))),
                 message);
    }

    void autenticarTimesOut()
    {
        HttpsJobService service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        // The stalled reply leaves the client's own time limit to end the call.
        service.enqueue(ScriptedReply::stall());
        AppConfig::Values values;
        values.servidorSoap = service.url().toString();
        // The client gives up after 300 ms, while the wait below allows 20 s. The wide gap lets a
        // slow machine finish, yet a client that ignored its limit would still be noticed.
        const SoapMobClient client(AppConfig(values), 300ms);
        const QString message =
            raisedMessage<SoapTimeoutException>(client.autenticar(QStringLiteral("op"), QStringLiteral("pw")), 20s);
        // The wording of the timeout message is left open; a text opening with "<" is what fails
        // the test.
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
    }

    void neitherPasswordNorSessionIsLogged()
    {
        const QString password = QStringLiteral("SEGREDO-pw-1234");
        const QString token = QStringLiteral("TOKEN-secreto-5678");
        HttpsJobService service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        // A failing status writes the one diagnostic line; the reply echoes both secrets.
        service.enqueue(ScriptedReply::xml(("<r><Detalhe>" + password + " " + token + "</Detalhe></r>").toUtf8(), 500));
        // Queued second, for the login that succeeds. Both outcomes are needed, because the
        // session is only handed over as a real result in this one.
        service.enqueue(ScriptedReply::xml(
            accessReply(QStringLiteral("<AccessResult><Sessao>") + token + QStringLiteral("</Sessao></AccessResult>"))
                .toUtf8()));
        const SoapMobClient client = clientFor(service.url().toString(), QStringLiteral("EMP"));
        {
            // The inner block limits the capture to the two logins. The previous handler is back
            // before the checks run, and the captured lines remain readable because they are
            // static.
            LogCapture capture;
            LogCapture::lines().clear();
            // Takes the first queued reply, the one with status 500. The exception's message is
            // not checked here, only what gets logged on the way.
            raisedMessage<SoapMobException>(client.autenticar(QStringLiteral("op"), password));
            awaitTask(client.autenticar(QStringLiteral("op"), password));
        }
        QVERIFY(!LogCapture::lines().isEmpty()); // the capture works: the status line is there
        // Each line is checked for both secrets. Since the 500 body repeats them, logging any
        // preview of that body would fail here, just as logging the request or the session would.
        for (const QString &line : LogCapture::lines()) {
            QVERIFY2(!line.contains(password), qPrintable(line));
            QVERIFY2(!line.contains(token), qPrintable(line));
        }
    }
};

// Provides a main with a QCoreApplication, enough for the event loop that network calls need and
// without a display. The moc file is included below because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_GUILESS_MAIN(TstSoapLogin)
#include "tst_soap_login.moc"
