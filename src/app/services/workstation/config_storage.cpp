#include "services/workstation/config_storage.h"

#include "build_settings.h"
#include "services/workstation/logging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>
#include <QThread>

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
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder)) {
        throw ConfigStorageException(QStringLiteral("Could not make the settings folder %1 private.").arg(folder));
    }
}

void closeFile(const QString &fileName)
{
    if (!QFile::setPermissions(fileName, kOwnerOnlyFile)) {
        throw ConfigStorageException(QStringLiteral("Could not make the settings file %1 private.").arg(fileName));
    }
}
#endif

// A program killed while it takes the store's lock leaves the lock file empty, with no process
// named in it; the next save would then wait half a minute for it to grow stale, on the UI
// thread. A lock that stays empty longer than any live writer needs to fill it is dropped.
void dropAbandonedLock(const QString &fileName)
{
    const QString lockName = fileName + QStringLiteral(".lock");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QFileInfo lock(lockName);
        if (!lock.exists() || lock.size() > 0) {
            return;
        }
        if (waited.elapsed() >= 200) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Trinco abandonado das definições removido: %1").arg(lockName);
            QFile::remove(lockName);
            return;
        }
        QThread::msleep(10);
    }
}

// Writes the store to disk and checks it, for every value this store keeps.
void writeOut(QSettings &store)
{
    dropAbandonedLock(store.fileName());
    store.sync();
    if (store.status() != QSettings::NoError) {
        throw ConfigStorageException(QStringLiteral("Could not write the settings to %1 (%2).")
                                         .arg(store.fileName(), statusText(store.status())));
    }
#ifdef Q_OS_UNIX
    closeFile(store.fileName());
#endif
}

} // namespace

AppConfig ConfigStorage::load() const
{
    try {
        const QSettings store = openStore();
        if (store.status() != QSettings::NoError) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Definições ilegíveis em %1 (%2): usados os valores de origem.")
                       .arg(store.fileName(), statusText(store.status()));
            return AppConfig();
        }
        const QVariant raw = store.value(QLatin1String(key));
        if (!raw.isValid()) {
            return AppConfig(); // nothing stored yet
        }
        const QString text = raw.toString();
        const std::optional<QJsonObject> object =
            (raw.typeId() == QMetaType::QString || raw.typeId() == QMetaType::QByteArray) && !text.trimmed().isEmpty()
                ? AppConfig::decodeJsonObject(text.toUtf8())
                : std::nullopt;
        if (!object) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Definições ilegíveis em %1: usados os valores de origem.").arg(store.fileName());
            return AppConfig();
        }
        return AppConfig::fromJson(*object);
    } catch (...) {
        // Whatever the stored text holds, the screen still gets a usable record.
        qCWarning(lcSettings) << "Definições ilegíveis: usados os valores de origem.";
        return AppConfig();
    }
}

void ConfigStorage::save(const AppConfig &config) const
{
    const AppConfig stored = config.copyWith(
        config.utilizador(), AppConfig::Changes{.sessao = QString(), .servidorSessao = config.servidorSessao()});
    // A fresh object per save: QSettings keeps its first error for the rest of its life.
    QSettings store = openStore();
#ifdef Q_OS_UNIX
    closeFolder(store.fileName());
#endif
    // Which fields change, for the log file; never their values (the token is blank here anyway).
    const QJsonObject antes = QJsonDocument::fromJson(store.value(QLatin1String(key)).toString().toUtf8()).object();
    const QJsonObject depois = stored.toJson();
    QStringList alterados;
    for (auto it = depois.begin(); it != depois.end(); ++it) {
        if (antes.value(it.key()) != it.value()) {
            alterados.append(it.key());
        }
    }
    store.setValue(QLatin1String(key), QString::fromUtf8(stored.toJsonText()));
    writeOut(store);
    if (antes.isEmpty()) {
        qCInfo(lcSettings) << "Definições guardadas pela primeira vez.";
    } else if (alterados.isEmpty()) {
        qCInfo(lcSettings) << "Definições guardadas, sem alterações.";
    } else {
        qCInfo(lcSettings).noquote()
            << QStringLiteral("Definições guardadas; alterado: %1.").arg(alterados.join(QStringLiteral(", ")));
    }
}

QVariant ConfigStorage::_value(const char *name)
{
    const QSettings store = openStore();
    return store.status() == QSettings::NoError ? store.value(QLatin1String(name)) : QVariant();
}

void ConfigStorage::_saveValue(const char *name, const QVariant &value)
{
    QSettings store = openStore();
#ifdef Q_OS_UNIX
    closeFolder(store.fileName());
#endif
    store.setValue(QLatin1String(name), value);
    writeOut(store);
}

QString ConfigStorage::caDaLoja() const { return _value(caDaLojaKey).toString(); }

void ConfigStorage::saveCaDaLoja(const QString &pemFile) const { _saveValue(caDaLojaKey, pemFile); }

bool ConfigStorage::atualizacaoAutomatica() const { return _value(atualizacaoAutomaticaKey).toBool(); }

void ConfigStorage::saveAtualizacaoAutomatica(bool ligada) const { _saveValue(atualizacaoAutomaticaKey, ligada); }
