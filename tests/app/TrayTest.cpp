#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>

#include "AppTestSupport.h"
#include "app/AppFollower.h"
#include "app/FollowApplications.h"
#include "app/MainWindow.h"
#include "app/PowerEvents.h"
#include "app/TrayIcon.h"
#include "app/TrayMenu.h"
#include "device/VirtualK510.h"
#include "settings/RegionNumbers.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

TEST(Tray, CallbackDecidesByIconAndMouseMessage) {
  const struct {
    int icon;
    int mouse;
    TrayAction action;
    int result;
  } cases[] = {
      {kTrayIconId, kMouseLeftDoubleClick, TrayAction::ShowWindow, 0},
      {kTrayIconId, kMouseRightUp, TrayAction::ShowMenu, 0},
      {kTrayIconId, kMouseLeftUp, TrayAction::None, 0},  // a single click does nothing
      {kTrayIconId, 0x0204, TrayAction::None, 0},        // right button down
      {kTrayIconId, kMouseMiddleUp, TrayAction::None, 0},
      {154, kMouseLeftDoubleClick, TrayAction::None, 1},  // not our icon
      {0, kMouseRightUp, TrayAction::None, 1},
  };
  for (const auto& c : cases) {
    const TrayCallbackResult r = TrayCallback(c.icon, c.mouse);
    EXPECT_EQ(r.action, c.action) << c.icon << " " << c.mouse;
    EXPECT_EQ(r.result, c.result) << c.icon << " " << c.mouse;
  }
}

struct Choice {
  TrayAction action;
  int profile;
  bool operator==(const Choice&) const = default;
};

