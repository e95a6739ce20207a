/*
 * Sends one POST over a fresh TLS socket and suspends the caller until the outcome is known. The
 * socket's signals drive the exchange: once encrypted it writes the request, then incoming bytes
 * are fed to the reply reader in slices queued on the event loop. A complete reply, a failure and
 * the timeout all end in finish(), where the first outcome wins and _done turns later events away.
 * The coroutine then rethrows the stored failure or hands over the reply.
 */
#include "services/jobservice/https_post.h"

#include "services/jobservice/http_reply_reader_p.h"
#include "services/jobservice/soap_exceptions.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// What one turn of the event loop reads of a reply at most: a slice never holds the UI thread
// for long, whatever the framing. The socket buffers a little more, so a fast peer is held back
// by TCP instead of by memory.
constexpr qsizetype kSliceBytes = 256 * 1024;
constexpr qint64 kSocketBufferBytes = 1024 * 1024;

// Several TLS causes share one result, as do the proxy causes; the finer reason survives in the
// socket's own error text, which socketFailed() passes along.
QNetworkReply::NetworkError replyErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::UnknownNetworkError;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The exchange on one socket, as a small state machine driven by the socket's signals.
class Exchange final : public QObject {
    Q_OBJECT
public:
    // The limits come from _request, as the parameter has been moved from by then. This needs
    // _request to be declared before _reader, since members are initialized in order of
    // declaration.
    explicit Exchange(HttpsPostRequest request)
        : _request(std::move(request))
        , _reader(HttpReplyReader::Limits{.maxBodyBytes = _request.maxBodyBytes,
                                          .maxHeadBytes = _request.maxHeadBytes,
                                          .maxFramingBytes = _request.maxFramingBytes})
    {
    }

    void start()
    {
        _socket = new QSslSocket(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Offers just HTTP/1.1 during the handshake, because the reader understands no HTTP/2
        // frames.
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        _socket->setSslConfiguration(tls);
        _socket->setReadBufferSize(kSocketBufferBytes);
        connect(_socket, &QSslSocket::encrypted, this, &Exchange::sendRequest);
        // Plain bytes as they leave for the network, not as they are queued.
        connect(_socket, &QSslSocket::bytesWritten, this, [this](qint64 count) { _written += count; });
        connect(_socket, &QSslSocket::readyRead, this, &Exchange::scheduleSlice);
        connect(_socket, &QSslSocket::disconnected, this, &Exchange::connectionEnded);
        connect(_socket, &QSslSocket::errorOccurred, this, &Exchange::socketFailed);

        // Qt's default coarse timer may be off by 5%, which is 1.5 s on a bound of 30 s.
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] {
            fail(std::make_exception_ptr(SoapTimeoutException(
                QStringLiteral("O serviço SOAP não deu resposta completa em %1 ms.").arg(_request.bound.count()))));
        });
        _timer.start(_request.bound);

        _socket->connectToHostEncrypted(_request.url.host(), quint16(_request.url.port(443)));
    }

    bool isDone() const { return _done; }
    std::exception_ptr failure() const { return _failure; }
    HttpsReply takeReply() { return _reader.takeReply(); }
    // _written counts head and body together. With a head of 300 bytes and a body of 1000, 250
    // written gives 0 and 800 gives 500.
    qint64 bodyBytesSent() const { return qBound(qint64(0), _written - _headBytes, qint64(_request.body.size())); }

signals:
    void finished();

