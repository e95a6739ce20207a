/*
 * Serves scripted HTTP answers over real TLS, one request per connection. acceptConnections()
 * wraps each accepted socket in a Connection, which buffers bytes until a whole request is there,
 * records it in the service, and asks answerFor() for a ScriptedReply that deliver() turns into
 * bytes and an ending. The ScriptedReply factories only fill in fields, and deliver() decides
 * which of them matter. Everything runs on signals and timers, so the thread's event loop has to
 * run for requests to be read and answered. Connections are children of the service and register
 * themselves in its list, which stop() empties.
 */
#include "support/https_job_service.h"

#include "support/test_certificate_authority.h"

#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>

namespace {

// Bounds what is buffered while the blank line ending the head has not arrived. It does not limit
// the body.
constexpr qsizetype kMaxHead = 64 * 1024;

// A status outside this list still gets a well-formed status line: 418 goes out as "HTTP/1.1 418
// Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// toHtmlEscaped() leaves the apostrophe alone, so it is replaced afterwards. Done the other way
// round, the '&' of "&apos;" would itself be escaped to "&amp;apos;".
QByteArray escapeXml(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;")).toUtf8();
}

} // namespace

// --- RecordedRequest ---------------------------------------------------------------------

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    // A missing header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// --- ScriptedReply -----------------------------------------------------------------------

