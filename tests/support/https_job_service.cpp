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

constexpr qsizetype kMaxHead = 64 * 1024;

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

QByteArray escapeXml(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;")).toUtf8();
}

} // namespace

// --- RecordedRequest ---------------------------------------------------------------------

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// --- ScriptedReply -----------------------------------------------------------------------

ScriptedReply ScriptedReply::raw(int status, QByteArray contentType, QByteArray body)
{
    ScriptedReply reply;
    reply.status = status;
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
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
    reply.trickleChunk = qMax<qsizetype>(1, chunk);
    return reply;
}

ScriptedReply ScriptedReply::cutShort(ScriptedReply reply, qsizetype sentBytes)
{
    reply.delivery = Delivery::CutShort;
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
    reply.rawHead = std::move(bytes);
    reply.ending = ending;
    return reply;
}

ScriptedReply ScriptedReply::flood(QByteArray head, QByteArray piece, qint64 bytes, QByteArray tail)
{
    ScriptedReply reply;
    reply.rawHead = std::move(head);
    reply.floodPiece = std::move(piece);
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
        , service_(service)
        , socket_(socket)
    {
        socket_->setParent(this);
        connect(socket_, &QSslSocket::readyRead, this, &Connection::readRequest);
        connect(socket_, &QSslSocket::disconnected, this, &QObject::deleteLater);
        connect(&trickleTimer_, &QTimer::timeout, this, &Connection::sendPiece);
        connect(socket_, &QSslSocket::encryptedBytesWritten, this, &Connection::written);
        service_->connections_.append(this);
        readRequest();
    }

    ~Connection() override { service_->connections_.removeOne(this); }

    bool isOpen() const { return socket_->state() != QAbstractSocket::UnconnectedState; }

private:
    void readRequest()
    {
        if (received_)
            return;
        buffer_ += socket_->readAll();
        const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer_.size() > kMaxHead)
                socket_->abort();
            return;
        }
        RecordedRequest request;
        const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer_.size() < headEnd + 4 + length)
            return;
        request.body = buffer_.mid(headEnd + 4, length);
        request.alpn = socket_->sslConfiguration().nextNegotiatedProtocol();
        received_ = true;

        const bool http2Preface = request.method == "PRI";
        service_->requests_.append(request);
        emit service_->requestReceived();
        if (http2Preface) {
            // An HTTP/2 client; it is recorded so a test can see it, and not answered.
            socket_->disconnectFromHost();
            return;
        }
        const ScriptedReply reply = service_->answerFor(request);
        QTimer::singleShot(reply.delay, this, [this, reply] { deliver(reply); });
    }

    void deliver(const ScriptedReply &reply)
    {
        if (reply.delivery == ScriptedReply::Delivery::Stall)
            return;
        if (reply.delivery == ScriptedReply::Delivery::Close) {
            socket_->disconnectFromHost();
            return;
        }
        if (reply.delivery == ScriptedReply::Delivery::Reset) {
            // Closing with a zero linger time sends RST instead of FIN.
            const linger noLinger{1, 0};
            ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
            socket_->abort();
            return;
        }
        ending_ = reply.ending;
        if (!reply.floodPiece.isEmpty() && reply.floodBytes > 0) {
            socket_->write(reply.interim + reply.rawHead);
            constexpr qsizetype blockBytes = 64 * 1024;
            floodBlock_ = reply.floodPiece.repeated(qMax<qsizetype>(1, blockBytes / reply.floodPiece.size()));
            floodLeft_ = reply.floodBytes;
            floodTail_ = reply.floodTail;
            flooding_ = true;
            written();
            return;
        }
        if (!reply.rawHead.isEmpty()) {
            socket_->write(reply.interim + reply.rawHead);
            end();
            return;
        }
        QByteArray head =
            reply.interim + "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        QByteArray body = reply.body;
        switch (reply.framing) {
        case ScriptedReply::Framing::Length:
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            break;
        case ScriptedReply::Framing::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            body.clear();
            for (qsizetype at = 0; at < reply.body.size(); at += reply.chunkSize) {
                const QByteArray piece = reply.body.mid(at, reply.chunkSize);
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
            socket_->write(head);
            pending_ = body;
            chunk_ = reply.trickleChunk;
            trickleTimer_.start(reply.trickleInterval);
            return;
        case ScriptedReply::Delivery::CutShort:
            socket_->write(head + body.left(reply.cutAfter));
            break;
        case ScriptedReply::Delivery::CutHead:
            socket_->write(head.left(reply.cutAfter));
            break;
        default:
            socket_->write(head + body);
            end();
            return;
        }
        socket_->disconnectFromHost();
    }

    // Ends the answer as scripted once everything has left.
    void end()
    {
        if (ending_ == ScriptedReply::Ending::CloseNotify) {
            socket_->disconnectFromHost();
            return;
        }
        endPending_ = true;
        written();
    }

    // The socket took more bytes: the flood goes on, or a pending ending is made.
    void written()
    {
        constexpr qint64 inFlight = 1024 * 1024;
        if (flooding_) {
            while (floodLeft_ > 0 && socket_->bytesToWrite() + socket_->encryptedBytesToWrite() < inFlight) {
                const QByteArray block = floodLeft_ >= floodBlock_.size() ? floodBlock_ : floodBlock_.left(floodLeft_);
                socket_->write(block);
                floodLeft_ -= block.size();
            }
            if (floodLeft_ > 0)
                return;
            flooding_ = false;
            socket_->write(floodTail_);
            end();
            return;
        }
        if (!endPending_ || socket_->bytesToWrite() > 0 || socket_->encryptedBytesToWrite() > 0)
            return;
        endPending_ = false;
        if (ending_ == ScriptedReply::Ending::Reset) {
            const linger noLinger{1, 0};
            ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        } else {
            // The kernel's TCP close, under TLS: no close_notify goes out.
            ::shutdown(int(socket_->socketDescriptor()), SHUT_RDWR);
        }
        socket_->abort();
    }

    void sendPiece()
    {
        socket_->write(pending_.left(chunk_));
        pending_.remove(0, chunk_);
        if (pending_.isEmpty()) {
            trickleTimer_.stop();
            socket_->disconnectFromHost();
        }
    }

    HttpsJobService *service_;
    QSslSocket *socket_;
    QByteArray buffer_;
    bool received_ = false;
    QTimer trickleTimer_;
    QByteArray pending_;
    qsizetype chunk_ = 1;
    ScriptedReply::Ending ending_ = ScriptedReply::Ending::CloseNotify;
    bool endPending_ = false; // waiting for the written bytes to leave before ending
    bool flooding_ = false;
    QByteArray floodBlock_;
    qint64 floodLeft_ = 0;
    QByteArray floodTail_;
};

