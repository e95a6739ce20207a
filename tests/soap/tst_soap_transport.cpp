// The HTTP exchange of the job-service client against a real HTTPS service on loopback.

#include "build_settings.h"
#include "services/soap_mob_client.h"
#include "support/await_task.h"
#include "support/https_job_service.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ScriptedReply)

namespace {

const QString kMobAction = QString::fromUtf8(BuildSettings::soapNamespace) + QStringLiteral("Mob");

// A job already wrapped, so the envelope holds no random ComId and its bytes are known.
const QString kWrappedJob = QStringLiteral("<xml ComId=\"0f8fad5b-d9cb-469f-a165-70867728950e\">\n\n"
                                           "<Glass.Get>WAITING</Glass.Get>\n\n"
                                           "</xml>");

SoapMobClient clientFor(const HttpsJobService &service, std::chrono::milliseconds timeout = 30s,
                        const QString &sessao = QStringLiteral("S3SS"))
{
    AppConfig::Values values;
    values.servidorSoap = service.url().toString();
    values.sessao = sessao;
    return SoapMobClient(AppConfig(values), timeout);
}

QByteArray faultBody(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           + inner + "</soap:Body></soap:Envelope>";
}

} // namespace

class TstSoapTransport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { HttpsJobService::trustCaInProcess(); }

    void init() { QVERIFY2(service_.start(), qPrintable(service_.errorString())); }

    void cleanup() { service_.stop(); }

    void postsExactlyTheEnvelopeBytesAndTwoHeaders()
    {
        const QByteArray replyBody = "<?xml version=\"1.0\"?><r>çá</r>";
        service_.enqueue(ScriptedReply::xml(replyBody));
        const SoapMobClient client = clientFor(service_, 30s, QStringLiteral("a&b<c"));

        QCOMPARE(awaitTask(client.sendJobXml(QStringLiteral("  ") + kWrappedJob + QStringLiteral("\n"))),
                 QString::fromUtf8(replyBody));

        QCOMPARE(service_.requests().size(), 1);
        const RecordedRequest request = service_.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/service.asmx"));
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(request.header("SOAPAction"), kMobAction.toUtf8());

        // Beyond the HTTP client's own transport headers, exactly these two.
        static const QList<QByteArray> transport = {
            "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
        QList<QByteArray> own;
        for (const auto &[name, value] : request.headers) {
            if (!transport.contains(name.toLower()))
                own.append(name);
        }
        QCOMPARE(own, (QList<QByteArray>{"Content-Type", "SOAPAction"}));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));

        const QByteArray ns = BuildSettings::soapNamespace;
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
        service_.enqueue(ScriptedReply::xml("<ok/>"));
        const SoapMobClient client = clientFor(service_, 30s, QStringLiteral("sessão€"));
        awaitTask(client.sendJobXml(kWrappedJob));
        QVERIFY(service_.requests().constFirst().body.contains("<Session>sess\xC3\xA3o\xE2\x82\xAC</Session>"));
    }

    void http2IsNotUsed()
    {
        // The service offers h2 in the TLS handshake (see the control below); the client must
        // not take it and speaks HTTP/1.1.
        service_.enqueue(ScriptedReply::xml("<ok/>"));
        awaitTask(clientFor(service_).sendJobXml(kWrappedJob));
        const RecordedRequest request = service_.requests().constFirst();
        QVERIFY(request.alpn != "h2");
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    }

    void controlTheServiceSeesAnHttp2Client()
    {
        // The check above means something: a Qt client left with its HTTP/2 default is seen.
        QNetworkAccessManager manager;
        QNetworkRequest request(service_.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
        QNetworkReply *reply = manager.post(request, QByteArrayLiteral("<x/>"));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        delete reply;
        QCOMPARE(service_.requests().size(), 1);
        QCOMPARE(service_.requests().constFirst().alpn, QByteArray("h2"));
        QCOMPARE(service_.requests().constFirst().method, QByteArray("PRI"));
    }

    void successfulStatusesGiveTheBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200") << 200 << QByteArray("<a/>");
        // Nothing in a 2xx reply is examined here: a fault inside is for the reply reader.
        QTest::newRow("200 with fault") << 200 << faultBody("<soap:Fault><faultstring>x</faultstring></soap:Fault>");
        QTest::newRow("200 not xml") << 200 << QByteArray("plain text");
        QTest::newRow("202") << 202 << QByteArray("<a/>");
        QTest::newRow("299") << 299 << QByteArray("<a/>");
        QTest::newRow("200 empty") << 200 << QByteArray();
    }
    void successfulStatusesGiveTheBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service_.enqueue(ScriptedReply::xml(body, status));
        QCOMPARE(awaitTask(clientFor(service_).sendJobXml(kWrappedJob)), QString::fromUtf8(body));
    }

    void otherStatusesRaise_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QByteArray xml = "text/xml; charset=utf-8";
        QTest::newRow("500 fault with faultstring")
            << 500 << xml
            << faultBody("<soap:Fault><faultcode>soap:Server</faultcode>"
                         "<faultstring>  Serviço indisponível\n</faultstring></soap:Fault>")
            << QStringLiteral("Serviço indisponível");
        QTest::newRow("500 fault without faultstring")
            << 500 << xml << faultBody("<soap:Fault>\n  <faultcode>soap:Client</faultcode>\n</soap:Fault>")
            << QStringLiteral("soap:Client");
        QTest::newRow("500 fault blank") << 500 << xml << faultBody("<soap:Fault> </soap:Fault>")
                                         << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("404 html") << 404 << QByteArray("text/html")
                                  << QByteArray("<html><body><h1>404 Not Found</h1></body></html>")
                                  << QStringLiteral("SOAP retornou HTTP 404.");
        QTest::newRow("404 html not well formed")
            << 404 << QByteArray("text/html") << QByteArray("<html><body>Not Found<br></body></html>")
            << QStringLiteral("SOAP retornou HTTP 404.");
        QTest::newRow("500 error text") << 500 << xml << QByteArray("<r><x><Error> Sessão expirada </Error></x></r>")
                                        << QStringLiteral("Sessão expirada");
        QTest::newRow("500 blank first error, later error with text")
            << 500 << xml << QByteArray("<r><Error>  </Error><Error>later</Error></r>")
            << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 error before fault")
            << 500 << xml << faultBody("<Error>erro</Error><soap:Fault><faultstring>f</faultstring></soap:Fault>")
            << QStringLiteral("erro");
        QTest::newRow("500 blank error then fault")
            << 500 << xml << faultBody("<Error/><soap:Fault><faultstring>f</faultstring></soap:Fault>")
            << QStringLiteral("f");
        QTest::newRow("500 prefixed error")
            << 500 << xml << QByteArray("<a:r xmlns:a=\"urn:a\"><a:Error>pref</a:Error></a:r>")
            << QStringLiteral("pref");
        QTest::newRow("500 lower-case error")
            << 500 << xml << QByteArray("<r><error>no</error></r>") << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 not xml") << 500 << QByteArray("text/plain") << QByteArray("Internal error")
                                     << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray() << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("500 truncated xml")
            << 500 << xml << QByteArray("<r><Error>x</Error>") << QStringLiteral("SOAP retornou HTTP 500.");
        // A document type declaration is refused, so its fault is not read either.
        QTest::newRow("500 with doctype")
            << 500 << xml << QByteArray("<!DOCTYPE r [<!ENTITY x \"y\">]><r><Error>&x;</Error></r>")
            << QStringLiteral("SOAP retornou HTTP 500.");
        QTest::newRow("400") << 400 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 400.");
        QTest::newRow("401") << 401 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 401.");
        QTest::newRow("503") << 503 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 503.");
        QTest::newRow("199-like 600") << 600 << xml << QByteArray("<r/>") << QStringLiteral("SOAP retornou HTTP 600.");
    }
    void otherStatusesRaise()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        service_.enqueue(ScriptedReply::raw(status, contentType, body));
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("SOAP %1 retornou HTTP %2.").arg(kMobAction).arg(status)));
        QCOMPARE(raisedMessage<SoapMobException>(clientFor(service_).sendJobXml(kWrappedJob)), message);
    }

    void redirectIsAStatusNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectIsAStatusNotFollowed()
    {
        QFETCH(int, status);
        service_.enqueue(ScriptedReply::redirect(status, service_.url().toString().toUtf8() + "?elsewhere"));
        service_.enqueue(ScriptedReply::xml("<followed/>"));
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("SOAP %1 retornou HTTP %2.").arg(kMobAction).arg(status)));
        QCOMPARE(raisedMessage<SoapMobException>(clientFor(service_).sendJobXml(kWrappedJob)),
                 QStringLiteral("SOAP retornou HTTP %1.").arg(status));
        QTest::qWait(50);
        QCOMPARE(service_.requests().size(), 1);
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
        QTest::newRow("no charset: latin-1")
            << QByteArray("text/xml") << QByteArray("<a>\xE7\xC3\xA7</a>") << QStringLiteral("<a>çÃ§</a>");
        QTest::newRow("no content-type: latin-1")
            << QByteArray() << QByteArray("<a>\xE9</a>") << QStringLiteral("<a>é</a>");
        // Any other set is read as ISO-8859-1: 0x80 is U+0080, not the euro sign of windows-1252.
        QTest::newRow("windows-1252: latin-1")
            << QByteArray("text/xml; charset=windows-1252") << QByteArray("<a>\x80</a>")
            << (QStringLiteral("<a>") + QChar(0x80) + QStringLiteral("</a>"));
        QTest::newRow("utf-16 named: latin-1")
            << QByteArray("text/xml; charset=utf-16") << QByteArray("<a>\xC3\xA7</a>") << QStringLiteral("<a>Ã§</a>");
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
        service_.enqueue(ScriptedReply::raw(200, contentType, body));
        QCOMPARE(awaitTask(clientFor(service_).sendJobXml(kWrappedJob)), text);
    }

    void undecodableBodyRaisesDecodingError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray utf8 = "text/xml; charset=utf-8";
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
        service_.enqueue(ScriptedReply::raw(status, contentType, body));
        const QString message = raisedMessage<SoapDecodingException>(clientFor(service_).sendJobXml(kWrappedJob));
        QVERIFY2(message.startsWith(QStringLiteral("Resposta SOAP com bytes inválidos")), qPrintable(message));
    }

    void stalledReplyTimesOut()
    {
        service_.enqueue(ScriptedReply::stall());
        QElapsedTimer clock;
        clock.start();
        const QString message =
            raisedMessage<SoapTimeoutException>(clientFor(service_, 400ms).sendJobXml(kWrappedJob), 20s);
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
        QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(service_.openConnections(), 0); // the connection was given up
    }

    void trickledReplyTimesOutAtTheWholeBound()
    {
        // A byte every 50 ms never leaves the line silent, yet the whole reply would take 20 s.
        service_.enqueue(ScriptedReply::trickle(ScriptedReply::xml(QByteArray(400, 'x')), 50ms, 1));
        QElapsedTimer clock;
        clock.start();
        const QString message =
            raisedMessage<SoapTimeoutException>(clientFor(service_, 600ms).sendJobXml(kWrappedJob), 20s);
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
        QVERIFY2(clock.elapsed() >= 600 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void slowReplyWithinTheBoundArrives()
    {
        ScriptedReply reply = ScriptedReply::trickle(ScriptedReply::xml("<a>lento</a>"), 20ms, 2);
        reply.delay = 100ms;
        service_.enqueue(reply);
        QCOMPARE(awaitTask(clientFor(service_, 5s).sendJobXml(kWrappedJob)), QStringLiteral("<a>lento</a>"));
    }

    void nothingListeningIsANetworkError()
    {
        const SoapMobClient client = clientFor(service_);
        service_.stop();
        QElapsedTimer clock;
        clock.start();
        try {
            awaitTask(client.sendJobXml(kWrappedJob), 20s);
            QFAIL("no exception");
        } catch (const SoapNetworkException &e) {
            QCOMPARE(e.networkError(), int(QNetworkReply::ConnectionRefusedError));
        }
        QVERIFY(clock.elapsed() < 5000);
    }

    void replyFramings_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        const QByteArray body = "<r><Message>" + QByteArray(5000, 'y') + "</Message></r>";
        QTest::newRow("content-length") << ScriptedReply::xml(body);
        QTest::newRow("chunked") << ScriptedReply::chunked(ScriptedReply::xml(body), 333);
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
        const QByteArray expected = reply.body;
        service_.enqueue(reply);
        QCOMPARE(awaitTask(clientFor(service_).sendJobXml(kWrappedJob)), QString::fromUtf8(expected));
        QCOMPARE(service_.requests().size(), 1);
    }

    void replyOverTheCapIsRefused_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("refused");
        const QByteArray atCap(4096, 'z');
        const QByteArray overCap(4097, 'z');
        QTest::newRow("length at the cap") << ScriptedReply::raw(200, "text/xml", atCap) << false;
        QTest::newRow("length over the cap") << ScriptedReply::raw(200, "text/xml", overCap) << true;
        QTest::newRow("chunked at the cap")
            << ScriptedReply::chunked(ScriptedReply::raw(200, "text/xml", atCap), 1000) << false;
        QTest::newRow("chunked over the cap")
            << ScriptedReply::chunked(ScriptedReply::raw(200, "text/xml", overCap), 1000) << true;
        QTest::newRow("until close over the cap, trickled fast")
            << ScriptedReply::trickle(ScriptedReply::untilClose(ScriptedReply::raw(200, "text/xml", overCap)), 0ms, 512)
            << true;
        QTest::newRow("500 over the cap") << ScriptedReply::raw(500, "text/xml", overCap) << true;
    }
    void replyOverTheCapIsRefused()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, refused);
        service_.enqueue(reply);
        AppConfig::Values values;
        values.servidorSoap = service_.url().toString();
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
        QCOMPARE(clientFor(service_).maxReplyBytes(), BuildSettings::maxReplyBytes);
        const QByteArray body(BuildSettings::maxReplyBytes + 1, 'w');
        service_.enqueue(ScriptedReply::trickle(ScriptedReply::untilClose(ScriptedReply::raw(200, "text/xml", body)),
                                                0ms, 4 * 1024 * 1024));
        const QString message = raisedMessage<SoapNetworkException>(clientFor(service_).sendJobXml(kWrappedJob), 60s);
        QCOMPARE(message, QStringLiteral("Resposta do serviço maior do que o limite de %1 MB.")
                              .arg(BuildSettings::maxReplyBytes / (1024 * 1024)));
    }

    void malformedReplyIsANetworkError_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
        QTest::newRow("status not a number") << QByteArray("HTTP/1.1 abc OK\r\n\r\n");
        QTest::newRow("bad content-length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n");
        QTest::newRow("two content-lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd");
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        QTest::newRow("unknown coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n");
        QTest::newRow("endless headers") << "HTTP/1.1 200 OK\r\n" + QByteArray(70000, 'h');
    }
    void malformedReplyIsANetworkError()
    {
        QFETCH(QByteArray, raw);
        ScriptedReply reply = ScriptedReply::cutHead(ScriptedReply::xml("<a/>"), 0);
        reply.rawHead = raw;
        service_.enqueue(reply);
        int error = 0;
        try {
            awaitTask(clientFor(service_).sendJobXml(kWrappedJob), 20s);
            QFAIL("no exception");
        } catch (const SoapNetworkException &e) {
            error = e.networkError();
        }
        QCOMPARE(error, int(QNetworkReply::ProtocolFailure));
        QCOMPARE(service_.requests().size(), 1);
    }

    void interimAnswerComesFirst()
    {
        ScriptedReply reply = ScriptedReply::xml("<a>final</a>");
        reply.interim = "HTTP/1.1 100 Continue\r\n\r\n";
        service_.enqueue(reply);
        QCOMPARE(awaitTask(clientFor(service_).sendJobXml(kWrappedJob)), QStringLiteral("<a>final</a>"));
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
        service_.enqueue(ScriptedReply::cutShort(ScriptedReply::xml("<r><Message>complete</Message></r>", status), 10));
        const QString message = raisedMessage<SoapNetworkException>(clientFor(service_).sendJobXml(kWrappedJob));
        QVERIFY2(!message.startsWith(QLatin1Char('<')), qPrintable(message));
    }

    void untrustedCertificateIsRefused()
    {
        // Certificate verification is on: without the test CA the handshake fails.
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration untrusted = trusted;
        untrusted.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(untrusted);
        service_.enqueue(ScriptedReply::xml("<a/>"));
        int error = 0;
        try {
            awaitTask(clientFor(service_).sendJobXml(kWrappedJob), 20s);
        } catch (const SoapNetworkException &e) {
            error = e.networkError();
        } catch (...) {
        }
        QSslConfiguration::setDefaultConfiguration(trusted);
        QCOMPARE(error, int(QNetworkReply::SslHandshakeFailedError));
        QVERIFY(service_.requests().isEmpty());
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
        values.servidorSoap = address.contains(QLatin1String("%1"))
                                  ? address.arg(listener.serverAddress().toString()).arg(listener.serverPort())
                                  : address;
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
        QCOMPARE(first->peerPort(), marker.localPort());
    }

    void severalRequestsInFlightOnOneClient()
    {
        service_.setHandler([](const RecordedRequest &request) {
            ScriptedReply reply = ScriptedReply::xml(request.body.contains("<A/>") ? "<r>A</r>" : "<r>B</r>");
            reply.delay = 100ms;
            return reply;
        });
        const SoapMobClient client = clientFor(service_);
        QCoro::Task<QString> first = client.sendJobXml(QStringLiteral("<A/>"));
        QCoro::Task<QString> second = client.sendJobXml(QStringLiteral("<B/>"));
        const QString a = awaitTask(std::move(first));
        const QString b = awaitTask(std::move(second));
        QCOMPARE(a, QStringLiteral("<r>A</r>"));
        QCOMPARE(b, QStringLiteral("<r>B</r>"));
        QCOMPARE(service_.requests().size(), 2);
        service_.setHandler({});
    }

    void aTemporaryClientIsSafe()
    {
        // The coroutine keeps its own copy of the client's fields.
        ScriptedReply reply = ScriptedReply::xml("<a/>");
        reply.delay = 50ms;
        service_.enqueue(reply);
        QCoro::Task<QString> task = clientFor(service_).sendJobXml(kWrappedJob);
        QCOMPARE(awaitTask(std::move(task)), QStringLiteral("<a/>"));
    }

private:
    HttpsJobService service_;
};

QTEST_GUILESS_MAIN(TstSoapTransport)
#include "tst_soap_transport.moc"
