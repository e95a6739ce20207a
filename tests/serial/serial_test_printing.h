/*
 * Gives QtTest the text it prints when two results or two progress reports differ; the overloads
 * are found through their argument types, and the caller owns the returned array.
 */
#pragma once

// Readable QCOMPARE failures for the dispatch result and its progress.

#include "services/tables/glass_serial_service.h"

#include <QtTest>

inline char *toString(const GlassSerialSendResult &result)
{
    // The message goes in last, so a percent sign and digit inside it is not taken for a
    // placeholder.
    return QTest::toString(QStringLiteral("{success=%1, totalBytes=%2, sentBytes=%3, message=\"%4\"}")
                               .arg(result.success ? QStringLiteral("true") : QStringLiteral("false"))
                               .arg(result.totalBytes)
                               .arg(result.sentBytes)
                               .arg(result.message));
}

inline char *toString(const SerialSendProgress &progress)
{
    return QTest::toString(QStringLiteral("{accepted=%1, waiting=%2, total=%3}")
                               .arg(progress.accepted)
                               .arg(progress.waiting)
                               .arg(progress.total));
}
