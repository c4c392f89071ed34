#include "app/FollowApplications.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QStandardPaths>
#include <cerrno>

#include "app/DriverCore.h"
#include "focus/qt/KWinFrontWindow.h"
#include "focus/qt/WlrFrontWindow.h"
#include "focus/qt/X11FrontWindow.h"
#include "settings/Diagnostics.h"

namespace kestran {

std::unique_ptr<FrontWindowWatcher> OpenFrontWindowWatcher() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return X11FrontWindow::Open();
  if (!platform.startsWith(QLatin1String("wayland"))) return nullptr;
  if (auto wlr = WlrFrontWindow::Open(KESTRAN_APP_ID)) return wlr;
  // KWin reads its script from a folder of ours that only we can write.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return nullptr;
  const QString folder = runtime + QStringLiteral("/kestran-k510");
  if (::mkdir(folder.toLocal8Bit().constData(), 0700) != 0 && errno != EEXIST) return nullptr;
  struct stat st {};
  if (::lstat(folder.toLocal8Bit().constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return nullptr;
  return KWinFrontWindow::Open(folder);
}

AppFollower* FollowApplications(DriverCore& core) {
  AppFollower::Hooks hooks;
  hooks.currentProfile = [&core] { return core.CurrentProfile(); };
  // The reports go from the upload thread: a mouse that does not answer never holds the window.
  hooks.apply = [&core](int profile) {
    core.ApplyAsync(profile, [profile](const ApplyResult& result) {
      if (!result.ok())
        DiagWarning(DiagArea::Focus, "profile " + std::to_string(profile) +
                                         " for the application in front was not sent: " +
                                         ApplyMessage(result, LanguageMode::English).toStdString());
    });
  };
  hooks.holds = [&core] {
    int holds = 0;
    if (core.PressInHand()) holds |= static_cast<int>(FollowPolicy::Hold::MacroPlaying);
    // Loading another profile would drop the window's edits; the macro page's count too.
    if (core.ProfileEditsUnsaved() || core.MacrosUnsaved())
      holds |= static_cast<int>(FollowPolicy::Hold::UnsavedEdits);
    return holds;
  };
  auto* follower = new AppFollower(core.paths().ProgramFolder + "/" + kAppRulesFileName,
                                   std::move(hooks), &core);
  follower->Watch(OpenFrontWindowWatcher());
  return follower;
}

}  // namespace kestran
