#include "app_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

namespace {

constexpr char entryName[] = "zerna_create_root_view";
constexpr char endSessionName[] = "zerna_end_session";

#if defined(Q_OS_LINUX)
// dlopen searches the RUNPATH of the object that calls it. QLibrary would call it from Qt Core,
// whose RUNPATH does not name our folder, so the program makes the call itself.
CreateRootView fromRunpath(QString &why)
{
    void *handle = dlopen("libapp.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        why = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto *entry = reinterpret_cast<CreateRootView>(dlsym(handle, entryName));
    if (entry == nullptr) {
        why = QString::fromLocal8Bit(dlerror());
    }
    return entry;
}
#endif

} // namespace

CreateRootView loadApplicationEntry(QString &why)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
#if defined(Q_OS_LINUX)
    if (!QFileInfo::exists(programDir.filePath(QStringLiteral("data/libapp.so")))) {
        return fromRunpath(why);
    }
#endif
    QLibrary library(programDir.filePath(QStringLiteral("data/app")));
    if (!library.load()) {
        why = library.errorString();
        return nullptr;
    }
    auto *entry = reinterpret_cast<CreateRootView>(library.resolve(entryName));
    if (entry == nullptr) {
        why = library.errorString();
    }
    return entry;
}

EndSession loadSessionEndEntry()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
#if defined(Q_OS_LINUX)
    if (!QFileInfo::exists(programDir.filePath(QStringLiteral("data/libapp.so")))) {
        // Already loaded: this only finds it again.
        void *handle = dlopen("libapp.so", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        return handle == nullptr ? nullptr : reinterpret_cast<EndSession>(dlsym(handle, endSessionName));
    }
#endif
    QLibrary library(programDir.filePath(QStringLiteral("data/app")));
    return reinterpret_cast<EndSession>(library.resolve(endSessionName));
}
