#include "app/FollowApplications.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <cerrno>

#include "app/DriverCore.h"
#include "focus/qt/GnomeFrontWindow.h"
#include "focus/qt/KWinFrontWindow.h"
#include "focus/qt/WlrFrontWindow.h"
#include "focus/qt/X11FrontWindow.h"
#include "settings/Diagnostics.h"

namespace kestran {

namespace {

// A GNOME Shell session on Wayland: XDG_CURRENT_DESKTOP lists GNOME ("GNOME", "ubuntu:GNOME").
// A start by the user's service manager may lack XDG_SESSION_TYPE, not WAYLAND_DISPLAY.
bool GnomeOnWayland() {
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
  return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive) &&
         (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
          !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

}  // namespace

std::unique_ptr<FrontWindowWatcher> OpenFrontWindowWatcher() {
  // Only the shell knows the window in front there, also when we run on XWayland (whose X11
  // server sees only the X11 windows).
  if (GnomeOnWayland()) return GnomeFrontWindow::Open();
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

FollowStatus DescribeFollowing(const FrontWindowWatcher* watcher, const QString& platform,
                               const QString& currentDesktop, qint64 msWatching) {
  const bool gnome =
      currentDesktop.split(':').contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
  if (!watcher) {
    // GNOME Shell on Wayland tells nothing without our extension.
    if (gnome && platform.startsWith(QLatin1String("wayland")))
      return {FollowDesktop::Gnome, FollowState::NeedsExtension};
    return {};
  }
  if (const auto* shell = qobject_cast<const GnomeFrontWindow*>(watcher)) return shell->status();
  if (const auto* kwin = qobject_cast<const KWinFrontWindow*>(watcher)) {
    if (kwin->reporting()) return {FollowDesktop::KWin, FollowState::Working};
    return {FollowDesktop::KWin, msWatching < KWinFrontWindow::kFirstReportMs
                                     ? FollowState::Starting
                                     : FollowState::NotReporting};
  }
  if (qobject_cast<const X11FrontWindow*>(watcher))
    return {FollowDesktop::X11, FollowState::Working};
  if (qobject_cast<const WlrFrontWindow*>(watcher))
    return {FollowDesktop::Wlroots, FollowState::Working};
  return {gnome ? FollowDesktop::Gnome : FollowDesktop::Other, FollowState::Working};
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
  QElapsedTimer watching;
  watching.start();
  follower->SetStatusSource([follower, watching] {
    return DescribeFollowing(follower->watcher(), QGuiApplication::platformName(),
                             qEnvironmentVariable("XDG_CURRENT_DESKTOP"), watching.elapsed());
  });
  return follower;
}

}  // namespace kestran
