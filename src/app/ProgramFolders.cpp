#include "app/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestran {

namespace {
constexpr const char* kUserFiles[] = {"config.ini", "Macro_EN.dat", "Macro_CN.dat"};
}

Paths ResolveProgramPaths(const QString& executableFolder) {
  const QDir exe(executableFolder);
  if (QFileInfo(exe.filePath("skins")).isDir()) {
    const std::string folder = exe.absolutePath().toStdString();
    return Paths::For(folder, folder + "/skins", folder + "/constMacro.dat");
  }
  const QString share = QDir::cleanPath(exe.absoluteFilePath("../share/kestran-k510"));
  const QString config =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kestran-k510";
  QDir().mkpath(config);
  for (const char* name : kUserFiles) {
    const QString target = config + "/" + name;
    if (!QFileInfo::exists(target)) {
      QFile::copy(share + "/" + name, target);
      QFile::setPermissions(
          target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
  }
  return Paths::For(config.toStdString(), (share + "/skins").toStdString(),
                    (share + "/constMacro.dat").toStdString());
}

QIcon ApplicationIcon(const QString& executableFolder) {
  QIcon icon;
  const QDir sizes(executableFolder + "/icons/hicolor");
  for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    icon.addFile(sizes.filePath(size + "/apps/kestran-k510.png"));
  return icon.isNull() ? QIcon::fromTheme(QStringLiteral("kestran-k510")) : icon;
}

}  // namespace kestran
