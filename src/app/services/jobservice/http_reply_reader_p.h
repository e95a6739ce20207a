#pragma once
// Private to services (and its tests): the reading of one HTTP/1.1 reply from the bytes of its
// connection, as they arrive. No socket here, so a test or a fuzz target can feed it any bytes.

#include "services/jobservice/https_post.h"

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
        : _limits(limits)
    {
    }

    // Takes the next bytes of the connection; bytes after a complete reply are ignored.
    State read(QByteArrayView bytes);
    // The connection ended. A body that runs until the close is whole only when the peer closed
    // TLS properly (`closeNotify`): a reset or a bare TCP close may have cut it.
    State end(bool closeNotify);

    State state() const { return _state; }
    // On Failed: the message and the QNetworkReply::NetworkError that fits.
    const QString &failureMessage() const { return _failureMessage; }
    int failureError() const { return _failureError; }
    // On Complete.
    HttpsReply takeReply() { return std::move(_reply); }

private:
    enum class Stage { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    bool _takeLine(QByteArrayView bytes, qsizetype &at, QByteArrayView &line);
    bool _statusLine(QByteArrayView line);
    bool _fieldLine(QByteArrayView line);
    bool _endOfHead();
    bool _chunkSizeLine(QByteArrayView line);
    bool _appendBody(QByteArrayView bytes);
    bool _countFraming(qsizetype bytes);
    void _complete();
    bool _fail(QString message, int networkError);
    bool _protocolFailure(QString message);

    Limits _limits;
    State _state = State::Reading;
    Stage _stage = Stage::StatusLine;
    QByteArray _partial;         // a line not yet ended
    bool _partialTaken = false;  // _partial holds the last line taken: cleared before the next
    qsizetype _headBytes = 0;    // of the head being read
    qsizetype _framingBytes = 0; // of every byte outside the body so far
    qint64 _contentLength = -1;
    qint64 _chunkLeft = 0;
    bool _chunked = false;
    bool _transferEncoding = false;
    bool _http10 = false;
    bool _lastFieldFramed = false; // the previous field line sets framing (Content-Length, ...)
    bool _untilClose = false;
    HttpsReply _reply;
    QString _failureMessage;
    int _failureError = 0;
};
