#pragma once
// Private to services (and its tests): the reading of one HTTP/1.1 reply from the bytes of its
// connection, as they arrive. No socket here, so a test or a fuzz target can feed it any bytes.

#include "services/https_post.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads one reply and nothing after it. Only what HTTP/1.1 allows a server to send is taken; any
// other form of framing (a signed length, a length beside a transfer coding, a bare CR, ...) is a
// protocol failure, never a guess. Every byte before and after the body — interim answers, the
// head, chunk extensions, trailers — counts against one total, so no reply can grow memory or hold
// the reader beyond it; the body has its own cap. Only a partial line is ever kept: body bytes go
// straight into the reply.
class HttpReplyReader final {
public:
    struct Limits {
        qint64 maxBodyBytes = 128LL * 1024 * 1024;
        qsizetype maxHeadBytes = 64 * 1024;     // one status line with its fields
        qsizetype maxFramingBytes = 256 * 1024; // every head, interim ones too, chunk extensions, trailers
    };
    enum class State { Reading, Complete, Failed };

    explicit HttpReplyReader(Limits limits)
        : limits_(limits)
    {
    }

    // Takes the next bytes of the connection; bytes after a complete reply are ignored.
    State read(QByteArrayView bytes);
    // The connection ended. A body that runs until the close is whole only when the peer closed
    // TLS properly (`closeNotify`): a reset or a bare TCP close may have cut it.
    State end(bool closeNotify);

    State state() const { return state_; }
    // On Failed: the message and the QNetworkReply::NetworkError that fits.
    const QString &failureMessage() const { return failureMessage_; }
    int failureError() const { return failureError_; }
    // On Complete.
    HttpsReply takeReply() { return std::move(reply_); }

private:
    enum class Stage { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    bool takeLine(QByteArrayView bytes, qsizetype &at, QByteArrayView &line);
    bool statusLine(QByteArrayView line);
    bool fieldLine(QByteArrayView line);
    bool endOfHead();
    bool chunkSizeLine(QByteArrayView line);
    bool appendBody(QByteArrayView bytes);
    bool countFraming(qsizetype bytes);
    void complete();
    bool fail(QString message, int networkError);
    bool protocolFailure(QString message);

    Limits limits_;
    State state_ = State::Reading;
    Stage stage_ = Stage::StatusLine;
    QByteArray partial_;         // a line not yet ended
    bool partialTaken_ = false;  // partial_ holds the last line taken: cleared before the next
    qsizetype headBytes_ = 0;    // of the head being read
    qsizetype framingBytes_ = 0; // of every byte outside the body so far
    qint64 contentLength_ = -1;
    qint64 chunkLeft_ = 0;
    bool chunked_ = false;
    bool transferEncoding_ = false;
    bool http10_ = false;
    bool lastFieldFramed_ = false; // the previous field line sets framing (Content-Length, ...)
    bool untilClose_ = false;
    HttpsReply reply_;
    QString failureMessage_;
    int failureError_ = 0;
};
