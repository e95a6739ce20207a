#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

// What came back from one POST: the status, the Content-Type header and the whole body.
struct HttpsReply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

struct HttpsPostRequest {
    QUrl url; // https, with a host
    // Sent after Host, in this order; Content-Length and "Connection: close" follow them.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Connection, TLS handshake, upload and the whole reply.
    std::chrono::milliseconds bound{30000};
    // A longer reply body is refused before it is all read.
    qint64 maxBodyBytes = 128LL * 1024 * 1024;
    // One status line with its fields, and everything of the reply that is not body (interim
    // answers, the head, chunk extensions, trailers) together.
    qsizetype maxHeadBytes = 64 * 1024;
    qsizetype maxFramingBytes = 256 * 1024;
};

// One HTTP/1.1 POST on a connection of its own, closed afterwards. The request goes on the wire
// exactly once: a connection that closes or resets before the whole reply has arrived is a
// network failure of this call, never a reason to send again (a service may already have acted
// on it). TLS uses the process's default configuration, so the peer is always verified against
// the trusted CAs.
//
// Only what HTTP/1.1 lets a server send is read; any other framing is a ProtocolFailure. A body
// that runs until the close is whole only when the peer closes TLS properly. The reply is read a
// slice per turn of the event loop, so even a large one never holds the thread for long.
//
// Raises SoapTimeoutException when the bound passes, SoapNetworkException (with the
// QNetworkReply::NetworkError that fits) for every other failure of the exchange.
//
// When given, bodyBytesSent receives how much of the body left for the network, also when the
// call raises: 0 for a host that was never reached. It must outlive the call.
QCoro::Task<HttpsReply> postOnce(HttpsPostRequest request, qint64 *bodyBytesSent = nullptr);
