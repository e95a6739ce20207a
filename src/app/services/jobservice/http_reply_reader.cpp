/*
 * Turns the bytes of a connection, cut at arbitrary points, into one HTTP reply by walking through
 * stages. Body bytes are appended straight to the reply; the other stages first gather a line and
 * pass it to a handler. The end of the head picks the framing: no body, chunks, a stated length,
 * or until the close. Completion and failure both set _state and _stage together, and the reading
 * loop stops on that rather than on what the handlers return. end() belongs after the last read(),
 * since a body without a stated length can complete nowhere else.
 */
#include "services/jobservice/http_reply_reader_p.h"

#include <QNetworkReply>

namespace {

// Up to this much, a body of unknown length grows as any buffer does.
constexpr qsizetype kSmallBody = 1024 * 1024;

const char kHeadTooLong[] = "Cabeçalhos da resposta demasiado longos.";
const char kBadChunks[] = "Resposta do serviço com blocos inválidos.";

// Names the cap in MB when it divides evenly, else in bytes: 134217728 is told as 128 MB, while
// 1500000 stays as it is, since a rounded figure would be wrong.
QString tooLargeMessage(qint64 maxBodyBytes)
{
    constexpr qint64 mib = 1024 * 1024;
    if (maxBodyBytes % mib == 0) {
        return QStringLiteral("Resposta do serviço maior do que o limite de %1 MB.").arg(maxBodyBytes / mib);
    }
    return QStringLiteral("Resposta do serviço maior do que o limite de %1 bytes.").arg(maxBodyBytes);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is no hexadecimal digit; _chunkSizeLine() finds the end of the digits
// by it.
int hexValue(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A character of a field name (a token).
bool isTokenChar(char c)
{
    if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Visible characters, obs-text, blank and tab: what a field value or a reason phrase may hold.
bool isTextChar(char c)
{
    // char may be signed: without the cast a byte from 0x80 up would be negative and fail the test
    // against 0x20.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

bool allText(QByteArrayView text)
{
    for (const char c : text) {
        if (!isTextChar(c)) {
            return false;
        }
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

// One or more decimal digits and nothing else, up to a value far beyond any cap.
bool parseLength(QByteArrayView text, qint64 &value)
{
    // Eighteen digits reach at most 999999999999999999, below the qint64 limit of about 9.2e18, so
    // the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 18) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

// Each pass consumes at least one byte or fails, so the loop always ends. Once the reply is
// complete or failed, further calls return the same state at once.
HttpReplyReader::State HttpReplyReader::read(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (_state == State::Reading && at < bytes.size()) {
        switch (_stage) {
        case Stage::Body: {
            qsizetype take = bytes.size() - at;
            if (!_untilClose) {
                // Stops at the stated length even when the slice holds more: with 10 announced, 7
                // stored and 8 at hand, 3 are taken.
                take = qsizetype(qMin<qint64>(take, _contentLength - _reply.body.size()));
            }
            if (!_appendBody(bytes.sliced(at, take))) {
                break;
            }
            at += take;
            if (!_untilClose && _reply.body.size() == _contentLength) {
                _complete();
            }
            break;
        }
        case Stage::ChunkData: {
            const qsizetype take = qsizetype(qMin<qint64>(bytes.size() - at, _chunkLeft));
            if (!_appendBody(bytes.sliced(at, take))) {
                break;
            }
            at += take;
            _chunkLeft -= take;
            // The CR LF that closes the chunk is read next, as an empty line; data running past
            // the stated size shows up there as an invalid chunk.
            if (_chunkLeft == 0) {
                _stage = Stage::ChunkEnd;
            }
            break;
        }
        case Stage::Done:
            return _state;
        default: {
            QByteArrayView line;
            if (!_takeLine(bytes, at, line)) {
                break;
            }
            switch (_stage) {
            case Stage::StatusLine:
                _statusLine(line);
                break;
            case Stage::Headers:
                if (line.isEmpty()) {
                    _endOfHead();
                } else {
                    _fieldLine(line);
                }
                break;
            case Stage::ChunkSize:
                _chunkSizeLine(line);
                break;
            case Stage::ChunkEnd:
                if (!line.isEmpty()) {
                    _protocolFailure(QString::fromUtf8(kBadChunks));
                } else {
                    _stage = Stage::ChunkSize;
                }
                break;
            case Stage::Trailers:
                if (line.isEmpty()) {
                    _complete();
                } else {
                    _fieldLine(line);
                }
                break;
            default:
                break;
            }
        }
        }
    }
    return _state;
}

// A reply already settled keeps its state, so a close after a complete one changes nothing. While
// still reading, a close can complete just a body without a stated length; a short body, an open
// chunk or an unfinished head fails.
HttpReplyReader::State HttpReplyReader::end(bool closeNotify)
{
    if (_state != State::Reading) {
        return _state;
    }
    if (_stage == Stage::Body && _untilClose) {
        if (closeNotify) {
            _complete();
            return _state;
        }
        // A reset or a TCP close without TLS's own close may come from anyone on the path.
        _fail(QStringLiteral("A ligação ao serviço foi cortada sem o fecho TLS: a resposta pode estar incompleta."),
              int(QNetworkReply::RemoteHostClosedError));
        return _state;
    }
    _fail(QStringLiteral("A ligação ao serviço foi fechada antes da resposta completa."),
          int(QNetworkReply::RemoteHostClosedError));
    return _state;
}

// Takes one line ended by CR LF into `line` (without them); false when the line has not all
// arrived (its start is kept) or the reply failed on it.
bool HttpReplyReader::_takeLine(QByteArrayView bytes, qsizetype &at, QByteArrayView &line)
{
    // The last line taken may be a view into _partial, so clearing waits until the next line is
    // asked for. For the same reason a handler must not read its line again after _complete() or
    // _fail(), which both clear _partial.
    if (_partialTaken) {
        _partial.clear();
        _partialTaken = false;
    }
    const bool inHead = _stage != Stage::ChunkSize && _stage != Stage::ChunkEnd;
    const qsizetype end = bytes.indexOf('\n', at);
    // The LF counts when it is there. If "HTTP/1.1 20" arrives first, its 11 bytes are kept; "0
    // OK" with CR LF then adds 6, and the limits see a length of 17.
    const qsizetype piece = (end < 0 ? bytes.size() : end + 1) - at;
    const qsizetype length = _partial.size() + piece;
    if (inHead) {
        // Checked before anything is appended, so an endless line is refused without being stored.
        // The counters grow when the line ends, so a line gathered over several calls is counted
        // once.
        if (_headBytes + length > _limits.maxHeadBytes || _framingBytes + length > _limits.maxFramingBytes) {
            return _protocolFailure(QString::fromUtf8(kHeadTooLong));
        }
    } else if (length > _limits.maxHeadBytes) {
        return _protocolFailure(QString::fromUtf8(kBadChunks));
    }
    if (end < 0) {
        _partial.append(bytes.sliced(at));
        at = bytes.size();
        return false;
    }
    if (_partial.isEmpty()) {
        line = bytes.sliced(at, end - at);
    } else {
        // The LF is left out but the CR stays, so the check below works even when the two came in
        // different slices.
        _partial.append(bytes.sliced(at, end - at));
        line = _partial;
        _partialTaken = true;
    }
    at = end + 1;
    if (inHead) {
        _headBytes += length;
        _framingBytes += length;
    }
    // CR LF ends every line; a lone LF, or a CR anywhere else, is no HTTP/1.1.
    if (!line.endsWith('\r')) {
        return _protocolFailure(QStringLiteral("Resposta do serviço com fim de linha inválido."));
    }
    line.chop(1);
    if (line.contains('\r')) {
        return _protocolFailure(QStringLiteral("Resposta do serviço com CR isolado."));
    }
    return true;
}

// "HTTP/1.x SSS reason"
bool HttpReplyReader::_statusLine(QByteArrayView line)
{
    // The size test comes first because the indexes and sliced(12) rely on it. "HTTP/1.1 200"
    // passes without a reason phrase; "HTTP/1.1 2000" fails, as a blank must follow the third
    // digit.
    const bool form = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' '
                      && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11])
                      && (line.size() == 12 || line[12] == ' ') && allText(line.sliced(12));
    if (!form) {
        return _protocolFailure(QStringLiteral("Resposta do serviço não é HTTP/1.1."));
    }
    const int status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (status < 100) {
        return _protocolFailure(QStringLiteral("Resposta do serviço não é HTTP/1.1."));
    }
    // Nothing asked to change protocols.
    if (status == 101) {
        return _protocolFailure(QStringLiteral("Resposta do serviço muda de protocolo sem pedido."));
    }
    // Resets what the fields may set, since this runs again for the real answer after an interim
    // one: a length from the interim head must not frame the final body.
    _reply = HttpsReply{.status = status, .contentType = {}, .body = {}};
    _http10 = line[7] == '0';
    _contentLength = -1;
    _chunked = false;
    _transferEncoding = false;
    _lastFieldFramed = false;
    _stage = Stage::Headers;
    return true;
}

// The line must not be empty, as front() needs a character; read() handles empty lines itself.
bool HttpReplyReader::_fieldLine(QByteArrayView line)
{
    // A folded line continues the previous field; one that sets how the reply is framed or read
    // is never pieced together.
    if (isBlank(line.front())) {
        if (_lastFieldFramed || !allText(line)) {
            return _protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
        }
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        return _protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
    }
    const QByteArrayView name = line.first(colon);
    // A blank before the colon fails here too: the name in "Content-Length : 5" ends in a blank.
    for (const char c : name) {
        if (!isTokenChar(c)) {
            return _protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
        }
    }
    const QByteArrayView value = trimBlanks(line.sliced(colon + 1));
    if (!allText(value)) {
        return _protocolFailure(QStringLiteral("Resposta do serviço com cabeçalho inválido."));
    }
    _lastFieldFramed = false;
    if (_stage == Stage::Trailers) {
        return true; // read and dropped: they cannot change what was framed
    }

    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        _lastFieldFramed = true;
        qint64 length = 0;
        // The same length may be repeated, but 5 followed by 6 fails, as the end of the body would
        // be ambiguous.
        if (!parseLength(value, length) || (_contentLength >= 0 && _contentLength != length)) {
            return _protocolFailure(QStringLiteral("Resposta do serviço com Content-Length inválido."));
        }
        _contentLength = length;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        _lastFieldFramed = true;
        _transferEncoding = true;
        // Only chunked, once; empty list elements are allowed.
        qsizetype from = 0;
        // Reaching the size itself allows a last empty element, as in "chunked,". _chunked
        // outlives the line, so a second Transfer-Encoding field naming chunked again is refused
        // as well.
        while (from <= value.size()) {
            qsizetype comma = value.indexOf(',', from);
            if (comma < 0) {
                comma = value.size();
            }
            const QByteArrayView coding = trimBlanks(value.sliced(from, comma - from));
            from = comma + 1;
            if (coding.isEmpty()) {
                continue;
            }
            if (_chunked || coding.compare("chunked", Qt::CaseInsensitive) != 0) {
                return _protocolFailure(QStringLiteral("Resposta do serviço com codificação não suportada."));
            }
            _chunked = true;
        }
    } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
        // Marked although it does not frame the body: a dropped fold would leave the caller with a
        // shortened type.
        _lastFieldFramed = true;
        if (_reply.contentType.isNull()) {
            _reply.contentType = value.toByteArray();
        }
    }
    return true;
}

bool HttpReplyReader::_endOfHead()
{
    // An interim answer (100 Continue and the like) comes before the real one.
    if (_reply.status <= 199) {
        // The next head gets a full allowance, but _framingBytes goes on counting, so a run of
        // interim answers still meets a limit.
        _headBytes = 0;
        _stage = Stage::StatusLine;
        return true;
    }
    if (_transferEncoding && (_contentLength >= 0 || _http10)) {
        return _protocolFailure(QStringLiteral("Resposta do serviço com Content-Length e Transfer-Encoding."));
    }
    if (_transferEncoding && !_chunked) {
        return _protocolFailure(QStringLiteral("Resposta do serviço com codificação não suportada."));
    }
    // These replies carry no body, so a Content-Length on them is not waited for.
    if (_reply.status == 204 || _reply.status == 304) {
        _complete();
        return true;
    }
    if (_chunked) {
        _stage = Stage::ChunkSize;
        return true;
    }
    _stage = Stage::Body;
    if (_contentLength < 0) {
        _untilClose = true;
        return true;
    }
    // Comes before the reserve, so a stated length never asks for room beyond the cap.
    if (_contentLength > _limits.maxBodyBytes) {
        return _fail(tooLargeMessage(_limits.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    }
    _reply.body.reserve(qsizetype(_contentLength));
    // No body byte will arrive to finish the reply in read(), so an empty one is finished here.
    if (_contentLength == 0) {
        _complete();
    }
    return true;
}

// chunk-size [ chunk-ext ], with nothing before the hexadecimal digits and nothing after them
// but an extension.
bool HttpReplyReader::_chunkSizeLine(QByteArrayView line)
{
    qsizetype digits = 0;
    while (digits < line.size() && hexValue(line[digits]) >= 0) {
        ++digits;
    }
    const QByteArrayView extension = line.sliced(digits);
    // "1A;x=1" and "1A ;x=1" pass. "-5" has no digits, and "0x10" stops after the 0 with a rest
    // that is no extension.
    if (digits == 0 || !allText(extension) || (!extension.isEmpty() && !trimBlanks(extension).startsWith(';'))) {
        return _protocolFailure(QString::fromUtf8(kBadChunks));
    }
    // For "001A;x=1" this becomes 2: the size is 1A, or 26 bytes, and 8 - 2 = 6 characters count
    // as framing. The last digit is never skipped, so "000" still reads as zero.
    qsizetype first = 0;
    while (first < digits - 1 && line[first] == '0') {
        ++first;
    }
    // Leading zeros and extensions carry nothing: they count as framing.
    if (!_countFraming(line.size() - (digits - first))) {
        return false;
    }
    // Fifteen hexadecimal digits stay below 2^60, so the loop below cannot overflow; a longer
    // number is refused without being worked out.
    if (digits - first > 15) {
        return _fail(tooLargeMessage(_limits.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    }
    qint64 size = 0;
    for (qsizetype i = first; i < digits; ++i) {
        size = size * 16 + hexValue(line[i]);
    }
    // Zero ends the data but not the reply, which completes on the empty line after the trailers.
    // They get a head allowance of their own.
    if (size == 0) {
        _headBytes = 0;
        _stage = Stage::Trailers;
        return true;
    }
    // The cap covers all chunks together and is tested on the announced size: with 100 bytes of
    // room left, a chunk of 101 fails before its data is read.
    if (size > _limits.maxBodyBytes - _reply.body.size()) {
        return _fail(tooLargeMessage(_limits.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    }
    _chunkLeft = size;
    _stage = Stage::ChunkData;
    return true;
}

bool HttpReplyReader::_appendBody(QByteArrayView bytes)
{
    const qint64 size = _reply.body.size() + bytes.size();
    if (size > _limits.maxBodyBytes) {
        return _fail(tooLargeMessage(_limits.maxBodyBytes), int(QNetworkReply::ProtocolFailure));
    }
    // A body of unknown length that outgrows a small buffer gets room up to the cap at once:
    // growing it step by step copies it again and again, tens of megabytes at a time on the UI
    // thread. Pages of the room never written are never made resident.
    if (size > _reply.body.capacity() && size > kSmallBody) {
        _reply.body.reserve(qsizetype(_limits.maxBodyBytes));
    }
    _reply.body.append(bytes);
    return true;
}

bool HttpReplyReader::_countFraming(qsizetype bytes)
{
    _framingBytes += bytes;
    if (_framingBytes > _limits.maxFramingBytes) {
        return _protocolFailure(QString::fromUtf8(kHeadTooLong));
    }
    return true;
}

void HttpReplyReader::_complete()
{
    // Gives back room reserved by _appendBody(): a 3 MiB body under a 128 MiB cap could otherwise
    // hold 125 MiB spare. Squeezing may copy the body, so a small surplus is left alone.
    if (_reply.body.capacity() - _reply.body.size() > kSmallBody) {
        _reply.body.squeeze();
    }
    _state = State::Complete;
    _stage = Stage::Done;
    _partial.clear();
}

// The first failure stays and later ones are ignored. The constant false lets a caller fail and
// return in one statement.
bool HttpReplyReader::_fail(QString message, int networkError)
{
    if (_state == State::Reading) {
        _state = State::Failed;
        _stage = Stage::Done;
        _failureMessage = std::move(message);
        _failureError = networkError;
        // Drops what was read so far, so a cut reply cannot be taken for a whole one.
        _reply = {};
        _partial.clear();
    }
    return false;
}

bool HttpReplyReader::_protocolFailure(QString message)
{
    return _fail(std::move(message), int(QNetworkReply::ProtocolFailure));
}
