#pragma once

// Where the program keeps its settings, named as the build names it.

#include "build_settings.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace TestSupport {

inline QString organizationName() { return QString::fromUtf8(BuildSettings::organizationName); }
inline QString productName() { return QString::fromUtf8(BuildSettings::productName); }

// The settings file the program reads, in the folder QSettings points at now.
inline std::unique_ptr<QSettings> openSettingsStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organizationName(), productName());
}

// That file's path below `folder`.
inline QString settingsFileIn(const QString &folder)
{
    return folder + QLatin1Char('/') + organizationName() + QLatin1Char('/') + productName() + QStringLiteral(".ini");
}

} // namespace TestSupport
