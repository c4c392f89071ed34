#pragma once

#include <QIcon>
#include <QString>

#include "settings/ProgramState.h"

namespace kestran {

// Where the program's files are.
// Portable mode: skins/ lies beside the executable; that folder is the program folder.
// Installed mode: read-only data in <prefix>/share/kestran-k510; the program folder is
// $XDG_CONFIG_HOME/kestran-k510 (default ~/.config/kestran-k510), filled on first start with
// the shipped config.ini and user macro files. Files already there are never overwritten; one
// that cannot be read is renamed to "<name>.unreadable-<seconds>" and the shipped copy
// recreated. Both modes remove the temporary files a killed save left beside the user files.
Paths ResolveProgramPaths(const QString& executableFolder);

// The application icon: the PNGs in icons/hicolor beside the executable (portable), else the
// installed theme icon "kestran-k510".
QIcon ApplicationIcon(const QString& executableFolder);

}  // namespace kestran
