/*
 * Parses one HTTP/1.x reply through a small state machine. read() takes bytes in pieces of any
 * size: stage_ says what comes next, the body stages copy straight into reply_, and the line
 * stages first collect a whole line with takeLine() and pass it to their handler. The handlers
 * move stage_ on, and endOfHead() picks how the body is delimited. state_ leaves Reading once,
 * through complete() or fail(), and end() settles what a closed connection means for a reply still
 * being read.
 */
#include "services/http_reply_reader_p.h"

#include <QNetworkReply>

namespace {

// Up to this much, a body of unknown length grows as any buffer does.
constexpr qsizetype kSmallBody = 1024 * 1024;

const char kHeadTooLong[] = "Cabeçalhos da resposta demasiado longos.";
const char kBadChunks[] = "Resposta do serviço com blocos inválidos.";

QString tooLargeMessage(qint64 maxBodyBytes)
{
    constexpr qint64 mib = 1024 * 1024;
    if (maxBodyBytes % mib == 0)
        return QStringLiteral("Resposta do serviço maior do que o limite de %1 MB.").arg(maxBodyBytes / mib);
    return QStringLiteral("Resposta do serviço maior do que o limite de %1 bytes.").arg(maxBodyBytes);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A character of a field name (a token).
bool isTokenChar(char c)
{
    if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Visible characters, obs-text, blank and tab: what a field value or a reason phrase may hold.
bool isTextChar(char c)
{
    // Where char is signed, a byte from 0x80 up would be negative and fail the test against 0x20.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

bool allText(QByteArrayView text)
{
    for (const char c : text) {
        if (!isTextChar(c))
            return false;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// One or more decimal digits and nothing else, up to a value far beyond any cap.
bool parseLength(QByteArrayView text, qint64 &value)
{
    // Eighteen digits reach at most 999999999999999999, which fits a qint64, so the loop needs no
    // overflow check. Signs, blanks and lists such as "5, 5" fail on the digit test.
    if (text.isEmpty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

// Each turn handles one run of body bytes or one line. A handler that completes or fails the reply
// changes state_, which ends the loop; a line still lacking its end uses up the input, which ends
// it too. That is why the handlers' return values can be ignored here.
HttpReplyReader::State HttpReplyReader::read(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (state_ == State::Reading && at < bytes.size()) {
        switch (stage_) {
        case Stage::Body: {
            qsizetype take = bytes.size() - at;
            // Takes no more than the declared length leaves: with a length of 10 and 7 bytes
            // stored, 3 of the next 8 are taken and the other 5 stay unread.
            if (!untilClose_)
                take = qsizetype(qMin<qint64>(take, contentLength_ - reply_.body.size()));
            if (!appendBody(bytes.sliced(at, take)))
                break;
            at += take;
            if (!untilClose_ && reply_.body.size() == contentLength_)
                complete();
            break;
        }
        case Stage::ChunkData: {
            const qsizetype take = qsizetype(qMin<qint64>(bytes.size() - at, chunkLeft_));
            if (!appendBody(bytes.sliced(at, take)))
                break;
            at += take;
            chunkLeft_ -= take;
            if (chunkLeft_ == 0)
                stage_ = Stage::ChunkEnd;
            break;
        }
        case Stage::Done:
            return state_;
        default: {
            QByteArrayView line;
            if (!takeLine(bytes, at, line))
                break;
            switch (stage_) {
            case Stage::StatusLine:
                statusLine(line);
                break;
            case Stage::Headers:
                if (line.isEmpty())
                    endOfHead();
                else
                    fieldLine(line);
                break;
            case Stage::ChunkSize:
                chunkSizeLine(line);
                break;
            // The data of a chunk must be followed at once by CR LF, seen here as an empty line;
            // anything else means the announced size did not fit the data.
            case Stage::ChunkEnd:
                if (!line.isEmpty())
                    protocolFailure(QString::fromUtf8(kBadChunks));
                else
                    stage_ = Stage::ChunkSize;
                break;
            case Stage::Trailers:
                if (line.isEmpty())
                    complete();
                else
                    fieldLine(line);
                break;
            default:
                break;
            }
        }
        }
    }
    return state_;
}

HttpReplyReader::State HttpReplyReader::end(bool closeNotify)
{
    if (state_ != State::Reading)
        return state_;
    if (stage_ == Stage::Body && untilClose_) {
        if (closeNotify) {
            complete();
            return state_;
        }
        // A reset or a TCP close without TLS's own close may come from anyone on the path.
        fail(QStringLiteral("A ligação ao serviço foi cortada sem o fecho TLS: a resposta pode estar incompleta."),
             int(QNetworkReply::RemoteHostClosedError));
        return state_;
    }
    fail(QStringLiteral("A ligação ao serviço foi fechada antes da resposta completa."),
         int(QNetworkReply::RemoteHostClosedError));
    return state_;
}

// Takes one line ended by CR LF into `line` (without them); false when the line has not all
// arrived (its start is kept) or the reply failed on it.
bool HttpReplyReader::takeLine(QByteArrayView bytes, qsizetype &at, QByteArrayView &line)
{
    // The line handed out last was a view into partial_, so it can be cleared only now, when its
    // handler is done with it.
    if (partialTaken_) {
        partial_.clear();
        partialTaken_ = false;
    }
    // Chunk lines stay out of the head totals: chunkSizeLine() counts only their extra bytes, so
    // the plain size lines of a long body in many small chunks do not use up the framing limit.
    const bool inHead = stage_ != Stage::ChunkSize && stage_ != Stage::ChunkEnd;
    const qsizetype end = bytes.indexOf('\n', at);
    const qsizetype piece = (end < 0 ? bytes.size() : end + 1) - at;
    // Includes the start kept from earlier calls and the line end: "HTTP/1.1 20" followed by "0
    // OK" with CR LF gives 11, then 11 + 6 = 17. The totals grow only once the line is complete,
    // so no piece is counted twice. Checking before the append keeps partial_ within maxHeadBytes.
    const qsizetype length = partial_.size() + piece;
    if (inHead) {
        if (headBytes_ + length > limits_.maxHeadBytes || framingBytes_ + length > limits_.maxFramingBytes)
            return protocolFailure(QString::fromUtf8(kHeadTooLong));
    } else if (length > limits_.maxHeadBytes) {
        return protocolFailure(QString::fromUtf8(kBadChunks));
    }
    if (end < 0) {
        partial_.append(bytes.sliced(at));
        at = bytes.size();
        return false;
    }
    if (partial_.isEmpty()) {
        line = bytes.sliced(at, end - at);
    } else {
        partial_.append(bytes.sliced(at, end - at));
        line = partial_;
        partialTaken_ = true;
    }
    at = end + 1;
    if (inHead) {
        headBytes_ += length;
        framingBytes_ += length;
    }
    // CR LF ends every line; a lone LF, or a CR anywhere else, is no HTTP/1.1.
    if (!line.endsWith('\r'))
        return protocolFailure(QStringLiteral("Resposta do serviço com fim de linha inválido."));
    line.chop(1);
    if (line.contains('\r'))
        return protocolFailure(QStringLiteral("Resposta do serviço com CR isolado."));
    return true;
}

// "HTTP/1.x SSS reason"
bool HttpReplyReader::statusLine(QByteArrayView line)
{
    // The size test comes first because it makes the indexes up to 11 and sliced(12) valid. A line
    // of exactly 12 characters has no reason phrase and is accepted; a longer one needs a blank
    // after the code.
    const bool form = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' '
                      && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11])
                      && (line.size() == 12 || line[12] == ' ') && allText(line.sliced(12));
    if (!form)
        return protocolFailure(QStringLiteral("Resposta do serviço não é HTTP/1.1."));
    const int status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (status < 100)
        return protocolFailure(QStringLiteral("Resposta do serviço não é HTTP/1.1."));
    // Nothing asked to change protocols.
    if (status == 101)
        return protocolFailure(QStringLiteral("Resposta do serviço muda de protocolo sem pedido."));
    reply_ = HttpsReply{.status = status, .contentType = {}, .body = {}};
    http10_ = line[7] == '0';
    contentLength_ = -1;
    chunked_ = false;
    transferEncoding_ = false;
    lastFieldFramed_ = false;
    stage_ = Stage::Headers;
    return true;
}

// Checks one field of the head or the trailers, keeping only what frames the body and its type.
// The line must not be empty, as its first character is read; read() handles empty lines itself.
bool HttpReplyReader::fieldLine(QByteArrayView line)
{
    // A folded line continues the previous field; one that sets how the reply is framed or read
    // is never pieced together.
    if (isBlank(line.front())) {
        if (lastFieldFramed_ || !allText(line))
            return protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
    const QByteArrayView name = line.first(colon);
    for (const char c : name) {
        if (!isTokenChar(c))
            return protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
    }
    const QByteArrayView value = trimBlanks(line.sliced(colon + 1));
    if (!allText(value))
        return protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
    lastFieldFramed_ = false;
    if (stage_ == Stage::Trailers)
        return true; // read and dropped: they cannot change what was framed

    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        lastFieldFramed_ = true;
        // A repeated length is accepted only when it is the same number: 5 twice passes, 5 and
        // then 6 does not.
        qint64 length = 0;
        if (!parseLength(value, length) || (contentLength_ >= 0 && contentLength_ != length))
            return protocolFailure(QStringLiteral("Resposta do serviço com Content-Length inválido."));
        contentLength_ = length;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        lastFieldFramed_ = true;
        transferEncoding_ = true;
        // Only chunked, once; empty list elements are allowed.
        qsizetype from = 0;
        // "chunked" and ", chunked" pass; "gzip, chunked" fails on its first element and "chunked,
        // chunked" on its second, as chunked_ is set by then. The flag outlives the field, so a
        // second field cannot repeat the coding either.
        while (from <= value.size()) {
            qsizetype comma = value.indexOf(',', from);
            if (comma < 0)
                comma = value.size();
            const QByteArrayView coding = trimBlanks(value.sliced(from, comma - from));
            from = comma + 1;
            if (coding.isEmpty())
                continue;
            if (chunked_ || coding.compare("chunked", Qt::CaseInsensitive) != 0)
                return protocolFailure(QStringLiteral("Resposta do serviço com codificação não suportada."));
            chunked_ = true;
        }
    } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
        lastFieldFramed_ = true;
        if (reply_.contentType.isNull())
            reply_.contentType = value.toByteArray();
    }
    return true;
}

bool HttpReplyReader::endOfHead()
{
    // An interim answer (100 Continue and the like) comes before the real one.
    if (reply_.status <= 199) {
        // headBytes_ starts again for the next head but framingBytes_ does not, so a run of
        // interim answers still meets the overall limit.
        headBytes_ = 0;
        stage_ = Stage::StatusLine;
        return true;
    }
    // A length and a transfer coding could disagree on where the body ends, and HTTP/1.0 has no
    // transfer codings, so both cases are refused.
    if (transferEncoding_ && (contentLength_ >= 0 || http10_))
        return protocolFailure(QStringLiteral("Resposta do serviço com Content-Length e Transfer-Encoding."));
    if (transferEncoding_ && !chunked_)
        return protocolFailure(QStringLiteral("Resposta do serviço com codificação não suportada."));
    // These two have no body whatever their fields say; waiting for one would hold the reply open
    // for bytes that never come.
    if (reply_.status == 204 || reply_.status == 304) {
        complete();
        return true;
    }
    if (chunked_) {
        stage_ = Stage::ChunkSize;
        return true;
    }
    stage_ = Stage::Body;
    if (contentLength_ < 0) {
        untilClose_ = true;
        return true;
    }
    // Checked before the reserve below, so a declared length over the cap allocates nothing.
    if (contentLength_ > limits_.maxBodyBytes)
        return fail(tooLargeMessage(limits_.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    reply_.body.reserve(qsizetype(contentLength_));
    if (contentLength_ == 0)
        complete();
    return true;
}

// chunk-size [ chunk-ext ], with nothing before the hexadecimal digits and nothing after them
// but an extension.
bool HttpReplyReader::chunkSizeLine(QByteArrayView line)
{
    qsizetype digits = 0;
    while (digits < line.size() && hexValue(line[digits]) >= 0)
        ++digits;
    const QByteArrayView extension = line.sliced(digits);
    if (digits == 0 || !allText(extension) || (!extension.isEmpty() && !trimBlanks(extension).startsWith(';')))
        return protocolFailure(QString::fromUtf8(kBadChunks));
    // Skips leading zeros but keeps the last digit: "0005;a" leaves the digit 5 and counts the
    // other 5 of its 6 characters as framing, while "000" still leaves one 0.
    qsizetype first = 0;
    while (first < digits - 1 && line[first] == '0')
        ++first;
    // Leading zeros and extensions carry nothing: they count as framing.
    if (!countFraming(line.size() - (digits - first)))
        return false;
    // Fifteen hexadecimal digits are 60 bits and fit a qint64. With the zeros gone, a longer
    // number is at least 16^15 and is reported as too large without being computed.
    if (digits - first > 15)
        return fail(tooLargeMessage(limits_.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    qint64 size = 0;
    for (qsizetype i = first; i < digits; ++i)
        size = size * 16 + hexValue(line[i]);
    // Size 0 marks the last chunk; the trailers after it get a head allowance of their own, within
    // the same framing total.
    if (size == 0) {
        headBytes_ = 0;
        stage_ = Stage::Trailers;
        return true;
    }
    if (size > limits_.maxBodyBytes - reply_.body.size())
        return fail(tooLargeMessage(limits_.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    chunkLeft_ = size;
    stage_ = Stage::ChunkData;
    return true;
}

bool HttpReplyReader::appendBody(QByteArrayView bytes)
{
    const qint64 size = reply_.body.size() + bytes.size();
    if (size > limits_.maxBodyBytes)
        return fail(tooLargeMessage(limits_.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    // A body of unknown length that outgrows a small buffer gets room up to the cap at once:
    // growing it step by step copies it again and again, tens of megabytes at a time on the UI
    // thread. Pages of the room never written are never made resident.
    if (size > reply_.body.capacity() && size > kSmallBody)
        reply_.body.reserve(qsizetype(limits_.maxBodyBytes));
    reply_.body.append(bytes);
    return true;
}

bool HttpReplyReader::countFraming(qsizetype bytes)
{
    framingBytes_ += bytes;
    if (framingBytes_ > limits_.maxFramingBytes)
        return protocolFailure(QString::fromUtf8(kHeadTooLong));
    return true;
}

void HttpReplyReader::complete()
{
    // Gives back room reserved up to the cap: a 2 MiB body in a 128 MiB buffer would otherwise
    // hold 126 MiB unused.
    if (reply_.body.capacity() - reply_.body.size() > kSmallBody)
        reply_.body.squeeze();
    state_ = State::Complete;
    stage_ = Stage::Done;
    partial_.clear();
}

// Only the first failure is kept; later calls change nothing. The result is always false, so a
// handler can fail and return in one statement. The partly read reply is dropped, so it cannot be
// taken for a whole one.
bool HttpReplyReader::fail(QString message, int networkError)
{
    if (state_ == State::Reading) {
        state_ = State::Failed;
        stage_ = Stage::Done;
        failureMessage_ = std::move(message);
        failureError_ = networkError;
        reply_ = {};
        partial_.clear();
    }
    return false;
}

bool HttpReplyReader::protocolFailure(QString message)
{
    return fail(std::move(message), int(QNetworkReply::ProtocolFailure));
}
