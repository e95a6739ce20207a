#include "services/config_storage.h"

#include "build_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>

namespace {

QSettings openStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(BuildSettings::organizationName),
                     QString::fromUtf8(BuildSettings::productName));
}

QString statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError:
        return QStringLiteral("access error");
    case QSettings::FormatError:
        return QStringLiteral("format error");
    case QSettings::NoError:
        break;
    }
    return QStringLiteral("no error");
}

#ifdef Q_OS_UNIX
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner | QFile::ExeUser;

// The record names the endpoint, company, user, port and printer: other users of the machine
// have no business reading it. The folder is closed first, so the file is never exposed while it
// briefly has the umask's mode.
void closeFolder(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
        throw ConfigStorageException(QStringLiteral("Could not make the settings folder %1 private.").arg(folder));
}

void closeFile(const QString &fileName)
{
    if (!QFile::setPermissions(fileName, kOwnerOnlyFile))
        throw ConfigStorageException(QStringLiteral("Could not make the settings file %1 private.").arg(fileName));
}
#endif

} // namespace

AppConfig ConfigStorage::load() const
{
    try {
        const QSettings store = openStore();
        const QVariant raw = store.value(QLatin1String(key));
        if (raw.typeId() != QMetaType::QString && raw.typeId() != QMetaType::QByteArray)
            return AppConfig();
        const QString text = raw.toString();
        if (text.trimmed().isEmpty())
            return AppConfig();
        const std::optional<QJsonObject> object = AppConfig::decodeJsonObject(text.toUtf8());
        if (!object)
            return AppConfig();
        return AppConfig::fromJson(*object);
    } catch (...) {
        // Whatever the stored text holds, the screen still gets a usable record.
        return AppConfig();
    }
}

void ConfigStorage::save(const AppConfig &config) const
{
    const AppConfig stored = config.copyWith(config.utilizador(),
        AppConfig::Changes{.sessao = QString(), .servidorSessao = config.servidorSessao()});
    // A fresh object per save: QSettings keeps its first error for the rest of its life.
    QSettings store = openStore();
#ifdef Q_OS_UNIX
    closeFolder(store.fileName());
#endif
    store.setValue(QLatin1String(key), QString::fromUtf8(stored.toJsonText()));
    store.sync();
    if (store.status() != QSettings::NoError)
        throw ConfigStorageException(QStringLiteral("Could not write the settings to %1 (%2).")
                                         .arg(store.fileName(), statusText(store.status())));
#ifdef Q_OS_UNIX
    closeFile(store.fileName());
#endif
}
