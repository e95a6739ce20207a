#pragma once

#include <QObject>
#include <QString>

// The descendant of that type and object name. A test cannot go on without it, so a missing one
// ends the test program with its name instead of a crash further on.
template <typename T> T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (found == nullptr) {
        qFatal("no child %s", qPrintable(name));
    }
    return found;
}
