/*
 * Sends one HTTPS POST over its own TLS socket and gives back the reply or throws. postOnce()
 * starts an Exchange and waits for finished(). The socket's signals drive the Exchange: once
 * encrypted it writes the request, then reads the reply in slices queued on the event loop and
 * feeds them to HttpReplyReader. Completion, a broken connection and the timeout all meet in
 * finish(), which acts once and stores the outcome before it signals.
 */
#include "services/https_post.h"

#include "services/http_reply_reader_p.h"
#include "services/soap_exceptions.h"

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

// Puts socket errors on the QNetworkReply scale that the reader's failures already use, so
// SoapNetworkException carries one kind of number. Errors without a case of their own become
// UnknownNetworkError.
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
    // reader_ takes its limits from request_, which therefore has to be declared before it:
    // members are initialized in the order of their declaration.
    explicit Exchange(HttpsPostRequest request)
        : request_(std::move(request))
        , reader_(HttpReplyReader::Limits{.maxBodyBytes = request_.maxBodyBytes,
                                          .maxHeadBytes = request_.maxHeadBytes,
                                          .maxFramingBytes = request_.maxFramingBytes})
    {
    }

    void start()
    {
        socket_ = new QSslSocket(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Offers only HTTP/1.1 in the handshake, as the reader cannot parse HTTP/2.
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket_->setSslConfiguration(tls);
        socket_->setReadBufferSize(kSocketBufferBytes);
        connect(socket_, &QSslSocket::encrypted, this, &Exchange::sendRequest);
        connect(socket_, &QSslSocket::readyRead, this, &Exchange::scheduleSlice);
        connect(socket_, &QSslSocket::disconnected, this, &Exchange::connectionEnded);
        connect(socket_, &QSslSocket::errorOccurred, this, &Exchange::socketFailed);

        // One timer bounds the whole exchange, from connecting to the last byte; data that arrives
        // does not restart it.
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            fail(std::make_exception_ptr(SoapTimeoutException(
                QStringLiteral("O serviço SOAP não deu resposta completa em %1 ms.").arg(request_.bound.count()))));
        });
        timer_.start(request_.bound);

        socket_->connectToHostEncrypted(request_.url.host(), quint16(request_.url.port(443)));
    }

    bool isDone() const { return done_; }
    std::exception_ptr failure() const { return failure_; }
    HttpsReply takeReply() { return reader_.takeReply(); }

signals:
    void finished();