ScriptedReply ScriptedReply::raw(int status, QByteArray contentType, QByteArray body)
{
    ScriptedReply reply;
    reply.status = status;
    if (!contentType.isEmpty()) {
        reply.headers.append({"Content-Type", contentType});
    }
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::xml(QByteArray body, int status, QByteArray charset)
{
    const QByteArray type = charset.isEmpty() ? QByteArray("text/xml") : "text/xml; charset=" + charset;
    return raw(status, type, std::move(body));
}

ScriptedReply ScriptedReply::soapFault(const QString &faultString, int status)
{
    // The text is escaped because it may hold '<' or '&', which would break the envelope. The
    // fault code is fixed, whatever the status.
    return xml("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>"
                   + escapeXml(faultString) + "</faultstring><detail /></soap:Fault></soap:Body></soap:Envelope>",
               status);
}

ScriptedReply ScriptedReply::html(int status, QByteArray body)
{
    return raw(status, "text/html; charset=utf-8", std::move(body));
}

ScriptedReply ScriptedReply::redirect(int status, QByteArray location)
{
    // The location goes out exactly as given, so a test can use a relative or an absolute one.
    ScriptedReply reply = html(status, "<html><body>Moved</body></html>");
    reply.headers.append({"Location", std::move(location)});
    return reply;
}

ScriptedReply ScriptedReply::stall()
{
    ScriptedReply reply;
    reply.delivery = Delivery::Stall;
    return reply;
}

ScriptedReply ScriptedReply::trickle(ScriptedReply reply, std::chrono::milliseconds interval, qsizetype chunk)
{
    reply.delivery = Delivery::Trickle;
    reply.trickleInterval = interval;
    // At least one byte a piece: with zero, sendPiece() would never empty its pending bytes and
    // the connection would never close.
    reply.trickleChunk = qMax<qsizetype>(1, chunk);
    return reply;
}

ScriptedReply ScriptedReply::cutShort(ScriptedReply reply, qsizetype sentBytes)
{
    reply.delivery = Delivery::CutShort;
    // Counts bytes of the body as framed. With chunked framing, chunk size 7 and the body
    // "0123456789", a cut after 5 sends "7", CR LF and "01".
    reply.cutAfter = sentBytes;
    return reply;
}

ScriptedReply ScriptedReply::closeWithoutAnswer()
{
    ScriptedReply reply;
    reply.delivery = Delivery::Close;
    return reply;
}

ScriptedReply ScriptedReply::resetWithoutAnswer()
{
    ScriptedReply reply;
    reply.delivery = Delivery::Reset;
    return reply;
}

ScriptedReply ScriptedReply::cutHead(ScriptedReply reply, qsizetype sentBytes)
{
    reply.delivery = Delivery::CutHead;
    reply.cutAfter = sentBytes;
    return reply;
}

ScriptedReply ScriptedReply::chunked(ScriptedReply reply, qsizetype chunkSize)
{
    reply.framing = Framing::Chunked;
    // At least 1, since deliver() steps through the body by this amount and a step of zero would
    // loop for ever.
    reply.chunkSize = qMax<qsizetype>(1, chunkSize);
    return reply;
}

ScriptedReply ScriptedReply::untilClose(ScriptedReply reply)
{
    reply.framing = Framing::UntilClose;
    return reply;
}

ScriptedReply ScriptedReply::rawBytes(QByteArray bytes, Ending ending)
{
    ScriptedReply reply;
    // A non-empty rawHead makes deliver() skip the status, headers, body and framing.
    reply.rawHead = std::move(bytes);
    reply.ending = ending;
    return reply;
}

ScriptedReply ScriptedReply::flood(QByteArray head, QByteArray piece, qint64 bytes, QByteArray tail)
{
    ScriptedReply reply;
    reply.rawHead = std::move(head);
    reply.floodPiece = std::move(piece);
    // deliver() floods only when the piece is not empty and this count is above zero. The count
    // covers the repeated pieces, not the head or the tail.
    reply.floodBytes = bytes;
    reply.floodTail = std::move(tail);
    return reply;
}

// --- Connection --------------------------------------------------------------------------

// One accepted TLS connection: reads one HTTP/1.1 request, records it and delivers its answer.
// Every answer closes the connection, so a connection carries exactly one request.
class HttpsJobService::Connection final : public QObject {
public:
    Connection(HttpsJobService *service, QSslSocket *socket)
        : QObject(service)
        , _service(service)
        , _socket(socket)
    {
        // The server hands out sockets as its own children. Taking this one over lets it outlive
        // the server that stop() deletes, and ties its life to this connection.
        _socket->setParent(this);
        connect(_socket, &QSslSocket::readyRead, this, &Connection::readRequest);
        connect(_socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        connect(&_trickleTimer, &QTimer::timeout, this, &Connection::sendPiece);
        // Reports bytes leaving the encrypted buffer, which is what both the flood and the delayed
        // endings wait for.
        connect(_socket, &QSslSocket::encryptedBytesWritten, this, &Connection::written);
        _service->_connections.append(this);
        // Data may have arrived before readyRead was connected, and that signal would not come
        // again for it.
        readRequest();
    }

    ~Connection() override { _service->_connections.removeOne(this); }

    // A connection stays in the service's list until deleteLater() runs, so the list alone would
    // count sockets that are already closed.
    bool isOpen() const { return _socket->state() != QAbstractSocket::UnconnectedState; }

private:
    // Runs on every readyRead and parses from the start of the buffer each time, until head and
    // body are both complete; nothing is recorded before that.
    void readRequest()
    {
        if (_received) {
            return;
        }
        _buffer += _socket->readAll();
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (_buffer.size() > kMaxHead) {
                _socket->abort();
            }
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
        // value() yields an empty array for a missing part, so a malformed request line is
        // recorded with empty fields instead of failing.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or with nothing before it, are left out of the recorded
            // headers.
            if (colon > 0) {
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
        }
        // A missing or unreadable Content-Length counts as 0. With the blank line starting at byte
        // 100 and a length of 20, the request is complete at 124 bytes: 100, the 4 of CR LF CR LF,
        // and 20.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (_buffer.size() < headEnd + 4 + length) {
            return;
        }
        request.body = _buffer.mid(headEnd + 4, length);
        request.alpn = _socket->sslConfiguration().nextNegotiatedProtocol();
        // Set before the signal below, so that a further readyRead cannot record the same request
        // twice.
        _received = true;

        const bool http2Preface = request.method == "PRI";
        _service->_requests.append(request);
        emit _service->requestReceived();
        if (http2Preface) {
            // An HTTP/2 client; it is recorded so a test can see it, and not answered.
            _socket->disconnectFromHost();
            return;
        }
        // Chosen after the signal, so a directly connected slot can still enqueue the answer, and
        // before the delay, so queued replies go out to requests in the order they arrived.
        const ScriptedReply reply = _service->answerFor(request);
        // With this connection as context, the timer is dropped if the connection is destroyed
        // during the delay. Even a zero delay goes through the event loop.
        QTimer::singleShot(reply.delay, this, [this, reply] { deliver(reply); });
    }

    void deliver(const ScriptedReply &reply)
    {
        // The connection stays registered and open until the client leaves or stop() deletes it.
        if (reply.delivery == ScriptedReply::Delivery::Stall) {
            return;
        }
        if (reply.delivery == ScriptedReply::Delivery::Close) {
            _socket->disconnectFromHost();
            return;
        }
        if (reply.delivery == ScriptedReply::Delivery::Reset) {
            // Closing with a zero linger time sends RST instead of FIN.
            const linger noLinger{1, 0};
            ::setsockopt(int(_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
            _socket->abort();
            return;
        }
        // Used only by end(). The trickled and cut deliveries close with disconnectFromHost()
        // whatever ending was set.
        _ending = reply.ending;
        if (!reply.floodPiece.isEmpty() && reply.floodBytes > 0) {
            _socket->write(reply.interim + reply.rawHead);
            constexpr qsizetype blockBytes = 64 * 1024;
            // Whole pieces only, so the pattern runs on unbroken from block to block. A piece of
            // 1000 bytes is repeated 65 times, giving 65000 bytes; one above 64 KiB is used once.
            _floodBlock = reply.floodPiece.repeated(qMax<qsizetype>(1, blockBytes / reply.floodPiece.size()));
            _floodLeft = reply.floodBytes;
            _floodTail = reply.floodTail;
            _flooding = true;
            // Starts the flood; later calls come from the socket's signal.
            written();
            return;
        }
        if (!reply.rawHead.isEmpty()) {
            _socket->write(reply.interim + reply.rawHead);
            end();
            return;
        }
        QByteArray head =
            reply.interim + "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto &[name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        QByteArray body = reply.body;
        switch (reply.framing) {
        case ScriptedReply::Framing::Length:
            // The size of the full body even when CutShort sends less, so the client can tell that
            // bytes are missing.
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            break;
        case ScriptedReply::Framing::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            body.clear();
            for (qsizetype at = 0; at < reply.body.size(); at += reply.chunkSize) {
                const QByteArray piece = reply.body.mid(at, reply.chunkSize);
                // Chunk sizes are hexadecimal. Ten bytes with chunk size 7 become chunks of 7 and
                // 3, and the zero chunk below ends the body.
                body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            body += "0\r\n\r\n";
            break;
        case ScriptedReply::Framing::UntilClose:
            break;
        }
        head += "Connection: close\r\n\r\n";

        switch (reply.delivery) {
        case ScriptedReply::Delivery::Trickle:
            _socket->write(head);
            _pending = body;
            _chunk = reply.trickleChunk;
            // With an empty body the first tick sends nothing and closes the connection.
            _trickleTimer.start(reply.trickleInterval);
            return;
        case ScriptedReply::Delivery::CutShort:
            _socket->write(head + body.left(reply.cutAfter));
            break;
        case ScriptedReply::Delivery::CutHead:
            _socket->write(head.left(reply.cutAfter));
            break;
        default:
            _socket->write(head + body);
            end();
            return;
        }
        _socket->disconnectFromHost();
    }

    // Ends the answer as scripted once everything has left.
    void end()
    {
        // disconnectFromHost() lets pending bytes go out first, so this ending needs no waiting.
        if (_ending == ScriptedReply::Ending::CloseNotify) {
            _socket->disconnectFromHost();
            return;
        }
        _endPending = true;
        // Called directly because the buffers may already be empty, and then no further signal
        // would come.
        written();
    }

    // The socket took more bytes: the flood goes on, or a pending ending is made.
    void written()
    {
        constexpr qint64 inFlight = 1024 * 1024;
        if (_flooding) {
            // Checked before each write, so the buffers pass the limit by less than one block. The
            // next signal resumes the loop once the client has read some.
            while (_floodLeft > 0 && _socket->bytesToWrite() + _socket->encryptedBytesToWrite() < inFlight) {
                // The last block is trimmed to make the total exact: 150000 bytes in blocks of
                // 65000 go out as 65000, 65000 and 20000.
                const QByteArray block = _floodLeft >= _floodBlock.size() ? _floodBlock : _floodBlock.left(_floodLeft);
                _socket->write(block);
                _floodLeft -= block.size();
            }
            if (_floodLeft > 0) {
                return;
            }
            // Cleared before end(), which may call back into this method and must then reach the
            // ending below.
            _flooding = false;
            _socket->write(_floodTail);
            end();
            return;
        }
        // Both the plain and the encrypted buffer must be empty, because abort() discards whatever
        // is still in them.
        if (!_endPending || _socket->bytesToWrite() > 0 || _socket->encryptedBytesToWrite() > 0) {
            return;
        }
        _endPending = false;
        if (_ending == ScriptedReply::Ending::Reset) {
            const linger noLinger{1, 0};
            ::setsockopt(int(_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        } else {
            // The kernel's TCP close, under TLS: no close_notify goes out.
            ::shutdown(int(_socket->socketDescriptor()), SHUT_RDWR);
        }
        _socket->abort();
    }

    // One timer tick. Five bytes in pieces of 2 go out as 2, 2 and 1, and the third tick also
    // closes.
    void sendPiece()
    {
        _socket->write(_pending.left(_chunk));
        _pending.remove(0, _chunk);
        if (_pending.isEmpty()) {
            _trickleTimer.stop();
            _socket->disconnectFromHost();
        }
    }

    HttpsJobService *_service;
    QSslSocket *_socket;
    QByteArray _buffer;
    bool _received = false;
    QTimer _trickleTimer;
    QByteArray _pending;
    qsizetype _chunk = 1;
    ScriptedReply::Ending _ending = ScriptedReply::Ending::CloseNotify;
    bool _endPending = false; // waiting for the written bytes to leave before ending
    bool _flooding = false;
    QByteArray _floodBlock;
    // Bytes not yet handed to the socket, the tail excluded.
    qint64 _floodLeft = 0;
    QByteArray _floodTail;
};

// --- HttpsJobService ---------------------------------------------------------------------

HttpsJobService::HttpsJobService(QObject *parent)
    : QObject(parent)
{
}

// Connections remove themselves from a member list when destroyed, so they must go while that list
// exists; QObject would delete its children only after the members are gone.
HttpsJobService::~HttpsJobService() { stop(); }

QSslCertificate HttpsJobService::caCertificate() { return TestCertificateAuthority::instance().certificate(); }

void HttpsJobService::trustCaInProcess() { TestCertificateAuthority::instance().trustInProcess(); }

bool HttpsJobService::start(quint16 port)
{
    stop();
    _queue.clear();
    _requests.clear();
    _server = new QSslServer(this);
    // A random loopback address per instance; another process may hold the one drawn.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto *random = QRandomGenerator::global();
        // The upper bounds are exclusive: the second and last parts run from 1 to 254, the third
        // from 0 to 255.
        const QHostAddress candidate(QStringLiteral("127.%1.%2.%3")
                                         .arg(random->bounded(1, 255))
                                         .arg(random->bounded(0, 256))
                                         .arg(random->bounded(1, 255)));
        if (_server->listen(candidate, port)) {
            _address = candidate;
            _port = _server->serverPort();
            break;
        }
        // Only an address in use is worth another draw. Other errors, such as lacking the right to
        // bind the port, would come back for any address.
        if (_server->serverError() != QAbstractSocket::AddressInUseError) {
            _error = _server->errorString();
            break;
        }
        _error = _server->errorString();
    }
    if (!_server->isListening()) {
        _error = QStringLiteral("cannot listen on a loopback address, port %1: %2").arg(port).arg(_error);
        delete _server;
        _server = nullptr;
        return false;
    }

    // Issued only now because the certificate names the address that was actually bound.
    const TestCertificateAuthority::ServerIdentity identity =
        TestCertificateAuthority::instance().issueServerIdentity(_address);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    // HTTP/2 is offered, so a client that allowed it would take it and the test would see so.
    configuration.setAllowedNextProtocols({QByteArrayLiteral("h2"), QSslConfiguration::NextProtocolHttp1_1});
    _server->setSslConfiguration(configuration);
    connect(_server, &QSslServer::pendingConnectionAvailable, this, &HttpsJobService::acceptConnections);
    // Failed draws before the successful one left their message here.
    _error.clear();
    return true;
}

void HttpsJobService::presentCertificateFor(const QHostAddress &address)
{
    if (!_server) {
        return;
    }
    const TestCertificateAuthority::ServerIdentity identity =
        TestCertificateAuthority::instance().issueServerIdentity(address);
    // Starts from the current configuration, so the protocols and the verify mode stay. The
    // address and url() do not change, which is what makes the certificate mismatch.
    QSslConfiguration configuration = _server->sslConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    _server->setSslConfiguration(configuration);
}

void HttpsJobService::stop()
{
    if (_server) {
        _server->close();
        delete _server;
        _server = nullptr;
    }
    // Each deletion shortens the list through the destructor, which is what ends this loop.
    while (!_connections.isEmpty()) {
        delete _connections.constLast(); // removes itself from the list
    }
}

bool HttpsJobService::isListening() const { return _server && _server->isListening(); }

int HttpsJobService::openConnections() const
{
    return int(
        std::count_if(_connections.cbegin(), _connections.cend(), [](const Connection *c) { return c->isOpen(); }));
}

QString HttpsJobService::host() const { return _address.toString(); }

QUrl HttpsJobService::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host());
    if (_port != 443) {
        url.setPort(_port);
    }
    url.setPath(QStringLiteral("/service.asmx"));
    return url;
}

void HttpsJobService::enqueue(ScriptedReply reply) { _queue.enqueue(std::move(reply)); }

void HttpsJobService::setHandler(Handler handler) { _handler = std::move(handler); }

ScriptedReply HttpsJobService::answerFor(const RecordedRequest &request)
{
    // Queued replies come first, so a test can override the handler for the next few requests.
    if (!_queue.isEmpty()) {
        return _queue.dequeue();
    }
    if (_handler) {
        return _handler(request);
    }
    return ScriptedReply::soapFault(QStringLiteral("Pedido não esperado pelo serviço de teste."), 500);
}

void HttpsJobService::acceptConnections()
{
    while (_server && _server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server->nextPendingConnection());
        if (socket) {
            // Owned by the service as a child, and deletes itself once its socket disconnects.
            new Connection(this, socket);
        }
    }
}
