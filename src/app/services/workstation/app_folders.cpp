/*
 * Works out the settings, journal and log paths on each call and returns them with the platform's
 * own separators. The settings object is built just to learn which INI file Qt uses.
 */
#include "services/workstation/app_folders.h"

#include "build_settings.h"
#include "services/journal/send_journal.h"
#include "services/workstation/log_file.h"

#include <QDir>
#include <QSettings>

AppFolders appFolders()
{
    const QSettings store(QSettings::IniFormat, QSettings::UserScope,
                          QString::fromUtf8(BuildSettings::organizationName),
                          QString::fromUtf8(BuildSettings::productName));
    QString registo = LogFile::caminho();
    // No log is installed while caminho() is empty, so the default location is reported instead.
    if (registo.isEmpty()) {
        registo = QDir(LogFile::pastaPadrao()).filePath(LogFile::nomeFicheiro());
    }
    return AppFolders{
        .definicoes = QDir::toNativeSeparators(store.fileName()),
        .envios = QDir::toNativeSeparators(QDir(SendJournal::pastaPadrao()).filePath(SendJournal::nomeFicheiro())),
        .registo = QDir::toNativeSeparators(registo),
    };
}