private:
    void sendRequest()
    {
        if (done_)
            return;
        const QUrl &url = request_.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // An IPv6 literal needs brackets in Host, or its colons would run into the port, as in
        // [::1]:8443.
        if (QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol)
            host = '[' + host + ']';
        if (url.port(443) != 443)
            host += ':' + QByteArray::number(url.port());

        QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : request_.headers)
            head += name + ": " + value + "\r\n";
        // The socket serves a single request, and asking for the close lets a reply without a
        // declared length come to its end.
        head += "Content-Length: " + QByteArray::number(request_.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket_->write(head + request_.body);
        requestSent_ = true;
        // Bytes already buffered may bring no further readyRead, so one look at the socket is
        // queued here.
        scheduleSlice();
    }

    void scheduleSlice()
    {
        // Signals that arrive before the queued call share one slice. Queuing, even from
        // readSlice() itself, lets other events run between slices.
        if (sliceQueued_ || done_)
            return;
        sliceQueued_ = true;
        QMetaObject::invokeMethod(this, &Exchange::readSlice, Qt::QueuedConnection);
    }

    void readSlice()
    {
        sliceQueued_ = false;
        if (done_)
            return;
        if (!requestSent_) {
            socket_->readAll(); // nothing is expected before the request is out
            return;
        }
        if (slice_.size() != kSliceBytes)
            slice_.resize(kSliceBytes);
        // With 600 KiB already buffered this takes three turns of 256, 256 and 88 KiB.
        const qint64 count = socket_->read(slice_.data(), kSliceBytes);
        if (count > 0
            && reader_.read(QByteArrayView(slice_.constData(), qsizetype(count))) != HttpReplyReader::State::Reading)
            return settle();
        if (socket_->bytesAvailable() > 0)
            return scheduleSlice();
        // The close counts only once the buffer is empty; ending the reader sooner would lose
        // bytes that came before it.
        if (ended_) {
            reader_.end(closeNotify_);
            settle();
        }
    }

    // The peer is gone; what it sent before is still read, a slice at a time.
    void connectionEnded()
    {
        // Both the disconnected signal and the remote-close error lead here; ended_ lets only the
        // first one act.
        if (done_ || ended_)
            return;
        ended_ = true;
        if (!requestSent_)
            return fail(std::make_exception_ptr(
                SoapNetworkException(QStringLiteral("A ligação ao serviço foi fechada antes da resposta completa."),
                                     int(QNetworkReply::RemoteHostClosedError))));
        scheduleSlice();
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (done_)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // The TLS layer reports the peer's close_notify with this text (translated like
            // its own); a reset or a bare TCP close come with the plain socket's.
            if (socket_->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed"))
                closeNotify_ = true;
            // Not a failure yet: the bytes still buffered may complete the reply, and the reader
            // judges the close after them.
            return connectionEnded();
        }
        // A refused certificate is named by its first verification error, so a caller can say
        // why it is not trusted.
        std::optional<int> certificateError;
        if (error == QAbstractSocket::SslHandshakeFailedError && !socket_->sslHandshakeErrors().isEmpty())
            certificateError = int(socket_->sslHandshakeErrors().constFirst().error());
        fail(std::make_exception_ptr(
            SoapNetworkException(socket_->errorString(), int(replyErrorOf(error)), certificateError)));
    }

    // Turns the reader's state into the outcome of the exchange; a null exception_ptr stands for
    // success.
    void settle()
    {
        switch (reader_.state()) {
        case HttpReplyReader::State::Reading:
            return;
        case HttpReplyReader::State::Complete:
            return finish({});
        case HttpReplyReader::State::Failed:
            return fail(
                std::make_exception_ptr(SoapNetworkException(reader_.failureMessage(), reader_.failureError())));
        }
    }

    void fail(std::exception_ptr failure) { finish(std::move(failure)); }

    void finish(std::exception_ptr failure)
    {
        if (done_)
            return;
        // Set first, so that a slice still queued or a late call to finish() returns without
        // effect.
        done_ = true;
        failure_ = std::move(failure);
        timer_.stop();
        // abort() can emit signals of its own; disconnecting first keeps them from coming back
        // into this object.
        socket_->disconnect(this);
        socket_->abort();
        slice_ = QByteArray();
        // Comes last because a receiver may read the outcome at once, inside this call.
        emit finished();
    }

    HttpsPostRequest request_;
    HttpReplyReader reader_;
    QSslSocket *socket_ = nullptr;
    QTimer timer_;
    QByteArray slice_;
    bool requestSent_ = false;
    bool sliceQueued_ = false;
    bool ended_ = false;
    bool closeNotify_ = false;
    bool done_ = false;
    std::exception_ptr failure_;
};

// The coroutine may resume inside finished() and end while the Exchange is still emitting;
// deleteLater() keeps the object alive until control is back in the event loop.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<HttpsReply> postOnce(HttpsPostRequest request)
{
    const std::unique_ptr<Exchange, DeleteLater> exchange(new Exchange(std::move(request)));
    exchange->start();
    // start() may already have finished the exchange; waiting for a signal that has passed would
    // never end.
    if (!exchange->isDone())
        co_await qCoro(exchange.get(), &Exchange::finished);
    if (const std::exception_ptr failure = exchange->failure())
        std::rethrow_exception(failure);
    co_return exchange->takeReply();
}

#include "https_post.moc"
