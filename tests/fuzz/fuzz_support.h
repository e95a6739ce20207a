#pragma once
// Shared by the fuzz targets: the start-up every target needs and the reading of an input as a
// reply of the job service.

#include "models/zerna_error.h"
#include "services/jobservice/https_post.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Debug lines (a non-2xx reply logs one) would only slow the run down.
inline void quietLogging() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

// An input is a reply as the transport gives it: a first line "<status> <Content-Type>", then
// the body. A first line without a readable status stands for 200; an input without a line
// feed is a body with the Content-Type of its first line and no body.
inline HttpsReply replyOf(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    HttpsReply reply;
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray head = lineEnd < 0 ? input : input.left(lineEnd);
    reply.body = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    const qsizetype blank = head.indexOf(' ');
    bool ok = false;
    const int status = (blank < 0 ? head : head.left(blank)).toInt(&ok);
    reply.status = ok ? status : 200;
    reply.contentType = blank < 0 ? (ok ? QByteArray() : head) : head.mid(blank + 1);
    // The bytes must outlive the input buffer, which libFuzzer reuses.
    reply.body.detach();
    reply.contentType.detach();
    return reply;
}

} // namespace fuzz