private:
    void sendRequest()
    {
        if (_done) {
            return;
        }
        const QUrl &url = _request.url;
        // The encoded form is plain ASCII, so toLatin1() loses nothing.
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) {
            target = "/";
        }
        if (url.hasQuery()) {
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        }
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // QUrl gives an IPv6 host without brackets, but the Host field needs them to set the
        // address apart from a port: ::1 becomes [::1].
        if (QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol) {
            host = '[' + host + ']';
        }
        if (url.port(443) != 443) {
            host += ':' + QByteArray::number(url.port());
        }

        QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : _request.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "Content-Length: " + QByteArray::number(_request.body.size()) + "\r\nConnection: close\r\n\r\n";
        _headBytes = head.size();
        _socket->write(head + _request.body);
        _requestSent = true;
        // Bytes may already be waiting in the socket, and no further readyRead need come for them.
        scheduleSlice();
    }

    // Several signals before the next turn share one queued slice. Queuing instead of reading here
    // lets other events run between slices.
    void scheduleSlice()
    {
        if (_sliceQueued || _done) {
            return;
        }
        _sliceQueued = true;
        QMetaObject::invokeMethod(this, &Exchange::readSlice, Qt::QueuedConnection);
    }

    void readSlice()
    {
        // Cleared first, so that scheduleSlice() below can queue the next turn.
        _sliceQueued = false;
        if (_done) {
            return;
        }
        if (!_requestSent) {
            _socket->readAll(); // nothing is expected before the request is out
            return;
        }
        if (_slice.size() != kSliceBytes) {
            _slice.resize(kSliceBytes);
        }
        const qint64 count = _socket->read(_slice.data(), kSliceBytes);
        if (count > 0
            && _reader.read(QByteArrayView(_slice.constData(), qsizetype(count))) != HttpReplyReader::State::Reading) {
            return settle();
        }
        // The reader hears of the close after the buffer is empty. If the peer sends 600 KiB and
        // closes, slices of 256, 256 and 88 KiB are read before end() is called; calling it
        // earlier would fail a whole reply.
        if (_socket->bytesAvailable() > 0) {
            return scheduleSlice();
        }
        if (_ended) {
            _reader.end(_closeNotify);
            settle();
        }
    }

    // The peer is gone; what it sent before is still read, a slice at a time.
    void connectionEnded()
    {
        // One close can arrive twice, through errorOccurred and through disconnected; the first
        // sets things going.
        if (_done || _ended) {
            return;
        }
        _ended = true;
        if (!_requestSent) {
            return fail(std::make_exception_ptr(
                SoapNetworkException(QStringLiteral("A ligação ao serviço foi fechada antes da resposta completa."),
                                     int(QNetworkReply::RemoteHostClosedError))));
        }
        scheduleSlice();
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (_done) {
            return;
        }
        // A close is not yet a failure, as the bytes still buffered may complete the reply. Other
        // errors fail at once.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // The TLS layer reports the peer's close_notify with this text (translated like
            // its own); a reset or a bare TCP close come with the plain socket's.
            if (_socket->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed")) {
                _closeNotify = true;
            }
            return connectionEnded();
        }
        // A refused certificate is named by its first verification error, so a caller can say
        // why it is not trusted.
        std::optional<int> certificateError;
        if (error == QAbstractSocket::SslHandshakeFailedError && !_socket->sslHandshakeErrors().isEmpty()) {
            certificateError = int(_socket->sslHandshakeErrors().constFirst().error());
        }
        fail(std::make_exception_ptr(
            SoapNetworkException(_socket->errorString(), int(replyErrorOf(error)), certificateError)));
    }

    // Does nothing while the reader still wants bytes; otherwise turns its final state into the
    // outcome of the exchange.
    void settle()
    {
        switch (_reader.state()) {
        case HttpReplyReader::State::Reading:
            return;
        case HttpReplyReader::State::Complete:
            return finish({});
        case HttpReplyReader::State::Failed:
            return fail(
                std::make_exception_ptr(SoapNetworkException(_reader.failureMessage(), _reader.failureError())));
        }
    }

    void fail(std::exception_ptr failure) { finish(std::move(failure)); }

    void finish(std::exception_ptr failure)
    {
        if (_done) {
            return;
        }
        _done = true;
        _failure = std::move(failure);
        _timer.stop();
        // Disconnected before the abort, whose own signals would otherwise come back into this
        // object.
        _socket->disconnect(this);
        _socket->abort();
        _slice = QByteArray();
        // Comes last, because the waiting coroutine may resume inside this call and read the
        // results set above.
        emit finished();
    }

    HttpsPostRequest _request;
    HttpReplyReader _reader;
    QSslSocket *_socket = nullptr;
    QTimer _timer;
    QByteArray _slice;
    bool _requestSent = false;
    qint64 _headBytes = 0;
    qint64 _written = 0;
    bool _sliceQueued = false;
    bool _ended = false;
    bool _closeNotify = false;
    bool _done = false;
    std::exception_ptr _failure;
};

// The coroutine may let go of the exchange while finished() is still being emitted; a plain delete
// would destroy the object under its own running method.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<HttpsReply> postOnce(HttpsPostRequest request, qint64 *bodyBytesSent)
{
    const std::unique_ptr<Exchange, DeleteLater> exchange(new Exchange(std::move(request)));
    exchange->start();
    // start() may already have finished the exchange; waiting for a signal that has passed would
    // never resume.
    if (!exchange->isDone()) {
        co_await qCoro(exchange.get(), &Exchange::finished);
    }
    // Filled in before the rethrow, so the caller gets the count on failure too.
    if (bodyBytesSent != nullptr) {
        *bodyBytesSent = exchange->bodyBytesSent();
    }
    if (const std::exception_ptr failure = exchange->failure()) {
        std::rethrow_exception(failure);
    }
    co_return exchange->takeReply();
}

#include "https_post.moc"
