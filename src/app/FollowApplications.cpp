#include "app/FollowApplications.h"

#include <QGuiApplication>

#include "app/DriverCore.h"
#include "focus/qt/WlrFrontWindow.h"
#include "focus/qt/X11FrontWindow.h"
#include "settings/Diagnostics.h"

namespace kestran {

std::unique_ptr<FrontWindowWatcher> OpenFrontWindowWatcher() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return X11FrontWindow::Open();
  if (platform.startsWith(QLatin1String("wayland"))) return WlrFrontWindow::Open(KESTRAN_APP_ID);
  return nullptr;
}

AppFollower* FollowApplications(DriverCore& core) {
  AppFollower::Hooks hooks;
  hooks.currentProfile = [&core] { return core.CurrentProfile(); };
  hooks.apply = [&core](int profile) {
    const ApplyResult result = core.Apply(profile);
    if (!result.ok())
      DiagWarning(DiagArea::Focus, "profile " + std::to_string(profile) +
                                       " for the application in front was not sent: " +
                                       ApplyMessage(result, LanguageMode::English).toStdString());
  };
  hooks.holds = [&core] {
    return core.PressInHand() ? static_cast<int>(FollowPolicy::Hold::MacroPlaying) : 0;
  };
  auto* follower = new AppFollower(core.paths().ProgramFolder + "/" + kAppRulesFileName,
                                   std::move(hooks), &core);
  follower->Watch(OpenFrontWindowWatcher());
  return follower;
}

}  // namespace kestran
