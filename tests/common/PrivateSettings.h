#pragma once

#include "base/SettingsStore.h"

#include <QSettings>
#include <QString>

// Points every settings store the program touches at `folder`, never at the
// user's own: our INI store, and the native one Qt's file dialog keeps its
// state in.
inline void usePrivateSettings(const QString &folder)
{
    qf::SettingsStore::useFolder(folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}