TEST(Tray, MenuCommandsOfBothLanguagesReachTheirActions) {
  const struct {
    LanguageMode mode;
    std::vector<const char*> texts;
    int32_t showId, exitId;
    const char* profile;
  } cases[] = {{LanguageMode::English,
                {"Show Window", "Profile", "Follow applications", "Application Profiles…", "About",
                 "Exit Driver"},
                32801,
                32800,
                "Profile "},
               {LanguageMode::Chinese,
                {"显示窗口   ", "配置", "跟随应用程序", "应用程序配置…", "关于", "关闭驱动"},
                32837,
                32838,
                "配置 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(IsEnglish(c.mode) ? "English" : "Chinese");
    std::vector<Choice> choices;
    TrayIcon tray([&](TrayAction a, int profile) { choices.push_back({a, profile}); });
    tray.BuildMenu(c.mode);
    ASSERT_NE(tray.Popup(), nullptr);
    const QList<QAction*> items = tray.Popup()->actions();
    ASSERT_EQ(items.size(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(items[i]->text(), QString::fromUtf8(c.texts[i])) << i;
    const std::vector<int32_t> ids = {
        c.showId,      kSubmenuItemId, kCommandFollowApplications, kCommandAppProfiles,
        kCommandAbout, c.exitId};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(items[i]->data().toInt(), ids[i]) << i;
    EXPECT_TRUE(items[2]->isCheckable());
    QMenu* profiles = items[1]->menu();
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->actions().size(), 5);
    for (int p = 1; p <= 5; ++p) {
      QAction* item = profiles->actions()[p - 1];
      EXPECT_EQ(item->text(), QString::fromUtf8(c.profile) + QString::number(p));
      EXPECT_TRUE(item->isCheckable());
    }
    // Every command once, the submenu's with its profile.
    profiles->actions()[3]->trigger();
    for (int i : {5, 4, 3, 2, 0}) items[i]->trigger();
    EXPECT_EQ(choices, (std::vector<Choice>{{TrayAction::ApplyProfile, 4},
                                            {TrayAction::ExitDriver, 0},
                                            {TrayAction::About, 0},
                                            {TrayAction::AppProfiles, 0},
                                            {TrayAction::ToggleFollow, 0},
                                            {TrayAction::ShowWindow, 0}}));
    const std::string about = AboutText(c.mode, "1.2.3");
    EXPECT_NE(about.find(WindowTitle(c.mode)), std::string::npos);
    EXPECT_NE(about.find("kestran-k510 1.2.3"), std::string::npos);
  }
  // Commands of other menus are not the tray's, nor ids beside the five profiles.
  for (int32_t other : {32802, 0, kCommandProfileFirst - 1, kCommandProfileFirst + 5})
    EXPECT_EQ(TrayCommand(other), TrayAction::None) << other;
  EXPECT_EQ(TrayCommandProfile(kCommandProfileFirst + 4), 5);
}

// The check marks show the state the program gives, whatever a click on a checkable item made
// of it, and survive a rebuild of the menu (a language switch).
TEST(Tray, ChecksShowTheCurrentProfileAndTheFollowSwitch) {
  TrayIcon tray([](TrayAction, int) {});  // the click changes nothing
  tray.BuildMenu(LanguageMode::English);
  auto checks = [&] {
    std::string marks;
    QMenu* popup = tray.Popup();
    for (QAction* a : popup->actions()[1]->menu()->actions()) marks += a->isChecked() ? 'x' : '.';
    return marks + (popup->actions()[2]->isChecked() ? " following" : "");
  };
  EXPECT_EQ(checks(), ".....");
  tray.SetState({3, true}, QStringLiteral("tip"));
  EXPECT_EQ(checks(), "..x.. following");
  tray.Popup()->actions()[1]->menu()->actions()[2]->trigger();  // the checked one, clicked
  tray.Popup()->actions()[2]->trigger();
  tray.Popup()->actions()[1]->menu()->actions()[0]->trigger();
  EXPECT_EQ(checks(), "..x.. following");
  tray.BuildMenu(LanguageMode::Chinese);
  EXPECT_EQ(checks(), "..x.. following");
  tray.SetState({9, false}, QStringLiteral("tip"));  // a profile outside 1..5 checks none
  EXPECT_EQ(checks(), ".....");
}

TEST(Tray, TheTipNamesTheProfileAndTheApplicationThatChoseIt) {
  const struct {
    LanguageMode mode;
    int profile;
    const char* application;
    const char* tip;
  } cases[] = {
      {LanguageMode::English, 2, "", "KESTRAN Gaming Mouse – Profile 2"},
      {LanguageMode::English, 5, "steam_app_1091500",
       "KESTRAN Gaming Mouse – Profile 5 (for steam_app_1091500)"},
      {LanguageMode::Chinese, 1, "", "KESTRAN宏编程游戏鼠标 – 配置 1"},
      {LanguageMode::Chinese, 3, "firefox", "KESTRAN宏编程游戏鼠标 – 配置 3（跟随 firefox）"},
      {LanguageMode::English, 0, "firefox", "KESTRAN Gaming Mouse"},  // no profile to name
      {LanguageMode::English, 7, "", "KESTRAN Gaming Mouse"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrayTip(c.mode, c.profile, c.application), c.tip) << c.profile;
}

// A click arrives as Trigger from StatusNotifierItem hosts: it restores like a double click.
// The menu is the icon's context menu, opened and placed by the platform, never by us at a
// cursor position Wayland does not report.
TEST(Tray, ClicksRestoreAndThePlatformOpensTheMenu) {
  std::vector<TrayAction> actions;
  TrayIcon tray([&](TrayAction a, int) { actions.push_back(a); });
  tray.Activate(QSystemTrayIcon::Context);  // no menu yet: nothing to show, no crash
  EXPECT_EQ(tray.ContextMenu(), nullptr);
  tray.BuildMenu(LanguageMode::English);
  EXPECT_EQ(tray.ContextMenu(), tray.Popup());
  tray.Activate(QSystemTrayIcon::MiddleClick);
  tray.Activate(QSystemTrayIcon::Context);
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(tray.Popup()->isVisible());
  tray.Activate(QSystemTrayIcon::Trigger);
  tray.Activate(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(actions, (std::vector<TrayAction>{TrayAction::ShowWindow, TrayAction::ShowWindow}));
  tray.BuildMenu(LanguageMode::Chinese);  // a language switch gives the platform the new menu
  EXPECT_EQ(tray.ContextMenu(), tray.Popup());
  EXPECT_EQ(tray.ContextMenu()->actions()[0]->data().toInt(), kCommandShowWindowCn);
}

TEST(Tray, AddingAgainKeepsTheFirstTip) {
  TrayIcon tray(nullptr);
  tray.Add(QIcon(), QStringLiteral("first"));
  EXPECT_TRUE(tray.IsAdded());
  tray.Add(QIcon(), QStringLiteral("second"));
  EXPECT_EQ(tray.Tip(), QStringLiteral("first"));
  tray.Remove();
  EXPECT_FALSE(tray.IsAdded());
  tray.Add(QIcon(), QStringLiteral("second"));
  EXPECT_EQ(tray.Tip(), QStringLiteral("second"));
}

// Autostart at login often wins the race with the desktop's tray: the icon waits for it.
TEST(Tray, TheIconAppearsWhenATrayComesLater) {
  bool present = false;
  TrayIcon tray(nullptr);
  tray.SetAvailabilityCheck([&] { return present; });
  tray.BuildMenu(LanguageMode::English);
  tray.Add(QIcon(), QStringLiteral("tip"));
  EXPECT_TRUE(tray.IsAdded());
  EXPECT_FALSE(tray.IsShown());
  present = true;
  tray.OnTrayChanged();
  EXPECT_TRUE(tray.IsShown());
  EXPECT_EQ(tray.Tip(), QStringLiteral("tip"));
  tray.Remove();
  EXPECT_FALSE(tray.IsShown());
  tray.OnTrayChanged();  // a tray that restarts does not bring back a removed icon
  EXPECT_FALSE(tray.IsShown());
}

// The sleep delay is held while the program runs, still held during the upload before the
// suspend, released right after it, and taken again after the resume's upload.
TEST(Tray, PowerEventsHoldTheSleepDelayUntilThePreSleepUploadIsDone) {
  std::vector<std::string> log;
  std::vector<int> taken;
  auto open = [](int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; };
  PowerEvents* power = nullptr;
  PowerEvents events(
      [&] {
        log.push_back(std::string("upload, holding ") + (power->HoldsInhibitor() ? "yes" : "no"));
      },
      nullptr,
      [&] {
        int fds[2];
        if (::pipe(fds) != 0) return -1;
        ::close(fds[1]);
        taken.push_back(fds[0]);
        log.push_back("take");
        return fds[0];
      });
  power = &events;
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(events.HoldsInhibitor());
  events.OnPrepareForSleep(true);
  EXPECT_FALSE(events.HoldsInhibitor());
  EXPECT_FALSE(open(taken[0]));
  events.OnPrepareForSleep(false);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(open(taken[1]));
  EXPECT_EQ(
      log, (std::vector<std::string>{"take", "upload, holding yes", "upload, holding no", "take"}));
}

using test::RecordingMouseSettings;

size_t LineCount(const std::string& text) {
  size_t lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// The main window on a virtual mouse: icon, menu, double click, power events, unplugging.
TEST(Tray, MainWindowIconMenuAndPowerEvents) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=0\n");
  for (const char* name : {"skins/INI_CN/skin_main.ini", "skins/INI_CN/skin_color.ini",
                           "skins/INI_CN/skin_advance.ini", "skins/INI_CN/LBWarning.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
  for (const char* name : {"Macro_CN.dat", "constMacro.dat"})
    folder.Write(name, "[Macros]\nmacroNum=0\n");
  test::TempDir mouse;
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  VirtualK510* device = virtualMouse.get();
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  std::vector<QString> messages;
  window.SetMessagePresenter([&](QWidget*, const QString& text) { messages.push_back(text); });
  core.SetDeviceServices(std::move(virtualMouse), std::make_unique<RecordingMouseSettings>());
  ASSERT_TRUE(core.Start());
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));

  TrayIcon& tray = window.tray();
  EXPECT_TRUE(tray.IsAdded());
  EXPECT_EQ(tray.Tip(), QString::fromStdString(TrayTip(LanguageMode::Chinese, 1, "")));
  ASSERT_NE(tray.Popup(), nullptr);
  EXPECT_EQ(tray.Popup()->actions()[0]->data().toInt(), kCommandShowWindowCn);

  EXPECT_FALSE(window.isVisible());
  tray.Activate(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window.isVisible());
  tray.SetAvailabilityCheck([] { return true; });
  window.close();
  EXPECT_FALSE(window.isVisible());
  tray.Activate(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window.isVisible());
  window.HideToTray();
  tray.Popup()->actions()[0]->trigger();  // "Show Window"
  EXPECT_TRUE(window.isVisible());
  // No notification area: closing minimises, so the window stays reachable, and the program
  // goes on.
  tray.SetAvailabilityCheck([] { return false; });
  window.close();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isMinimized());
  EXPECT_FALSE(core.HasEnded());
  window.ShowAndRestore();
  EXPECT_FALSE(window.isMinimized());

  tray.Popup()->actions()[4]->trigger();  // "About" (关于)
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(WindowTitle(LanguageMode::Chinese))));
  EXPECT_TRUE(messages[0].contains(QStringLiteral("kestran-k510 ")));
  messages.clear();

  // Before the suspend and after the resume: the profile goes to the mouse each time.
  const size_t uploaded = LineCount(mouse.Read("reports.log"));
  ASSERT_GT(uploaded, 0u);
  core.power().OnPrepareForSleep(true);
  EXPECT_EQ(LineCount(mouse.Read("reports.log")), 2 * uploaded);
  core.power().OnPrepareForSleep(false);
  EXPECT_EQ(LineCount(mouse.Read("reports.log")), 3 * uploaded);

  device->Inject("unplug");
  for (int i = 0; i < 100 && !core.HasEnded(); ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(core.HasEnded());
  EXPECT_FALSE(tray.IsAdded());
}

class FakeWatcher : public FrontWindowWatcher {
 public:
  void Start() override {}
  void Front(const char* name) {
    emit FrontWindowChanged({WindowIdentity::Kind::Application, {name}, {}});
  }
};

// The tray's Profile submenu goes the road of `--apply N` to the mouse; "Follow applications"
// turns the switch of app-profiles.ini that the follower obeys; the tip and the check marks
// follow every switch; a rule's switch waits while the window holds unsaved edits.
TEST(Tray, TheProfileSubmenuTheFollowSwitchAndTheTipOnTheVirtualMouse) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  for (const std::string language : {"EN", "CN"}) {
    const std::string suffix = language == "EN" ? "_en" : "";
    for (const char* name : {"skin_color", "skin_advance", "LBWarning"})
      folder.Write("skins/INI_" + language + "/" + name + suffix + ".ini", "[BUTTONPOS]\n");
    // Save, Cancel and Profile 2.
    folder.Write("skins/INI_" + language + "/skin_main" + suffix + ".ini",
                 "[BUTTONPOS]\n0=save,300,0,20,10,Save,\n2=ok,300,20,20,10,OK,\n"
                 "5=profile,300,40,20,10,Profile 2,\n");
    folder.Write("Macro_" + language + ".dat", "[Macros]\nmacroNum=0\n");
  }
  folder.Write("constMacro.dat", "[Macros]\nmacroNum=0\n");
  test::TempDir mouse;
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  window.SetMessagePresenter(
      [](QWidget*, const QString& text) { ADD_FAILURE() << text.toStdString(); });
  core.SetDeviceServices(std::make_unique<VirtualK510>(mouse.path()),
                         std::make_unique<RecordingMouseSettings>());
  ASSERT_TRUE(core.Start());
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));
  const size_t uploaded = LineCount(mouse.Read("reports.log"));
  AppFollower* follower = FollowApplications(core);
  auto watcher = std::make_unique<FakeWatcher>();
  FakeWatcher* front = watcher.get();
  follower->Watch(std::move(watcher));
  window.SetFollower(follower);
  int opened = 0;
  QObject::connect(&window, &MainWindow::openAppProfiles, [&] { ++opened; });

  TrayIcon& tray = window.tray();
  QMenu* popup = tray.Popup();
  QMenu* profiles = popup->actions()[1]->menu();
  EXPECT_EQ(tray.Tip(), QStringLiteral("KESTRAN Gaming Mouse – Profile 1"));
  EXPECT_TRUE(profiles->actions()[0]->isChecked());

  // The window's Save, a profile chosen there and Cancel each leave no unsaved edits; the
  // profile chosen shows in the tray.
  auto edit = [&] { core.skinRecords().ShownSettings().FIRE_TIME = core.settings().FIRE_TIME + 8; };
  edit();
  EXPECT_TRUE(core.ProfileEditsUnsaved());
  ASSERT_TRUE(window.skin().ClickRegion({RegionLayoutId::Main, MainRegion::kSave}));
  EXPECT_FALSE(core.ProfileEditsUnsaved());
  edit();
  ASSERT_TRUE(window.skin().ClickRegion({RegionLayoutId::Main, MainRegion::ProfileRegion(2)}));
  EXPECT_FALSE(core.ProfileEditsUnsaved());
  EXPECT_EQ(core.CurrentProfile(), 2);
  EXPECT_EQ(tray.Tip(), QStringLiteral("KESTRAN Gaming Mouse – Profile 2"));
  EXPECT_TRUE(profiles->actions()[1]->isChecked());
  edit();
  ASSERT_TRUE(window.skin().ClickRegion({RegionLayoutId::Main, MainRegion::kOk}));
  EXPECT_FALSE(core.ProfileEditsUnsaved());

  core.skinRecords().ShownSettings().FIRE_TIME =
      core.settings().FIRE_TIME + 1;  // an edit, dropped by the choice
  profiles->actions()[2]->trigger();
  EXPECT_EQ(core.CurrentProfile(), 3);
  EXPECT_FALSE(core.ProfileEditsUnsaved());
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));
  EXPECT_EQ(LineCount(mouse.Read("reports.log")), 2 * uploaded);
  EXPECT_NE(folder.Read("config.ini").find("CurConfig=3"), std::string::npos);
  EXPECT_EQ(tray.Tip(), QStringLiteral("KESTRAN Gaming Mouse – Profile 3"));
  EXPECT_TRUE(profiles->actions()[2]->isChecked());
  EXPECT_FALSE(profiles->actions()[0]->isChecked());

  QAction* follow = popup->actions()[2];
  EXPECT_FALSE(follow->isChecked());
  follow->trigger();
  EXPECT_TRUE(follower->rules().enabled);
  EXPECT_TRUE(LoadAppRules(folder / kAppRulesFileName).enabled);
  EXPECT_TRUE(follow->isChecked());
  follow->trigger();
  EXPECT_FALSE(LoadAppRules(folder / kAppRulesFileName).enabled);
  EXPECT_FALSE(follow->isChecked());
  ASSERT_TRUE(follower->SaveRules(AppRules{true, 0, {{"game", 5}}}));
  EXPECT_TRUE(follow->isChecked());  // a change of the file shows too

  // Unsaved edits hold the rule's switch; undone, the switch goes, and the tip names the game.
  const int fire = core.settings().FIRE_TIME;
  core.skinRecords().ShownSettings().FIRE_TIME = fire + 1;
  front->Front("game");
  ASSERT_TRUE(test::ProcessEventsUntil([&] {
    return follower->waitingFor() == static_cast<int>(FollowPolicy::Hold::UnsavedEdits);
  }));
  EXPECT_EQ(core.CurrentProfile(), 3);
  core.skinRecords().ShownSettings().FIRE_TIME = fire;
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return core.CurrentProfile() == 5; }));
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));
  EXPECT_EQ(LineCount(mouse.Read("reports.log")), 3 * uploaded);
  EXPECT_EQ(tray.Tip(), QStringLiteral("KESTRAN Gaming Mouse – Profile 5 (for game)"));
  EXPECT_TRUE(profiles->actions()[4]->isChecked());
  // The user's own choice is no rule's.
  profiles->actions()[0]->trigger();
  EXPECT_EQ(tray.Tip(), QStringLiteral("KESTRAN Gaming Mouse – Profile 1"));
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));

  popup->actions()[3]->trigger();  // "Application Profiles…"
  EXPECT_EQ(opened, 1);
  window.SwitchLanguage(LanguageMode::Chinese);
  EXPECT_EQ(tray.Tip(), QStringLiteral("KESTRAN宏编程游戏鼠标 – 配置 1"));
  EXPECT_TRUE(tray.Popup()->actions()[2]->isChecked());
}

}  // namespace
}  // namespace kestran
