#pragma once

#include <QIcon>
#include <QLocale>
#include <QString>

#include "settings/ProgramState.h"

namespace kestran {

// The interface language a locale asks for: Chinese for Chinese locales, else English.
LanguageMode LocaleLanguage(const QLocale& locale);

// Where the program's files are.
// Portable mode: skins/ lies beside the executable; that folder is the program folder.
// Installed mode: read-only data in <prefix>/share/kestran-k510; the program folder is
// $XDG_CONFIG_HOME/kestran-k510 (default ~/.config/kestran-k510), filled on first start with
// the shipped config.ini and user macro files. Files already there are never overwritten; one
// that cannot be read is renamed to "<name>.unreadable-<seconds>" and the shipped copy
// recreated; a config.ini copied there gets VER_SEL = firstStartLanguage. Both modes remove the
// temporary files a killed save left beside the user files.
Paths ResolveProgramPaths(const QString& executableFolder,
                          LanguageMode firstStartLanguage = LocaleLanguage(QLocale::system()));

// The config.ini a start would use, without creating or copying anything.
QString ConfigPathFor(const QString& executableFolder);

// The application icon: the PNGs in icons/hicolor beside the executable (portable), else the
// installed theme icon named by the application id.
QIcon ApplicationIcon(const QString& executableFolder);

}  // namespace kestran
