#pragma once
// The process's resident memory, for the start-up reports of the application and of its host
// (separate binaries that share this header, not a library).

#include <QByteArray>
#include <QFile>
#include <QList>

// VmRSS in kB; -1 where the system does not tell.
inline long residentKb()
{
#if defined(Q_OS_LINUX)
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
#endif
    return -1;
}
