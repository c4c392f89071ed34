/*
 * Decides where the program keeps its files and prepares them for a start. A "skins" folder beside
 * the executable makes the copy portable, with everything in that one folder; otherwise the user's
 * files live in the configuration folder and are seeded from the shared data. ResolveProgramPaths
 * changes the disk, while ConfigPathFor applies the same rule without touching anything.
 */
#include "app/ProgramFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "device/SystemMouseSettings.h"
#include "settings/ConfigFile.h"
#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"

namespace kestran {

namespace {
// Each name is used both in the shared data folder and in the user's folder, so the two must
// match.
constexpr const char* kUserFiles[] = {"config.ini", "Macro_EN.dat", "Macro_CN.dat"};

bool Portable(const QDir& exe) {
  return QFileInfo(exe.filePath("skins")).isDir();
}
QString UserFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kestran-k510";
}

// Runs once the single-instance lock is held, so no save of ours is under way.
Paths WithStaleFilesRemoved(const Paths& paths) {
  // kdeglobals: the wheel lines of KDE are replaced through the same writer.
  RemoveStaleTemporaryFilesFor({paths.ConfigPath, paths.UserMacroFile(LanguageMode::English),
                                paths.UserMacroFile(LanguageMode::Chinese),
                                DefaultKdeglobalsPath()});
  return paths;
}

// A user file that is there but cannot be read (a folder, a FIFO, no permission) is moved
// aside, never deleted, so that the shipped copy can take its place.
void MoveAsideUnreadable(const QString& target) {
  const FileReadStatus status = ReadRegularFile(target.toStdString()).status;
  if (status == FileReadStatus::Ok || status == FileReadStatus::Missing) return;
  const QString aside =
      target + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
  // If the rename fails the file stays where it is, and the exists() test in ResolveProgramPaths
  // then skips the copy.
  if (QFile::rename(target, aside))
    DiagWarning(DiagArea::Files, "moved aside: " + aside.toStdString());
}
}  // namespace

LanguageMode LocaleLanguage(const QLocale& locale) {
  return locale.language() == QLocale::Chinese ? LanguageMode::Chinese : LanguageMode::English;
}

QString ConfigPathFor(const QString& executableFolder) {
  const QDir exe(executableFolder);
  return (Portable(exe) ? exe.absolutePath() : UserFolder()) + "/config.ini";
}

Paths ResolveProgramPaths(const QString& executableFolder, LanguageMode firstStartLanguage) {
  const QDir exe(executableFolder);
  if (Portable(exe)) {
    const std::string folder = exe.absolutePath().toStdString();
    return WithStaleFilesRemoved(Paths::For(folder, folder + "/skins", folder + "/constMacro.dat"));
  }
  const QString share = QDir::cleanPath(exe.absoluteFilePath(KESTRAN_DATA_FROM_BINDIR));
  const QString config = UserFolder();
  // Must come before the loop, as QFile::copy does not create missing folders.
  QDir().mkpath(config);
  for (const char* name : kUserFiles) {
    const QString target = config + "/" + name;
    MoveAsideUnreadable(target);
    // An existing file is kept, so the user's settings survive later starts; only a missing or
    // moved-aside one is seeded.
    if (!QFileInfo::exists(target) && QFile::copy(share + "/" + name, target)) {
      // QFile::copy carries over the source's permissions, and a read-only shared file would give
      // the user a config that cannot be saved; this sets 0644.
      QFile::setPermissions(
          target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      // Written only into a fresh copy, so a language chosen later is not reset at the next start.
      if (target.endsWith("/config.ini")) WriteLanguage(target.toStdString(), firstStartLanguage);
    }
  }
  return WithStaleFilesRemoved(Paths::For(config.toStdString(), (share + "/skins").toStdString(),
                                          (share + "/constMacro.dat").toStdString()));
}

QIcon ApplicationIcon(const QString& executableFolder) {
  QIcon icon;
  const QDir sizes(executableFolder + "/icons/hicolor");
  for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    icon.addFile(sizes.filePath(size + "/apps/" KESTRAN_APP_ID ".png"));
  // Without any size folder nothing was added and the icon is still null, so the desktop theme is
  // asked instead.
  return icon.isNull() ? QIcon::fromTheme(QStringLiteral(KESTRAN_APP_ID)) : icon;
}

}  // namespace kestran
