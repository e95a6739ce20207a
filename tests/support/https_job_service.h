#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QSslServer;
class QSslSocket;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request exactly as the job service received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // request target, e.g. "/service.asmx"
    QByteArray version; // "HTTP/1.1"; a client speaking HTTP/2 shows "HTTP/2.0" (its preface)
    HeaderList headers; // names and values as sent, in order
    QByteArray body;    // the exact body bytes
    QByteArray alpn;    // application protocol negotiated in the TLS handshake (empty: none)

    // Value of the first header with that name (names compare case-insensitively).
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QString bodyText() const { return QString::fromUtf8(body); }
    // The SOAPAction header as text.
    QString soapAction() const { return QString::fromUtf8(header("SOAPAction")); }
};

// How the service answers one request.
struct ScriptedReply {
    enum class Delivery {
        Whole,    // status line, headers and body at once, then close
        Stall,    // read the request and never answer (the connection stays open)
        Trickle,  // headers at once, then the body a few bytes at a time
        CutShort, // headers announcing the whole body, part of it, then close
        Close,    // close the connection without answering
        Reset,    // reset the connection (TCP RST) without answering
        CutHead,  // part of the status line and headers, then close
    };
    // How the connection ends once everything is written (Whole, raw replies and floods).
    enum class Ending {
        CloseNotify, // TLS close_notify, then TCP close
        TcpClose,    // TCP close only, no close_notify
        Reset,       // TCP reset (RST), no close_notify
    };
    // How the body's end is shown.
    enum class Framing {
        Length,     // Content-Length
        Chunked,    // Transfer-Encoding: chunked, pieces of `chunkSize` bytes
        UntilClose, // neither: the body ends when the connection closes
    };

    int status = 200;
    HeaderList headers; // Content-Length and Connection are added when sent
    QByteArray body;
    Delivery delivery = Delivery::Whole;
    std::chrono::milliseconds delay{0};            // wait before the first byte of the answer
    std::chrono::milliseconds trickleInterval{50}; // Trickle: pause between pieces
    qsizetype trickleChunk = 1;                    // Trickle: bytes per piece
    qsizetype cutAfter = 0;                        // CutShort: body bytes (CutHead: head bytes) sent before closing
    Framing framing = Framing::Length;
    QByteArray interim;      // sent before the status line (an interim answer such as 100 Continue)
    QByteArray rawHead;      // when set, sent instead of the status line and headers, with no body
    qsizetype chunkSize = 7; // Chunked: body bytes per chunk
    Ending ending = Ending::CloseNotify;
    // Flood: after the head (or rawHead), `floodPiece` again and again for `floodBytes` bytes in
    // all, written as the client reads them so the service itself holds little; then `floodTail`.
    QByteArray floodPiece;
    qint64 floodBytes = 0;
    QByteArray floodTail;

    // A reply body with Content-Type "text/xml; charset=<charset>" (no charset parameter when
    // `charset` is empty).
    static ScriptedReply xml(QByteArray body, int status = 200, QByteArray charset = "utf-8");
    // A SOAP 1.1 fault whose faultstring is `faultString` (escaped).
    static ScriptedReply soapFault(const QString &faultString, int status = 500);
    static ScriptedReply html(int status, QByteArray body);
    // Any Content-Type header value (none when empty) and any body bytes.
    static ScriptedReply raw(int status, QByteArray contentType, QByteArray body);
    static ScriptedReply redirect(int status, QByteArray location);
    static ScriptedReply stall();
    static ScriptedReply trickle(ScriptedReply reply, std::chrono::milliseconds interval, qsizetype chunk = 1);
    static ScriptedReply cutShort(ScriptedReply reply, qsizetype sentBytes);
    static ScriptedReply closeWithoutAnswer();
    static ScriptedReply resetWithoutAnswer();
    static ScriptedReply cutHead(ScriptedReply reply, qsizetype sentBytes);
    static ScriptedReply chunked(ScriptedReply reply, qsizetype chunkSize);
    static ScriptedReply untilClose(ScriptedReply reply);
    // Exactly these bytes as the answer, nothing added.
    static ScriptedReply rawBytes(QByteArray bytes, Ending ending = Ending::CloseNotify);
    // `head`, then `piece` repeated for `bytes` bytes, then `tail`.
    static ScriptedReply flood(QByteArray head, QByteArray piece, qint64 bytes, QByteArray tail = {});
};

// A job service on HTTPS for tests: real TLS on a loopback address, with a certificate from the
// process's throwaway CA. Every request is recorded byte for byte. Each answer is the next
// scripted reply in the queue or, when the queue is empty, the handler's answer (the place for a
// simulated service's logic); with neither, a SOAP fault with status 500.
//
// By default it listens on port 443 of a random loopback address 127.a.b.c, so its address has
// the normalised form "https://127.a.b.c/service.asmx" with no port, and test processes running
// side by side never collide. Binding port 443 needs root (or CAP_NET_BIND_SERVICE).
class HttpsJobService final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    explicit HttpsJobService(QObject *parent = nullptr);
    ~HttpsJobService() override;

    // Starts listening on a new address with an empty queue and no recorded requests (the
    // handler stays); false with errorString() when no address could be bound.
    bool start(quint16 port = 443);
    // Stops listening and drops every open connection.
    void stop();
    bool isListening() const;
    QString errorString() const { return _error; }

    QUrl url() const; // "https://" + host + "/service.asmx" (":port" only when not 443)
    QString host() const;
    QHostAddress address() const { return _address; }

    // The throwaway CA that issued the server certificate.
    static QSslCertificate caCertificate();
    // Makes every later request of this process trust that CA (verification stays on).
    static void trustCaInProcess();

    // Connections accepted from now on get a certificate issued (by the same CA) for another
    // address: a certificate for another name.
    void presentCertificateFor(const QHostAddress &address);

    void enqueue(ScriptedReply reply);
    qsizetype queuedReplies() const { return _queue.size(); }
    void setHandler(Handler handler);

    QList<RecordedRequest> requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    int openConnections() const;

signals:
    void requestReceived(); // the request is in requests() already

private:
    class Connection;
    friend class Connection;

    ScriptedReply answerFor(const RecordedRequest &request);
    void acceptConnections();

    QSslServer *_server = nullptr;
    QHostAddress _address;
    quint16 _port = 0;
    QString _error;
    QQueue<ScriptedReply> _queue;
    Handler _handler;
    QList<RecordedRequest> _requests;
    QList<Connection *> _connections; // owned as children; each removes itself when destroyed
};