// --- HttpsJobService ---------------------------------------------------------------------

HttpsJobService::HttpsJobService(QObject *parent)
    : QObject(parent)
{
}

HttpsJobService::~HttpsJobService() { stop(); }

QSslCertificate HttpsJobService::caCertificate() { return TestCertificateAuthority::instance().certificate(); }

void HttpsJobService::trustCaInProcess() { TestCertificateAuthority::instance().trustInProcess(); }

bool HttpsJobService::start(quint16 port)
{
    stop();
    queue_.clear();
    requests_.clear();
    server_ = new QSslServer(this);
    // A random loopback address per instance; another process may hold the one drawn.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto *random = QRandomGenerator::global();
        const QHostAddress candidate(QStringLiteral("127.%1.%2.%3")
                                         .arg(random->bounded(1, 255))
                                         .arg(random->bounded(0, 256))
                                         .arg(random->bounded(1, 255)));
        if (server_->listen(candidate, port)) {
            address_ = candidate;
            port_ = server_->serverPort();
            break;
        }
        if (server_->serverError() != QAbstractSocket::AddressInUseError) {
            error_ = server_->errorString();
            break;
        }
        error_ = server_->errorString();
    }
    if (!server_->isListening()) {
        error_ = QStringLiteral("cannot listen on a loopback address, port %1: %2").arg(port).arg(error_);
        delete server_;
        server_ = nullptr;
        return false;
    }

    const TestCertificateAuthority::ServerIdentity identity =
        TestCertificateAuthority::instance().issueServerIdentity(address_);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    // HTTP/2 is offered, so a client that allowed it would take it and the test would see so.
    configuration.setAllowedNextProtocols({QByteArrayLiteral("h2"), QSslConfiguration::NextProtocolHttp1_1});
    server_->setSslConfiguration(configuration);
    connect(server_, &QSslServer::pendingConnectionAvailable, this, &HttpsJobService::acceptConnections);
    error_.clear();
    return true;
}

void HttpsJobService::presentCertificateFor(const QHostAddress &address)
{
    if (!server_)
        return;
    const TestCertificateAuthority::ServerIdentity identity =
        TestCertificateAuthority::instance().issueServerIdentity(address);
    QSslConfiguration configuration = server_->sslConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    server_->setSslConfiguration(configuration);
}

void HttpsJobService::stop()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    while (!connections_.isEmpty())
        delete connections_.constLast(); // removes itself from the list
}

bool HttpsJobService::isListening() const { return server_ && server_->isListening(); }

int HttpsJobService::openConnections() const
{
    return int(
        std::count_if(connections_.cbegin(), connections_.cend(), [](const Connection *c) { return c->isOpen(); }));
}

QString HttpsJobService::host() const { return address_.toString(); }

QUrl HttpsJobService::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host());
    if (port_ != 443)
        url.setPort(port_);
    url.setPath(QStringLiteral("/service.asmx"));
    return url;
}

void HttpsJobService::enqueue(ScriptedReply reply) { queue_.enqueue(std::move(reply)); }

void HttpsJobService::setHandler(Handler handler) { handler_ = std::move(handler); }

ScriptedReply HttpsJobService::answerFor(const RecordedRequest &request)
{
    if (!queue_.isEmpty())
        return queue_.dequeue();
    if (handler_)
        return handler_(request);
    return ScriptedReply::soapFault(QStringLiteral("Pedido não esperado pelo serviço de teste."), 500);
}

void HttpsJobService::acceptConnections()
{
    while (server_ && server_->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(server_->nextPendingConnection());
        if (socket)
            new Connection(this, socket);
    }
}
