#include "services/https_post.h"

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
#include <optional>

namespace {

// A status line with its headers never needs more; a peer that sends more is not an HTTP server.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

QString tooLargeMessage(qint64 maxBodyBytes)
{
    constexpr qint64 mib = 1024 * 1024;
    if (maxBodyBytes % mib == 0)
        return QStringLiteral("Resposta do serviço maior do que o limite de %1 MB.").arg(maxBodyBytes / mib);
    return QStringLiteral("Resposta do serviço maior do que o limite de %1 bytes.").arg(maxBodyBytes);
}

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

// The value of a header line "Name: value" when its name matches, case-insensitively.
std::optional<QByteArray> headerValue(QByteArrayView line, QByteArrayView name)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return line.sliced(colon + 1).trimmed().toByteArray();
}

// The exchange on one socket, as a small state machine driven by the socket's signals.
class Exchange final : public QObject {
    Q_OBJECT
public:
    explicit Exchange(HttpsPostRequest request)
        : request_(std::move(request))
    {
    }

    void start()
    {
        socket_ = new QSslSocket(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket_->setSslConfiguration(tls);
        connect(socket_, &QSslSocket::encrypted, this, &Exchange::sendRequest);
        connect(socket_, &QSslSocket::readyRead, this, &Exchange::readAvailable);
        connect(socket_, &QSslSocket::disconnected, this, &Exchange::connectionEnded);
        connect(socket_, &QSslSocket::errorOccurred, this, &Exchange::socketFailed);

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
    HttpsReply takeReply() { return std::move(reply_); }

signals:
    void finished();

private:
    enum class Stage { Connecting, StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };
    enum class Framing { Length, Chunked, UntilClose, None };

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
        if (QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol)
            host = '[' + host + ']';
        if (url.port(443) != 443)
            host += ':' + QByteArray::number(url.port());

        QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : request_.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(request_.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket_->write(head + request_.body);
        stage_ = Stage::StatusLine;
    }

    void readAvailable()
    {
        if (done_)
            return;
        if (stage_ == Stage::Connecting) {
            socket_->readAll(); // nothing is expected before the request is out
            return;
        }
        buffer_ += socket_->readAll();
        parse();
    }

    // Takes one CRLF-ended line off the buffer, or nothing when it has not all arrived.
    std::optional<QByteArray> takeLine()
    {
        const qsizetype end = buffer_.indexOf("\r\n", position_);
        if (end < 0) {
            if (buffer_.size() - position_ > kMaxHeaderBytes)
                protocolFailure(QStringLiteral("Cabeçalhos da resposta demasiado longos."));
            return std::nullopt;
        }
        QByteArray line = buffer_.mid(position_, end - position_);
        position_ = end + 2;
        headerBytes_ += line.size() + 2;
        if (headerBytes_ > kMaxHeaderBytes && (stage_ == Stage::StatusLine || stage_ == Stage::Headers)) {
            protocolFailure(QStringLiteral("Cabeçalhos da resposta demasiado longos."));
            return std::nullopt;
        }
        return line;
    }

    void parse()
    {
        while (!done_) {
            switch (stage_) {
            case Stage::Connecting:
                return;
            case Stage::StatusLine: {
                const std::optional<QByteArray> line = takeLine();
                if (!line)
                    return;
                // "HTTP/1.x SSS reason"
                const QList<QByteArray> parts = line->split(' ');
                bool ok = false;
                const int status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
                if (!line->startsWith("HTTP/1.") || !ok || parts[1].size() != 3)
                    return protocolFailure(QStringLiteral("Resposta do serviço não é HTTP/1.1."));
                reply_ = HttpsReply{.status = status, .contentType = {}, .body = {}};
                contentLength_ = -1;
                chunked_ = false;
                stage_ = Stage::Headers;
                break;
            }
            case Stage::Headers: {
                const std::optional<QByteArray> line = takeLine();
                if (!line)
                    return;
                if (!line->isEmpty()) {
                    if (!headerLine(*line))
                        return;
                    break;
                }
                // An interim answer (100 Continue and the like) is followed by the real one.
                if (reply_.status >= 100 && reply_.status <= 199) {
                    headerBytes_ = 0;
                    stage_ = Stage::StatusLine;
                    break;
                }
                startBody();
                break;
            }
            case Stage::Body: {
                if (framing_ == Framing::Length) {
                    const qint64 wanted = contentLength_ - reply_.body.size();
                    const qsizetype available = buffer_.size() - position_;
                    const qsizetype take = qsizetype(qMin<qint64>(wanted, available));
                    reply_.body.append(buffer_.constData() + position_, take);
                    position_ += take;
                    compact();
                    if (reply_.body.size() == contentLength_)
                        return succeed();
                    return;
                }
                // Until the peer closes.
                if (!appendBody(buffer_.size() - position_))
                    return;
                compact();
                return;
            }
            case Stage::ChunkSize: {
                const std::optional<QByteArray> line = takeLine();
                if (!line)
                    return;
                const qsizetype semicolon = line->indexOf(';');
                const QByteArray hex = (semicolon < 0 ? *line : line->left(semicolon)).trimmed();
                bool ok = false;
                const qint64 size = hex.toLongLong(&ok, 16);
                if (!ok || size < 0 || hex.isEmpty())
                    return protocolFailure(QStringLiteral("Resposta do serviço com blocos inválidos."));
                if (size == 0) {
                    stage_ = Stage::Trailers;
                    break;
                }
                if (size > request_.maxBodyBytes - reply_.body.size())
                    return tooLarge();
                chunkLeft_ = size;
                stage_ = Stage::ChunkData;
                break;
            }
            case Stage::ChunkData: {
                const qsizetype take = qsizetype(qMin<qint64>(chunkLeft_, buffer_.size() - position_));
                reply_.body.append(buffer_.constData() + position_, take);
                position_ += take;
                chunkLeft_ -= take;
                compact();
                if (chunkLeft_ > 0)
                    return;
                stage_ = Stage::ChunkEnd;
                break;
            }
            case Stage::ChunkEnd: {
                const std::optional<QByteArray> line = takeLine();
                if (!line)
                    return;
                if (!line->isEmpty())
                    return protocolFailure(QStringLiteral("Resposta do serviço com blocos inválidos."));
                stage_ = Stage::ChunkSize;
                break;
            }
            case Stage::Trailers: {
                const std::optional<QByteArray> line = takeLine();
                if (!line)
                    return;
                if (line->isEmpty())
                    return succeed();
                break;
            }
            }
        }
    }

    // False when the exchange ended on it.
    bool headerLine(const QByteArray &line)
    {
        if (const std::optional<QByteArray> value = headerValue(line, "Content-Length")) {
            bool ok = false;
            const qint64 length = value->toLongLong(&ok);
            if (!ok || length < 0 || (contentLength_ >= 0 && contentLength_ != length)) {
                protocolFailure(QStringLiteral("Resposta do serviço com Content-Length inválido."));
                return false;
            }
            contentLength_ = length;
        } else if (const std::optional<QByteArray> value = headerValue(line, "Transfer-Encoding")) {
            const QByteArray coding = value->toLower();
            if (coding != "chunked" && coding != "identity") {
                protocolFailure(QStringLiteral("Resposta do serviço com codificação não suportada."));
                return false;
            }
            chunked_ = chunked_ || coding == "chunked";
        } else if (const std::optional<QByteArray> value = headerValue(line, "Content-Type")) {
            if (reply_.contentType.isNull())
                reply_.contentType = *value;
        }
        return true;
    }

    void startBody()
    {
        if (reply_.status == 204 || reply_.status == 304) {
            framing_ = Framing::None;
            return succeed();
        }
        if (chunked_) {
            framing_ = Framing::Chunked;
            stage_ = Stage::ChunkSize;
            return;
        }
        stage_ = Stage::Body;
        if (contentLength_ >= 0) {
            framing_ = Framing::Length;
            if (contentLength_ > request_.maxBodyBytes)
                return tooLarge();
            reply_.body.reserve(qsizetype(contentLength_));
            if (contentLength_ == 0)
                return succeed();
            return;
        }
        framing_ = Framing::UntilClose;
    }

    bool appendBody(qsizetype count)
    {
        if (reply_.body.size() + count > request_.maxBodyBytes) {
            tooLarge();
            return false;
        }
        reply_.body.append(buffer_.constData() + position_, count);
        position_ += count;
        return true;
    }

    // Drops what has been consumed once it is most of the buffer, so a long body is not copied
    // over and over.
    void compact()
    {
        if (position_ > 0 && position_ * 2 >= buffer_.size()) {
            buffer_.remove(0, position_);
            position_ = 0;
        }
    }

    void connectionEnded()
    {
        if (done_)
            return;
        // Bytes that arrived with the close are read first.
        if (stage_ != Stage::Connecting && socket_->bytesAvailable() > 0) {
            buffer_ += socket_->readAll();
            parse();
            if (done_)
                return;
        }
        if (stage_ == Stage::Body && framing_ == Framing::UntilClose)
            return succeed();
        fail(std::make_exception_ptr(
            SoapNetworkException(QStringLiteral("A ligação ao serviço foi fechada antes da resposta completa."),
                                 int(QNetworkReply::RemoteHostClosedError))));
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (done_)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            return connectionEnded();
        fail(std::make_exception_ptr(SoapNetworkException(socket_->errorString(), int(replyErrorOf(error)))));
    }

    void protocolFailure(const QString &message)
    {
        fail(std::make_exception_ptr(SoapNetworkException(message, int(QNetworkReply::ProtocolFailure))));
    }

    void tooLarge()
    {
        fail(std::make_exception_ptr(
            SoapNetworkException(tooLargeMessage(request_.maxBodyBytes), int(QNetworkReply::ProtocolFailure))));
    }

    void succeed() { finish({}); }
    void fail(std::exception_ptr failure) { finish(std::move(failure)); }

    void finish(std::exception_ptr failure)
    {
        if (done_)
            return;
        done_ = true;
        failure_ = std::move(failure);
        timer_.stop();
        socket_->disconnect(this);
        socket_->abort();
        buffer_.clear();
        emit finished();
    }

    HttpsPostRequest request_;
    QSslSocket *socket_ = nullptr;
    QTimer timer_;
    Stage stage_ = Stage::Connecting;
    Framing framing_ = Framing::None;
    QByteArray buffer_;
    qsizetype position_ = 0;
    qsizetype headerBytes_ = 0;
    qint64 contentLength_ = -1;
    qint64 chunkLeft_ = 0;
    bool chunked_ = false;
    HttpsReply reply_;
    bool done_ = false;
    std::exception_ptr failure_;
};

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<HttpsReply> postOnce(HttpsPostRequest request)
{
    const std::unique_ptr<Exchange, DeleteLater> exchange(new Exchange(std::move(request)));
    exchange->start();
    if (!exchange->isDone())
        co_await qCoro(exchange.get(), &Exchange::finished);
    if (const std::exception_ptr failure = exchange->failure())
        std::rethrow_exception(failure);
    co_return exchange->takeReply();
}

#include "https_post.moc"
