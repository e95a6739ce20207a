// The HTTP exchange of the job-service client against a real HTTPS service on loopback.

#include "build_settings.h"
#include "services/jobservice/https_post.h"
#include "services/jobservice/soap_mob_client.h"
#include "support/await_task.h"
#include "support/https_job_service.h"
#include "support/pulso_ui.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

// Lets Qt's meta-type system carry the type, which addColumn, the row stream and QFETCH need for
// test data columns. The macro must stand at global scope and ahead of the first addColumn that
// names the type.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(ScriptedReply::Ending)

namespace {

// The SOAPAction value: the service's namespace with the operation name put straight after it. The
// tests compare it with the header sent and also build from it the debug line that a refused
// status must log.
const QString kMobAction = QString::fromUtf8(BuildSettings::soapNamespace) + QStringLiteral("Mob");

// A job already wrapped, so the envelope holds no random ComId and its bytes are known.
const QString kWrappedJob = QStringLiteral("<xml ComId=\"0f8fad5b-d9cb-469f-a165-70867728950e\">\n\n"
                                           "<Glass.Get>WAITING</Glass.Get>\n\n"
                                           "</xml>");

// Takes the address the service has at the moment of the call, so the service must be started
// first. The timeout bounds the whole exchange, and sessao is the text that ends up in the
// envelope's Session element. The reply cap stays at the client's default, which
// replyOverTheBuildCapIsRefused checks.
SoapMobClient clientFor(const HttpsJobService &service, std::chrono::milliseconds timeout = 30s,
                        const QString &sessao = QStringLiteral("S3SS"))
{
    AppConfig::Values values;
    values.servidorSoap = service.url().toString();
    values.sessao = sessao;
    return SoapMobClient(AppConfig(values), timeout);
}

// Wraps inner in a SOAP envelope without escaping it, so callers pass ready markup. The adjacent
// literals join into one before the first plus is applied, which is why that plus has a QByteArray
// on its right and compiles.
QByteArray faultBody(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           + inner + "</soap:Body></soap:Envelope>";
}

// Peak resident memory of the process in kB, and the means to start a new peak from now.
qint64 peakKb()
{
    // The kernel writes the peak as a line such as "VmHWM:   51234 kB". Dropping the six
    // characters of the label, trimming and taking the first word leaves 51234. A file that can't
    // be opened or has no such line gives -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}
bool resetPeak()
{
    // Writing 5 to this Linux file sets the recorded peak back to the memory resident now. QFile
    // buffers the byte and passes it on when clear is destroyed, so the new peak starts by the
    // time the function returns.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The service on a thread of its own: what it does to feed a hostile reply is not the client's
// hold-up of this thread, which is what is measured.
class ServiceThread final {
public:
    // The service is created by the constructing thread through its member initialiser, and only
    // the thread an object lives in may hand it to another. From here on its events run in the
    // event loop of _thread, so every further call to it has to be queued there.
    ServiceThread()
    {
        _thread.start();
        _service->moveToThread(&_thread);
    }
    // Tears down in a fixed order. The service is deleted in its own thread, because its sockets
    // and timers may only be touched there, and the blocking call makes sure that is over before
    // the loop is told to quit. The wait is needed too: destroying a QThread that still runs
    // aborts the process.
    ~ServiceThread()
    {
        QMetaObject::invokeMethod(
            _service, [this] { delete _service; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    Q_DISABLE_COPY_MOVE(ServiceThread)

    bool start(const ScriptedReply &reply)
    {
        // Runs in the service's thread while the caller waits, so the lambda may hold references
        // to the caller's locals. The error text and address are copied out here, which lets
        // errorString() and url() answer later without reaching into the other thread. Calling
        // this from the service's own thread would deadlock.
        bool ok = false;
        QMetaObject::invokeMethod(
            _service,
            [&] {
                ok = _service->start();
                _error = _service->errorString();
                _url = _service->url();
                _service->enqueue(reply);
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    QString errorString() const { return _error; }
    QUrl url() const { return _url; }

private:
    QThread _thread;
    // Has no parent, since Qt refuses to move an object that has one to another thread. This class
    // owns it and the destructor deletes it.
    HttpsJobService *_service = new HttpsJobService;
    QString _error;
    QUrl _url;
};

// For tests that call postOnce directly and so see the raw reply bytes, with no envelope, no
// charset decoding and no reading of faults. The fields not set here keep the defaults of
// HttpsPostRequest, the reply cap among them.
HttpsPostRequest requestTo(const QUrl &url, std::chrono::milliseconds bound)
{
    HttpsPostRequest request;
    request.url = url;
    request.body = "<x/>";
    request.bound = bound;
    return request;
}

} // namespace

// Each test scripts what the service will answer, sends one job through a real TLS connection and
// then checks the text or exception the client gives, often with what the service recorded.
// Replies must be enqueued before the request goes out. The exception type is part of what is
// checked: SoapMobException for a refused status, SoapDecodingException for bad bytes, and
// separate ones for time-outs, addresses and the network.
class TstSoapTransport : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of the first connection. The trust it sets up holds for the whole process;
    // without it each exchange would end in the handshake failure that
    // untrustedCertificateIsRefused provokes on purpose.
    void initTestCase() { HttpsJobService::trustCaInProcess(); }

    // Qt Test calls this and cleanup() around each data row, not just around each test function.
    // The checks that exactly one request was recorded depend on a service that begins every row
    // with nothing recorded.
    void init() { QVERIFY2(_service.start(), qPrintable(_service.errorString())); }

    void cleanup() { _service.stop(); }

    void postsExactlyTheEnvelopeBytesAndTwoHeaders()
    {
        const QByteArray replyBody = "<?xml version=\"1.0\"?><r>çá</r>";
        _service.enqueue(ScriptedReply::xml(replyBody));
        // The session holds the two characters that must be escaped in XML text, so the envelope
        // below has to show a&amp;b&lt;c.
        const SoapMobClient client = clientFor(_service, 30s, QStringLiteral("a&b<c"));

        // The blanks before the job and the line break after it must leave no trace in the
        // envelope: the expected bytes below start the job directly at its indentation.
        QCOMPARE(awaitTask(client.sendJobXml(QStringLiteral("  ") + kWrappedJob + QStringLiteral("\n"))),
                 QString::fromUtf8(replyBody));

        QCOMPARE(_service.requests().size(), 1);
        const RecordedRequest request = _service.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/service.asmx"));
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(request.header("SOAPAction"), kMobAction.toUtf8());

        // Beyond the HTTP client's own transport headers, exactly these two.
        static const QList<QByteArray> transport = {
            "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
        // Collects the headers that the HTTP library does not add by itself. Names are lowered for
        // the lookup because header names ignore case, but they are kept as sent, so the
        // comparison below also fixes their spelling and order. One additional header, such as
        // Accept, makes the list longer and fails the test.
        QList<QByteArray> own;
        for (const auto &[name, value] : request.headers) {
            if (!transport.contains(name.toLower())) {
                own.append(name);
            }
        }
        // The parentheses around the list are needed: without them the preprocessor would take the
        // comma between the two names as a separator of macro arguments.
        QCOMPARE(own, (QList<QByteArray>{"Content-Type", "SOAPAction"}));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));

        const QByteArray ns = BuildSettings::soapNamespace;
        // The envelope is compared byte for byte, so a change of white space in the client fails
        // here. Every line of the job is indented by eight spaces, its blank lines included, which
        // is why two lines below hold nothing but blanks.
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n"
                                    "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n\n"
                                    "  <soap:Body>\n\n"
                                    "    <Mob xmlns=\""
                                    + ns
                                    + "\">\n\n"
                                      "      <Session>a&amp;b&lt;c</Session>\n\n"
                                      "      <job>\n\n"
                                      "        <xml ComId=\"0f8fad5b-d9cb-469f-a165-70867728950e\">\n"
                                      "        \n"
                                      "        <Glass.Get>WAITING</Glass.Get>\n"
                                      "        \n"
                                      "        </xml>\n\n"
                                      "      </job>\n\n"
                                      "    </Mob>\n\n"
                                      "  </soap:Body>\n\n"
                                      "</soap:Envelope>";
        QCOMPARE(request.body, expected);
    }

    void bodyIsUtf8()
    {
        _service.enqueue(ScriptedReply::xml("<ok/>"));
        const SoapMobClient client = clientFor(_service, 30s, QStringLiteral("sessão€"));
        awaitTask(client.sendJobXml(kWrappedJob));
        // The letter ã takes the two bytes C3 A3 and the euro sign the three bytes E2 82 AC. The
        // euro sign has no place in ISO-8859-1, so a client that encoded the envelope that way
        // could not produce this text.
        QVERIFY(_service.requests().constFirst().body.contains("<Session>sess\xC3\xA3o\xE2\x82\xAC</Session>"));
    }

    void http2IsNotUsed()
    {
        // The service offers h2 in the TLS handshake (see the control below); the client must
        // not take it and speaks HTTP/1.1.
        _service.enqueue(ScriptedReply::xml("<ok/>"));
        awaitTask(clientFor(_service).sendJobXml(kWrappedJob));
        const RecordedRequest request = _service.requests().constFirst();
        QVERIFY(request.alpn != "h2");
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    }

    void controlTheServiceSeesAnHttp2Client()
    {
        // The check above means something: a Qt client left with its HTTP/2 default is seen.
        QNetworkAccessManager manager;
        QNetworkRequest request(_service.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
        // Only the end of the exchange matters, not its result: the assertions look at what the
        // service recorded and never at the reply.
        QNetworkReply *reply = manager.post(request, QByteArrayLiteral("<x/>"));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        delete reply;
        QCOMPARE(_service.requests().size(), 1);
        QCOMPARE(_service.requests().constFirst().alpn, QByteArray("h2"));
        // An HTTP/2 connection opens with the fixed text "PRI * HTTP/2.0", so a reader of HTTP/1
        // request lines sees a method called PRI.
        QCOMPARE(_service.requests().constFirst().method, QByteArray("PRI"));
    }

    void successfulStatusesGiveTheBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200") << 200 << QByteArray("<a/>");
        // Nothing in a 2xx reply is examined here: a fault inside is for the reply reader.
        QTest::newRow("200 with fault") << 200 << faultBody("<soap:Fault><faultstring>x</faultstring></soap:Fault>");
        // Success hangs on the status alone. Text that is no XML at all comes back unchanged.
        QTest::newRow("200 not xml") << 200 << QByteArray("plain text");
        QTest::newRow("202") << 202 << QByteArray("<a/>");
        QTest::newRow("299") << 299 << QByteArray("<a/>");
        // An empty body is a valid answer and gives empty text, not an exception.
        QTest::newRow("200 empty") << 200 << QByteArray();
    }
    void successfulStatusesGiveTheBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        _service.enqueue(ScriptedReply::xml(body, status));
        QCOMPARE(awaitTask(clientFor(_service).sendJobXml(kWrappedJob)), QString::fromUtf8(body));
    }

    void otherStatusesRaise_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QByteArray xml = "text/xml; charset=utf-8";
        // The text of faultstring is trimmed, so the blanks before it and the line break after it
        // do not reach the message.
        QTest::newRow("500 fault with faultstring")
            << 500 << xml
            << faultBody("<soap:Fault><faultcode>soap:Server</faultcode>"
                         "<faultstring>  Serviço indisponível\n</faultstring></soap:Fault>")
            << QStringLiteral("Serviço indisponível");
        // With no faultstring, the text of the whole fault is used. Trimmed of its line breaks and
        // indentation, that leaves the content of faultcode.
        QTest::newRow("500 fault without faultstring")
            << 500 << xml << faultBody("<soap:Fault>\n  <faultcode>soap:Client</faultcode>\n</soap:Fault>")
            << QStringLiteral("soap:Client");
        // A fault with only blanks in it counts as having no text, and the message falls back to
        // the one that names the status.
        QTest::newRow("500 fault blank") << 500 << xml << faultBody("<soap:Fault> </soap:Fault>")
                                         << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("404 html") << 404 << QByteArray("text/html")
                                  << QByteArray("<html><body><h1>404 Not Found</h1></body></html>")
                                  << QStringLiteral("SOAP retornou HTTP 404.");
        QTest::newRow("404 html not well formed")
            << 404 << QByteArray("text/html") << QByteArray("<html><body>Not Found<br></body></html>")
            << QStringLiteral("SOAP retornou HTTP 404.");
        // An Error element is found at any depth, here two levels down, and its text is trimmed
        // like that of a fault.
        QTest::newRow("500 error text") << 500 << xml << QByteArray("<r><x><Error> Sessão expirada </Error></x></r>")
                                        << QStringLiteral("Sessão expirada");
        // Only the first Error is consulted. When it is blank the search does not move on to the
        // next one, so "later" must not show up.
        QTest::newRow("500 blank first error, later error with text")
            << 500 << xml << QByteArray("<r><Error>  </Error><Error>later</Error></r>")
            << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 error before fault")
            << 500 << xml << faultBody("<Error>erro</Error><soap:Fault><faultstring>f</faultstring></soap:Fault>")
            << QStringLiteral("erro");
        // A blank Error does not end the matter: the fault is still tried before the generic
        // message. Together with the row above this gives the order Error, then Fault, then
        // status.
        QTest::newRow("500 blank error then fault")
            << 500 << xml << faultBody("<Error/><soap:Fault><faultstring>f</faultstring></soap:Fault>")
            << QStringLiteral("f");
        // Elements are matched by local name, whatever their prefix, but with case respected, as
        // the next row shows.
        QTest::newRow("500 prefixed error")
            << 500 << xml << QByteArray("<a:r xmlns:a=\"urn:a\"><a:Error>pref</a:Error></a:r>")
            << QStringLiteral("pref");
        QTest::newRow("500 lower-case error")
            << 500 << xml << QByteArray("<r><error>no</error></r>") << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 not xml") << 500 << QByteArray("text/plain") << QByteArray("Internal error")
                                     << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray() << QStringLiteral("SOAP retornou HTTP 500.");
        // The Error element is complete, yet the document never closes its root. Text is taken
        // only from a reply that is well formed to its end, so the x is not used.
        QTest::newRow("500 truncated xml")
            << 500 << xml << QByteArray("<r><Error>x</Error>") << QStringLiteral("SOAP retornou HTTP 500.");
        // A document type declaration is refused, so its fault is not read either.
        QTest::newRow("500 with doctype")
            << 500 << xml << QByteArray("<!DOCTYPE r [<!ENTITY x \"y\">]><r><Error>&x;</Error></r>")
            << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("400") << 400 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 400.");
        QTest::newRow("401") << 401 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 401.");
        QTest::newRow("503") << 503 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 503.");
        // A number outside the usual classes is treated like any other refused status and appears
        // in the message as it was sent.
        QTest::newRow("199-like 600") << 600 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 600.");
    }
    void otherStatusesRaise()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        _service.enqueue(ScriptedReply::raw(status, contentType, body));
        // This both silences the debug line and demands it: Qt Test fails the row if the expected
        // message is not logged. It has to be registered before the request is sent. The line
        // carries the action and the status, and nothing from the server's body.
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("SOAP %1 retornou HTTP %2.").arg(kMobAction).arg(status)));
        QCOMPARE(raisedMessage<SoapMobException>(clientFor(_service).sendJobXml(kWrappedJob)), message);
    }

    void redirectIsAStatusNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        // The codes cover both kinds of redirect: 301 and 302, after which many clients repeat a
        // POST as a GET, and 307 and 308, which ask for the same method and body again.
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectIsAStatusNotFollowed()
    {
        QFETCH(int, status);
        // The target is the same service with a query added, so a client that followed it would
        // show up in the same record of requests.
        _service.enqueue(ScriptedReply::redirect(status, _service.url().toString().toUtf8() + "?elsewhere"));
        _service.enqueue(ScriptedReply::xml("<followed/>"));
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("SOAP %1 retornou HTTP %2.").arg(kMobAction).arg(status)));
        QCOMPARE(raisedMessage<SoapMobException>(clientFor(_service).sendJobXml(kWrappedJob)),
                 QStringLiteral("SOAP retornou HTTP %1.").arg(status));
        // A followed redirect would take the queued reply; the marker request made after the failure
        // gets it instead, and nothing came between.
        QCOMPARE(awaitTask(clientFor(_service).sendJobXml(QStringLiteral("<marker/>"))), QStringLiteral("<followed/>"));
        const QList<RecordedRequest> requests = _service.requests();
        // Two requests in all: the refused one and the marker. A third would mean that the client
        // had gone to the redirect's target on its own.
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.constLast().bodyText().contains(QStringLiteral("marker")));
    }

    void charsetDecoding_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("text/xml; charset=utf-8") << QByteArray("<a>\xC3\xA7\xE2\x82\xAC</a>")
                               << QStringLiteral("<a>ç€</a>");
        QTest::newRow("UTF-8 upper case, quoted")
            << QByteArray("text/xml; Charset=\"UTF-8\"") << QByteArray("<a>\xC3\xA7</a>") << QStringLiteral("<a>ç</a>");
        QTest::newRow("utf8 alias") << QByteArray("text/xml;charset=utf8") << QByteArray("<a>\xC3\xA7</a>")
                                    << QStringLiteral("<a>ç</a>");
        QTest::newRow("us-ascii") << QByteArray("text/xml; charset=us-ascii") << QByteArray("<a>x</a>")
                                  << QStringLiteral("<a>x</a>");
        QTest::newRow("iso-8859-1") << QByteArray("text/xml; charset=ISO-8859-1") << QByteArray("<a>\xE7\xE3</a>")
                                    << QStringLiteral("<a>çã</a>");
        // Each byte becomes one character: E7 is ç, C3 is à and A7 is §. As UTF-8 the same bytes
        // would be invalid, so the row also shows that UTF-8 is not assumed when no charset is
        // named.
        QTest::newRow("no charset: latin-1")
            << QByteArray("text/xml") << QByteArray("<a>\xE7\xC3\xA7</a>") << QStringLiteral("<a>çÃ§</a>");
        QTest::newRow("no content-type: latin-1")
            << QByteArray() << QByteArray("<a>\xE9</a>") << QStringLiteral("<a>é</a>");
        // Any other set is read as ISO-8859-1: 0x80 is U+0080, not the euro sign of windows-1252.
        QTest::newRow("windows-1252: latin-1")
            << QByteArray("text/xml; charset=windows-1252") << QByteArray("<a>\x80</a>")
            << (QStringLiteral("<a>") + QChar(0x80) + QStringLiteral("</a>"));
        // The bytes C3 A7 stay two characters, Ã and §. They are neither joined into one UTF-16
        // unit nor taken as the UTF-8 form of ç.
        QTest::newRow("utf-16 named: latin-1")
            << QByteArray("text/xml; charset=utf-16") << QByteArray("<a>\xC3\xA7</a>") << QStringLiteral("<a>Ã§</a>");
        // XML 1.0 forbids the characters 2 and 3, and an XML parser would turn CR LF into a single
        // LF. Both survive, because the body is handed over as decoded text and not as the output
        // of a parser.
        QTest::newRow("STX/ETX kept") << QByteArray("text/xml; charset=utf-8") << QByteArray("<a>\x02R01\r\n\x03</a>")
                                      << QStringLiteral("<a>\u0002R01\r\n\u0003</a>");
        // A decoder drops a leading byte order mark; a second one is text.
        QTest::newRow("byte order marks")
            << QByteArray("text/xml; charset=utf-8") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<a/>")
            << (QChar(0xFEFF) + QStringLiteral("<a/>"));
    }
    void charsetDecoding()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        _service.enqueue(ScriptedReply::raw(200, contentType, body));
        QCOMPARE(awaitTask(clientFor(_service).sendJobXml(kWrappedJob)), text);
    }

    void undecodableBodyRaisesDecodingError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray utf8 = "text/xml; charset=utf-8";
        // C3 opens a sequence of two bytes whose second must lie between 80 and BF, and 28 does
        // not. The rows that follow break other rules: C0 AF is a slash written in too many bytes,
        // ED A0 80 is the surrogate U+D800, and E2 82 is a euro sign without its last byte. Each
        // must raise an exception, not turn into replacement characters.
        QTest::newRow("invalid utf-8") << 200 << utf8 << QByteArray("<a>\xC3\x28</a>");
        QTest::newRow("lone continuation byte") << 200 << utf8 << QByteArray("<a>\x80</a>");
        QTest::newRow("overlong utf-8") << 200 << utf8 << QByteArray("<a>\xC0\xAF</a>");
        QTest::newRow("utf-8 surrogate") << 200 << utf8 << QByteArray("<a>\xED\xA0\x80</a>");
        QTest::newRow("utf-8 cut at the end") << 200 << utf8 << QByteArray("<a/>\xE2\x82");
        QTest::newRow("latin-1 sent as utf-8") << 200 << utf8 << QByteArray("<a>\xE7\xE3o</a>");
        QTest::newRow("non-ascii in us-ascii")
            << 200 << QByteArray("text/xml; charset=US-ASCII") << QByteArray("<a>\xE9</a>");
        // The body is decoded before the status is looked at.
        QTest::newRow("500 with invalid utf-8") << 500 << utf8 << QByteArray("<Error>\xFF</Error>");
    }
    void undecodableBodyRaisesDecodingError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        _service.enqueue(ScriptedReply::raw(status, contentType, body));
        // Only the beginning of the message is fixed, so the client is free to add details after
        // it.
        const QString message = raisedMessage<SoapDecodingException>(clientFor(_service).sendJobXml(kWrappedJob));
        QVERIFY2(message.startsWith(QStringLiteral("Resposta SOAP com bytes inválidos")), qPrintable(message));
    }

    void stalledReplyTimesOut()
    {
        _service.enqueue(ScriptedReply::stall());
        QElapsedTimer clock;
        clock.start();
        const QString message =
            raisedMessage<SoapTimeoutException>(clientFor(_service, 400ms).sendJobXml(kWrappedJob), 20s);
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
        // The lower limit shows that the client waited for its full bound, and the upper one
        // leaves a slow machine some room. The 20 s given to the waiting helper is a separate
        // limit, far above both.
        QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(_service.openConnections(), 0); // the connection was given up
    }

    void trickledReplyTimesOutAtTheWholeBound()
    {
        // A byte every 50 ms never leaves the line silent, yet the whole reply would take 20 s.
        _service.enqueue(ScriptedReply::trickle(ScriptedReply::xml(QByteArray(400, 'x')), 50ms, 1));
        QElapsedTimer clock;
        clock.start();
        // A timer started anew at each byte would never run out here, and the wait would go on
        // well past the 3 s accepted below. Only a bound counted from the start of the request
        // ends this reply in time.
        const QString message =
            raisedMessage<SoapTimeoutException>(clientFor(_service, 600ms).sendJobXml(kWrappedJob), 20s);
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
        QVERIFY2(clock.elapsed() >= 600 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void slowReplyWithinTheBoundArrives()
    {
        // The counterpart of the two tests above: a late start and small pieces are no failure as
        // long as the whole reply fits in the bound, here 5 s.
        ScriptedReply reply = ScriptedReply::trickle(ScriptedReply::xml("<a>lento</a>"), 20ms, 2);
        reply.delay = 100ms;
        _service.enqueue(reply);
        QCOMPARE(awaitTask(clientFor(_service, 5s).sendJobXml(kWrappedJob)), QStringLiteral("<a>lento</a>"));
    }

    void nothingListeningIsANetworkError()
    {
        // The client takes the address while the service is up. Stopping the service afterwards
        // leaves a port with no listener, so the connection is refused.
        const SoapMobClient client = clientFor(_service);
        _service.stop();
        QElapsedTimer clock;
        clock.start();
        try {
            awaitTask(client.sendJobXml(kWrappedJob), 20s);
            QFAIL("no exception");
        } catch (const SoapNetworkException &e) {
            QCOMPARE(e.networkError(), int(QNetworkReply::ConnectionRefusedError));
        }
        // A refusal has to be reported when it happens, not when the client's 30 s bound runs out.
        QVERIFY(clock.elapsed() < 5000);
    }

    void replyFramings_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        const QByteArray body = "<r><Message>" + QByteArray(5000, 'y') + "</Message></r>";
        QTest::newRow("content-length") << ScriptedReply::xml(body);
        // The body is 12 + 5000 + 14 = 5026 bytes, so pieces of 333 give fifteen full chunks and a
        // last one of 31.
        QTest::newRow("chunked") << ScriptedReply::chunked(ScriptedReply::xml(body), 333);
        // A chunk of one byte takes six bytes on the line: the digit 1, CR LF, the byte, CR LF.
        // Written five bytes at a time, the cuts fall at each position in turn, so size lines and
        // line ends also get split between writes.
        QTest::newRow("chunked, one byte a piece, trickled")
            << ScriptedReply::trickle(ScriptedReply::chunked(ScriptedReply::xml(body.left(300)), 1), 0ms, 5);
        QTest::newRow("until the connection closes") << ScriptedReply::untilClose(ScriptedReply::xml(body));
        QTest::newRow("until close, trickled")
            << ScriptedReply::trickle(ScriptedReply::untilClose(ScriptedReply::xml(body.left(300))), 0ms, 7);
        QTest::newRow("empty body") << ScriptedReply::xml(QByteArray());
        QTest::newRow("204") << ScriptedReply::raw(204, QByteArray(), QByteArray());
    }
    void replyFramings()
    {
        QFETCH(ScriptedReply, reply);
        // The expected text is the plain body of the scripted reply, without chunk sizes or other
        // framing, so all rows can share one comparison.
        const QByteArray expected = reply.body;
        _service.enqueue(reply);
        QCOMPARE(awaitTask(clientFor(_service).sendJobXml(kWrappedJob)), QString::fromUtf8(expected));
        QCOMPARE(_service.requests().size(), 1);
    }

    void replyOverTheCapIsRefused_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("refused");
        // The limit itself is still allowed: 4096 bytes pass and 4097 are refused.
        const QByteArray atCap(4096, 'z');
        const QByteArray overCap(4097, 'z');
        QTest::newRow("length at the cap") << ScriptedReply::raw(200, "text/xml", atCap) << false;
        QTest::newRow("length over the cap") << ScriptedReply::raw(200, "text/xml", overCap) << true;
        // Only body bytes count towards the cap. The size lines of the five chunks come on top of
        // the 4096 and must not tip the reply over it.
        QTest::newRow("chunked at the cap")
            << ScriptedReply::chunked(ScriptedReply::raw(200, "text/xml", atCap), 1000) << false;
        QTest::newRow("chunked over the cap")
            << ScriptedReply::chunked(ScriptedReply::raw(200, "text/xml", overCap), 1000) << true;
        // Without an announced length the excess shows only while the body is being read, so the
        // cap has to be checked as bytes arrive as well as against Content-Length.
        QTest::newRow("until close over the cap, trickled fast")
            << ScriptedReply::trickle(ScriptedReply::untilClose(ScriptedReply::raw(200, "text/xml", overCap)), 0ms, 512)
            << true;
        // The cap comes before the status: this is a network failure, not the SoapMobException
        // that a 500 otherwise raises.
        QTest::newRow("500 over the cap") << ScriptedReply::raw(500, "text/xml", overCap) << true;
    }
    void replyOverTheCapIsRefused()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, refused);
        _service.enqueue(reply);
        AppConfig::Values values;
        values.servidorSoap = _service.url().toString();
        // Built by hand, because clientFor() has no parameter for the cap given here as the third
        // argument.
        const SoapMobClient client(AppConfig(values), 30s, 4096);
        if (!refused) {
            QCOMPARE(awaitTask(client.sendJobXml(kWrappedJob)).size(), 4096);
            return;
        }
        const QString message = raisedMessage<SoapNetworkException>(client.sendJobXml(kWrappedJob));
        QCOMPARE(message, QStringLiteral("Resposta do serviço maior do que o limite de 4096 bytes."));
    }

    void replyOverTheBuildCapIsRefused()
    {
        // The real limit, with a body one byte over it that arrives as fast as the line allows and
        // announces no length.
        QCOMPARE(clientFor(_service).maxReplyBytes(), BuildSettings::maxReplyBytes);
        const QByteArray body(BuildSettings::maxReplyBytes + 1, 'w');
        _service.enqueue(ScriptedReply::trickle(ScriptedReply::untilClose(ScriptedReply::raw(200, "text/xml", body)),
                                                0ms, 4 * 1024 * 1024));
        const QString message = raisedMessage<SoapNetworkException>(clientFor(_service).sendJobXml(kWrappedJob), 60s);
        // This limit is worded in whole megabytes, while the cap of 4096 in the test above is
        // worded in bytes.
        QCOMPARE(message, QStringLiteral("Resposta do serviço maior do que o limite de %1 MB.")
                              .arg(BuildSettings::maxReplyBytes / (1024 * 1024)));
    }

    void malformedReplyIsANetworkError_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
        QTest::newRow("status not a number") << QByteArray("HTTP/1.1 abc OK\r\n\r\n");
        QTest::newRow("bad content-length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n");
        // The two values disagree on where the body ends, so neither is taken. Two equal ones are
        // accepted, as a row of replyFraming shows.
        QTest::newRow("two content-lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd");
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        QTest::newRow("unknown coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n");
        // This head never ends, and its 70000 bytes exceed the 64 KiB (65536 bytes) allowed for
        // one head.
        QTest::newRow("endless headers") << "HTTP/1.1 200 OK\r\n" + QByteArray(70000, 'h');
    }
    void malformedReplyIsANetworkError()
    {
        QFETCH(QByteArray, raw);
        ScriptedReply reply = ScriptedReply::cutHead(ScriptedReply::xml("<a/>"), 0);
        reply.rawHead = raw;
        _service.enqueue(reply);
        int error = 0;
        try {
            awaitTask(clientFor(_service).sendJobXml(kWrappedJob), 20s);
            QFAIL("no exception");
        } catch (const SoapNetworkException &e) {
            error = e.networkError();
        }
        QCOMPARE(error, int(QNetworkReply::ProtocolFailure));
        // One recorded request means that the client does not send the job a second time after a
        // broken reply.
        QCOMPARE(_service.requests().size(), 1);
    }

    // A hostile service feeding endless heads, interim answers or trailers: the client gives up
    // with a protocol failure well inside its bound, in little memory, without holding the
    // UI thread; large bodies within the cap arrive, read a slice at a time.
    void hostileRepliesAreBounded_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<qint64>("bodyBytes"); // of a reply that must arrive; -1: refused
        constexpr qint64 gigabyte = 1024LL * 1024 * 1024;
        // One of these answers is 25 bytes long and harmless by itself. The total for all heads,
        // 256 KiB, is used up after about 10500 of them, long before the gigabyte has been sent.
        QTest::newRow("interim flood") << ScriptedReply::flood({}, "HTTP/1.1 100 Continue\r\n\r\n", gigabyte) << -1LL;
        QTest::newRow("interim flood with fields")
            << ScriptedReply::flood({}, "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n", gigabyte)
            << -1LL;
        // Each head has 61474 bytes, just under the 65536 allowed for one. Four make 245896 and
        // stay within the 262144 allowed in all, so it is the fifth that breaks the limit. A check
        // on single heads would not stop this flood.
        QTest::newRow("header flood across interim answers") << ScriptedReply::flood(
            {}, "HTTP/1.1 100 Continue\r\nX-Pad: " + QByteArray(60 * 1024, 'h') + "\r\n\r\n", gigabyte)
                                                             << -1LL;
        QTest::newRow("header flood in one head")
            << ScriptedReply::flood("HTTP/1.1 200 OK\r\n", "X-Pad: hhhhhhhhhhhhhhhhhhhhhhhh\r\n", gigabyte) << -1LL;
        // The body is already complete with "hello" and the zero chunk, but the reply ends only
        // after its trailers. Those must be limited like a head, or the client would read on
        // without end.
        QTest::newRow("trailer flood") << ScriptedReply::flood(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n",
            "X-Trailer: tttttttttttttttttttttttt\r\n", gigabyte)
                                       << -1LL;
        // Some 4000 bytes arrive for each byte of body, so the cap on the body alone would let a
        // very large amount through first.
        QTest::newRow("chunk extension flood")
            << ScriptedReply::flood("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                    "1;" + QByteArray(4000, 'e') + "\r\nx\r\n", gigabyte)
            << -1LL;
        QTest::newRow("leading zeros flood") << ScriptedReply::flood(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", QByteArray(4000, '0') + "1\r\nx\r\n", gigabyte)
                                             << -1LL;
        constexpr qint64 large = 100LL * 1024 * 1024;
        // The length is a multiple of the 16 bytes repeated, so the body sent matches the
        // announced Content-Length exactly.
        QTest::newRow("large body, length") << ScriptedReply::flood(
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(large) + "\r\n\r\n", "0123456789abcdef", large)
                                            << large;
        // The size 3ff0 is 16368 in decimal, and the size line and line ends add 8 bytes. The
        // integer division gives 6406 whole chunks, so the body expected is 6406 * 16368 =
        // 104853408 bytes, a little under 100 MiB.
        QTest::newRow("large body, chunked")
            << ScriptedReply::flood("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                    "3ff0\r\n" + QByteArray(0x3ff0, 'c') + "\r\n", large / 0x3ff0 * (0x3ff0 + 8),
                                    "0\r\n\r\n")
            << large / 0x3ff0 * 0x3ff0;
        // Twelve bytes on the line carry seven of body, so 12 MiB make 1048576 chunks and a body
        // of 7 MiB. Their plain size lines and line ends come to 5 MiB, far above the 256 KiB
        // allowed for heads, and still the reply must arrive. That ordinary framing can't be
        // charged to the same total as heads.
        QTest::newRow("large body, small chunks")
            << ScriptedReply::flood("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "7\r\n1234567\r\n",
                                    12LL * 1024 * 1024, "0\r\n\r\n")
            << 7LL * 1024 * 1024;
        QTest::newRow("large body, until close")
            << ScriptedReply::flood("HTTP/1.1 200 OK\r\n\r\n", "0123456789abcdef", large) << large;
    }
    void hostileRepliesAreBounded()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(qint64, bodyBytes);
        ServiceThread hostile;
        QVERIFY2(hostile.start(reply), qPrintable(hostile.errorString()));
        // A refusal must come before a short bound (a time-out would be the wrong failure); a
        // large body gets the real one.
        const std::chrono::milliseconds bound = bodyBytes < 0 ? 10s : 30s;
        // The order matters: the reset brings the peak down to the present use, and the reading
        // after it is the base for the growth. Without the reset, an earlier row with a large body
        // would hide what this one takes.
        QVERIFY(resetPeak());
        const qint64 peakBefore = peakKb();
        QElapsedTimer clock;
        clock.start();
        qint64 held = 0;
        qint64 received = -1;
        int error = 0;
        {
            // The inner block limits the pulse to the exchange itself. Its longest pause is read
            // after the reply or failure and before the object goes away, so the memory readings
            // are not part of it.
            const Pulso pulse;
            try {
                // Goes through postOnce and not through the client, whose result is a QString: 100
                // MiB of body would take another 200 MiB as UTF-16 and drown the figure being
                // measured.
                received = awaitTask(postOnce(requestTo(hostile.url(), bound)), 60s).body.size();
            } catch (const SoapNetworkException &e) {
                error = e.networkError();
            }
            held = pulse.maiorPausa();
        }
        const qint64 elapsed = clock.elapsed();
        // The peak belongs to the whole process, so memory used by the service's thread counts
        // too. The growth allowed below is 64 MiB plus the size of the body: 65536 kB for a
        // refused reply and 65536 + 102400 = 167936 kB for a body of 100 MiB.
        const qint64 grownKb = peakKb() - peakBefore;
        qInfo("%s: %lld ms, peak +%lld kB, UI thread held at most %lld ms", QTest::currentDataTag(),
              static_cast<long long>(elapsed), static_cast<long long>(grownKb), static_cast<long long>(held));
        if (bodyBytes < 0) {
            QCOMPARE(error, int(QNetworkReply::ProtocolFailure));
        } else {
            // If a large reply fails instead of arriving, received is still -1, so the failure
            // shows up here.
            QCOMPARE(received, bodyBytes);
        }
        // Instrumented code keeps freed memory aside and runs several times slower: there the
        // figures above are only reported.
#if !defined(__SANITIZE_ADDRESS__)
        QVERIFY2(grownKb < 64 * 1024 + qMax<qint64>(0, bodyBytes) / 1024, qPrintable(QString::number(grownKb)));
        // Reading must be done in short steps with the event loop running in between. Handling a
        // large body in one go would exceed these 50 ms.
        QVERIFY2(held <= 50, qPrintable(QStringLiteral("UI thread held for %1 ms").arg(held)));
#endif
    }

    // Only what HTTP/1.1 lets a server send is read; every lenient form is a protocol failure.
    void replyFraming_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("body"); // what arrives; null: refused
        // Both prefixes stop after a complete field line. A row adds more fields or, with a
        // further CR LF, the blank line that ends the head; this is why the chunked rows begin
        // with a line end.
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
        const QByteArray te = ok + "Transfer-Encoding: chunked\r\n";
        // A null array, not merely an empty one: replyFraming() asks isNull() to tell a refusal
        // from a body. A row that expects an empty body must therefore pass a non-null empty
        // array.
        const QByteArray refused;

        QTest::newRow("length") << ok + "Content-Length: 4\r\n\r\nabcd" << QByteArray("abcd");
        QTest::newRow("length with blanks around") << ok + "Content-Length: \t 4 \r\n\r\nabcd" << QByteArray("abcd");
        QTest::newRow("two equal lengths")
            << ok + "Content-Length: 4\r\nContent-Length: 4\r\n\r\nabcd" << QByteArray("abcd");
        // General number parsers often accept a sign, a 0x prefix or blanks. A length has to
        // consist of decimal digits only, and the chunk size rows further down ask the same of
        // hexadecimal digits.
        QTest::newRow("length +N") << ok + "Content-Length: +4\r\n\r\nabcd" << refused;
        QTest::newRow("length in hex") << ok + "Content-Length: 0x4\r\n\r\nabcd" << refused;
        QTest::newRow("length as a list") << ok + "Content-Length: 4, 4\r\n\r\nabcd" << refused;
        // Twenty nines exceed even an unsigned 64-bit integer, whose largest value is
        // 18446744073709551615. The value must be refused and not wrap round to some smaller
        // length.
        QTest::newRow("length beyond any number") << ok + "Content-Length: 99999999999999999999\r\n\r\nabcd" << refused;

        QTest::newRow("chunked") << te + "\r\n4\r\nabcd\r\n0\r\n\r\n" << QByteArray("abcd");
        // Hexadecimal 000A is ten, the number of digits in the body.
        QTest::newRow("chunked, upper-case hex, leading zeros") << te + "\r\n000A\r\n0123456789\r\n0\r\n\r\n"
                                                                << QByteArray("0123456789");
        QTest::newRow("chunk extensions") << te + "\r\n4;a=1 ; b=\"x\"\r\nabcd\r\n0;end\r\n\r\n" << QByteArray("abcd");
        QTest::newRow("trailers") << te + "\r\n4\r\nabcd\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\n" << QByteArray("abcd");
        QTest::newRow("coding name in any case") << ok + "Transfer-Encoding: Chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"
                                                 << QByteArray("abcd");
        QTest::newRow("chunk size 0x") << te + "\r\n0x4\r\nabcd\r\n0\r\n\r\n" << refused;
        QTest::newRow("chunk size +") << te + "\r\n+4\r\nabcd\r\n0\r\n\r\n" << refused;
        QTest::newRow("chunk size after a blank") << te + "\r\n 4\r\nabcd\r\n0\r\n\r\n" << refused;
        QTest::newRow("chunk size with a blank after") << te + "\r\n4 \r\nabcd\r\n0\r\n\r\n" << refused;
        // After the four bytes announced a line end must follow, but the fifth byte is the letter
        // e. Skipping ahead to the next line end would hide that the framing is broken.
        QTest::newRow("chunk longer than its size") << te + "\r\n4\r\nabcde\r\n0\r\n\r\n" << refused;
        QTest::newRow("chunked twice") << ok + "Transfer-Encoding: chunked, chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"
                                       << refused;
        QTest::newRow("identity coding") << ok + "Transfer-Encoding: identity\r\nContent-Length: 4\r\n\r\nabcd"
                                         << refused;
        QTest::newRow("gzip then chunked") << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"
                                           << refused;
        // With both fields present, one reader could stop by the length and another by the chunks.
        // The reply is refused whichever field comes first, as this row and the next show.
        QTest::newRow("length with transfer-encoding") << te + "Content-Length: 4\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"
                                                       << refused;
        QTest::newRow("transfer-encoding after length")
            << ok + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"
            << refused;
        QTest::newRow("transfer-encoding in HTTP/1.0")
            << QByteArray("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n") << refused;

        QTest::newRow("status without reason")
            << QByteArray("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok") << QByteArray("ok");
        QTest::newRow("status with empty reason")
            << QByteArray("HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\nok") << QByteArray("ok");
        QTest::newRow("reason in latin-1")
            << QByteArray("HTTP/1.1 200 \xD3timo\r\nContent-Length: 2\r\n\r\nok") << QByteArray("ok");
        QTest::newRow("HTTP/1.0 until close")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil close") << QByteArray("until close");
        QTest::newRow("interim answers first")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" + ok
                   + "Content-Length: 4\r\n\r\nabcd"
            << QByteArray("abcd");
        QTest::newRow("status +20") << QByteArray("HTTP/1.1 +20 OK\r\nContent-Length: 4\r\n\r\nabcd") << refused;
        QTest::newRow("status of two digits")
            << QByteArray("HTTP/1.1 20 OK\r\nContent-Length: 4\r\n\r\nabcd") << refused;
        QTest::newRow("status of four digits")
            << QByteArray("HTTP/1.1 2000 OK\r\nContent-Length: 4\r\n\r\nabcd") << refused;
        QTest::newRow("status below 100") << QByteArray("HTTP/1.1 099 OK\r\nContent-Length: 4\r\n\r\nabcd") << refused;
        QTest::newRow("HTTP/2 status line") << QByteArray("HTTP/2 200 OK\r\nContent-Length: 4\r\n\r\nabcd") << refused;
        // Unlike 100 and 103, a 101 is not skipped in wait of the final answer: after it the
        // connection would speak another protocol, which the client never asked for.
        QTest::newRow("101 as an interim answer")
            << "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n" + ok + "Content-Length: 4\r\n\r\nabcd"
            << refused;

        // A reader that took the lone CR for a line end would find a second Content-Length of 9
        // inside this value.
        QTest::newRow("bare CR in a header value")
            << ok + "X-Note: a\rContent-Length: 9\r\nContent-Length: 4\r\n\r\nabcd" << refused;
        QTest::newRow("bare LF as a line end")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 4\r\n\r\nabcd") << refused;
        // The zero byte is added as a single character, because text converted from a plain
        // literal would end at it.
        QTest::newRow("NUL in a header value")
            << ok + "X-Note: a" + '\0' + "b\r\nContent-Length: 4\r\n\r\nabcd" << refused;
        QTest::newRow("blank before the colon") << ok + "Content-Length : 4\r\n\r\nabcd" << refused;
        // A value continued on the next line is refused for the length, which decides where the
        // body ends. The next row shows that it is tolerated in a field that has no part in the
        // framing.
        QTest::newRow("folded length") << ok + "Content-Length:\r\n 4\r\n\r\nabcd" << refused;
        QTest::newRow("folded other field")
            << ok + "X-Note: a\r\n  b\r\nContent-Length: 4\r\n\r\nabcd" << QByteArray("abcd");

        // Every byte outside the body counts towards one total of 256 KiB, interim heads included:
        // a reply whose heads come to exactly that arrives, one byte more is refused.
        const QByteArray head = ok + "Content-Length: 4\r\n\r\n";
        // Builds interim heads that, with the final head, add up to exactly total bytes; the four
        // bytes of body are not counted. For 262144 the final head takes 62, which leaves 262082.
        // Four interim heads of 60034 bytes bring that to 21946, and a fifth with 21912 bytes of
        // padding brings it to zero.
        const auto heads = [&head](qsizetype total) {
            QByteArray out;
            qsizetype rest = total - head.size();
            while (rest > 0) {
                const QByteArray bare = "HTTP/1.1 100 Continue\r\nX-Pad: \r\n\r\n";
                // Each interim head stays under the 64 KiB of one head; the last takes what is left.
                const qsizetype pad = rest - bare.size() > 60000 + bare.size() ? 60000 : rest - bare.size();
                // The test above uses 60000 only while more than a bare head's 34 bytes will
                // remain afterwards, so the next padding is never negative. The largest head
                // possible is 60068 bytes, still under the limit for one.
                out += "HTTP/1.1 100 Continue\r\nX-Pad: " + QByteArray(pad, 'p') + "\r\n\r\n";
                rest -= bare.size() + pad;
            }
            return out + head + "abcd";
        };
        QTest::newRow("heads of 256 KiB in all") << heads(256 * 1024) << QByteArray("abcd");
        QTest::newRow("heads of 256 KiB and one byte") << heads(256 * 1024 + 1) << refused;
    }
    void replyFraming()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, body);
        _service.enqueue(ScriptedReply::rawBytes(raw));
        int error = 0;
        QByteArray received;
        try {
            received = awaitTask(postOnce(requestTo(_service.url(), 20s)), 30s).body;
        } catch (const SoapNetworkException &e) {
            error = e.networkError();
        }
        if (body.isNull()) {
            QCOMPARE(error, int(QNetworkReply::ProtocolFailure));
        } else {
            // The error is compared before the body, so a reply refused by mistake is reported
            // with its error code and not as a difference in bytes.
            QCOMPARE(error, 0);
            QCOMPARE(received, body);
        }
    }

    // A body that runs until the close is whole only when TLS says so; a bare TCP close or a
    // reset may have cut it anywhere, and that is the network's failure, not a reply to read.
    void closeDelimitedBodyNeedsTlsClose_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<ScriptedReply::Ending>("ending");
        QTest::addColumn<bool>("whole");
        const QByteArray untilClose = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<r>" + QByteArray(3000, 'x');
        const QByteArray length = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd";
        QTest::newRow("until close, close_notify") << untilClose << ScriptedReply::Ending::CloseNotify << true;
        QTest::newRow("until close, TCP close only") << untilClose << ScriptedReply::Ending::TcpClose << false;
        QTest::newRow("until close, reset") << untilClose << ScriptedReply::Ending::Reset << false;
        // With a length, the end is known before the close.
        QTest::newRow("length, TCP close only") << length << ScriptedReply::Ending::TcpClose << true;
    }
    void closeDelimitedBodyNeedsTlsClose()
    {
        QFETCH(QByteArray, raw);
        QFETCH(ScriptedReply::Ending, ending);
        QFETCH(bool, whole);
        _service.enqueue(ScriptedReply::rawBytes(raw, ending));
        const SoapMobClient client = clientFor(_service);
        if (whole) {
            // The body begins after the four bytes of the first blank line. The comparison covers
            // all of it, although its XML is left unclosed: a successful reply is not parsed here.
            QCOMPARE(awaitTask(client.sendJobXml(kWrappedJob)).toUtf8(), raw.mid(raw.indexOf("\r\n\r\n") + 4));
            return;
        }
        try {
            awaitTask(client.sendJobXml(kWrappedJob), 20s);
            QFAIL("no exception");
        } catch (const SoapNetworkException &e) {
            // A cut connection has an error code of its own, apart from the ProtocolFailure given
            // for replies that break the rules of HTTP.
            QCOMPARE(e.networkError(), int(QNetworkReply::RemoteHostClosedError));
        }
    }

    void interimAnswerComesFirst()
    {
        ScriptedReply reply = ScriptedReply::xml("<a>final</a>");
        reply.interim = "HTTP/1.1 100 Continue\r\n\r\n";
        _service.enqueue(reply);
        QCOMPARE(awaitTask(clientFor(_service).sendJobXml(kWrappedJob)), QStringLiteral("<a>final</a>"));
    }

    void bodyCutShortIsANetworkError_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("500") << 500;
    }
    void bodyCutShortIsANetworkError()
    {
        QFETCH(int, status);
        // The announced length never arrives in full. For the 500 row this means a network
        // exception and not a SoapMobException: a status with an incomplete body is not treated as
        // the server's answer.
        _service.enqueue(ScriptedReply::cutShort(ScriptedReply::xml("<r><Message>complete</Message></r>", status), 10));
        const QString message = raisedMessage<SoapNetworkException>(clientFor(_service).sendJobXml(kWrappedJob));
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
    }

    void untrustedCertificateIsRefused()
    {
        // Certificate verification is on: without the test CA the handshake fails.
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        // Works on a copy that trusts just the system's authorities, so the test's own CA is
        // missing from it. The default configuration applies to the whole process, which is why
        // the earlier one is kept for restoring.
        QSslConfiguration untrusted = trusted;
        untrusted.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(untrusted);
        _service.enqueue(ScriptedReply::xml("<a/>"));
        int error = 0;
        try {
            awaitTask(clientFor(_service).sendJobXml(kWrappedJob), 20s);
        } catch (const SoapNetworkException &e) {
            error = e.networkError();
        } catch (...) {
        }
        // Must run before any check, since a failed QCOMPARE returns at once and would leave later
        // tests without the CA. For the same reason the catch-all above swallows other exceptions:
        // error then stays 0 and the comparison fails after the restoring is done.
        QSslConfiguration::setDefaultConfiguration(trusted);
        QCOMPARE(error, int(QNetworkReply::SslHandshakeFailedError));
        // The handshake failed before any HTTP was sent, so the envelope with its session never
        // left the client.
        QVERIFY(_service.requests().isEmpty());
    }

    void unusableAddressIsAnAddressError_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("malformed") << QStringLiteral("https://[::1/service.asmx");
        // Nothing but https: a password or a session token never goes out in clear.
        QTest::newRow("http") << QStringLiteral("http://%1:%2/service.asmx");
        QTest::newRow("HTTP upper case") << QStringLiteral("HTTP://%1:%2/service.asmx");
        QTest::newRow("ftp") << QStringLiteral("ftp://%1:%2/service.asmx");
        QTest::newRow("no scheme") << QStringLiteral("%1:%2/service.asmx");
        QTest::newRow("relative") << QStringLiteral("service.asmx");
        QTest::newRow("no host") << QStringLiteral("https:///service.asmx");
        QTest::newRow("empty") << QString();
    }
    void unusableAddressIsAnAddressError()
    {
        QFETCH(QString, address);
        QTcpServer listener; // a plain listener that would see any connection attempt
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        AppConfig::Values values;
        // Rows with placeholders get the address and port of the listener, so a client that
        // ignored the scheme would really connect to it. The other rows are used as they stand.
        values.servidorSoap = address.contains(QLatin1String("%1"))
                                  ? address.arg(listener.serverAddress().toString()).arg(listener.serverPort())
                                  : address;
        // The braces are needed: with parentheses this line would declare a function that takes an
        // AppConfig parameter called values.
        const SoapMobClient client{AppConfig(values)};
        const QString message = raisedMessage<SoapAddressException>(client.sendJobXml(kWrappedJob), 10s);
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
        // A connection of our own, made after the refusal, is the first the listener sees: the
        // client made none before it.
        QTcpSocket marker;
        marker.connectToHost(listener.serverAddress(), listener.serverPort());
        QVERIFY(marker.waitForConnected(5000));
        QVERIFY(listener.waitForNewConnection(5000));
        QTcpSocket *first = listener.nextPendingConnection();
        QVERIFY(first != nullptr);
        // Pending connections are handed out in the order they came in. If the first one has the
        // marker's port, nothing connected earlier.
        QCOMPARE(first->peerPort(), marker.localPort());
    }

    void severalRequestsInFlightOnOneClient()
    {
        // The answer depends on the request's content and not on a queue, because the two requests
        // may arrive in either order. The delay keeps both unanswered for a while, so they
        // overlap.
        _service.setHandler([](const RecordedRequest &request) {
            ScriptedReply reply = ScriptedReply::xml(request.body.contains("<A/>") ? "<r>A</r>" : "<r>B</r>");
            reply.delay = 100ms;
            return reply;
        });
        const SoapMobClient client = clientFor(_service);
        // A QCoro task starts running when it is called, not when it is awaited, so both requests
        // are under way before the first result is waited for. Tasks can only be moved, hence the
        // std::move below.
        QCoro::Task<QString> first = client.sendJobXml(QStringLiteral("<A/>"));
        QCoro::Task<QString> second = client.sendJobXml(QStringLiteral("<B/>"));
        const QString a = awaitTask(std::move(first));
        const QString b = awaitTask(std::move(second));
        QCOMPARE(a, QStringLiteral("<r>A</r>"));
        QCOMPARE(b, QStringLiteral("<r>B</r>"));
        QCOMPARE(_service.requests().size(), 2);
        // Takes the handler away again, so that later tests work from the replies they enqueue.
        _service.setHandler({});
    }

    void aTemporaryClientIsSafe()
    {
        // The coroutine keeps its own copy of the client's fields.
        ScriptedReply reply = ScriptedReply::xml("<a/>");
        reply.delay = 50ms;
        _service.enqueue(reply);
        // The client dies at the end of this statement, while the reply is held back for 50 ms.
        // The coroutine therefore has to finish without the object it was started on.
        QCoro::Task<QString> task = clientFor(_service).sendJobXml(kWrappedJob);
        QCOMPARE(awaitTask(std::move(task)), QStringLiteral("<a/>"));
    }

private:
    // Shared by the tests and restarted around every row. Unlike the one inside ServiceThread it
    // stays on the test's own thread.
    HttpsJobService _service;
};

// Provides a main() with a QCoreApplication, whose event loop the network code needs, and no
// display. The moc output is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TstSoapTransport)
#include "tst_soap_transport.moc"
