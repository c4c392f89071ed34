#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/PowerEvents.h"
#include "app/TrayIcon.h"
#include "app/TrayMenu.h"
#include "device/VirtualK510.h"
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

TEST(Tray, MenuCommandsOfBothLanguagesReachTheirActions) {
  const struct {
    LanguageMode mode;
    const char* show;
    int32_t showId;
    const char* about;
    const char* exit;
    int32_t exitId;
  } cases[] = {{LanguageMode::English, "Show Window", 32801, "About", "Exit Driver", 32800},
               {LanguageMode::Chinese, "显示窗口   ", 32837, "关于", "关闭驱动", 32838}};
  for (const auto& c : cases) {
    std::vector<TrayAction> actions;
    TrayIcon tray([&](TrayAction a) { actions.push_back(a); });
    tray.BuildMenu(c.mode);
    ASSERT_NE(tray.Popup(), nullptr);
    const QList<QAction*> items = tray.Popup()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8(c.show));
    EXPECT_EQ(items[0]->data().toInt(), c.showId);
    EXPECT_EQ(items[1]->text(), QString::fromUtf8(c.about));
    EXPECT_EQ(items[1]->data().toInt(), kCommandAbout);
    EXPECT_EQ(items[2]->text(), QString::fromUtf8(c.exit));
    EXPECT_EQ(items[2]->data().toInt(), c.exitId);
    items[2]->trigger();
    items[1]->trigger();
    items[0]->trigger();
    EXPECT_EQ(actions, (std::vector<TrayAction>{TrayAction::ExitDriver, TrayAction::About,
                                                TrayAction::ShowWindow}));
    const std::string about = AboutText(c.mode, "1.2.3");
    EXPECT_NE(about.find(WindowTitle(c.mode)), std::string::npos);
    EXPECT_NE(about.find("kestran-k510 1.2.3"), std::string::npos);
  }
  // Commands of other menus are not the tray's.
  EXPECT_EQ(TrayCommand(32802), TrayAction::None);
  EXPECT_EQ(TrayCommand(0), TrayAction::None);
}

// A click arrives as Trigger from StatusNotifierItem hosts: it restores like a double click.
// The menu is the icon's context menu, opened and placed by the platform, never by us at a
// cursor position Wayland does not report.
TEST(Tray, ClicksRestoreAndThePlatformOpensTheMenu) {
  std::vector<TrayAction> actions;
  TrayIcon tray([&](TrayAction a) { actions.push_back(a); });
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
  EXPECT_EQ(tray.Tip(), QString::fromUtf8(WindowTitle(LanguageMode::Chinese)));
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

  tray.Popup()->actions()[1]->trigger();  // "About" (关于)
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

}  // namespace
}  // namespace kestran
