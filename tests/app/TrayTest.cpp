#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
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
    const char* exit;
    int32_t exitId;
  } cases[] = {{LanguageMode::English, "Show Window", 32801, "Exit Driver", 32800},
               {LanguageMode::Chinese, "显示窗口   ", 32837, "关闭驱动", 32838}};
  for (const auto& c : cases) {
    std::vector<TrayAction> actions;
    TrayIcon tray([&](TrayAction a) { actions.push_back(a); });
    tray.BuildMenu(c.mode);
    ASSERT_NE(tray.Popup(), nullptr);
    const QList<QAction*> items = tray.Popup()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8(c.show));
    EXPECT_EQ(items[0]->data().toInt(), c.showId);
    EXPECT_EQ(items[1]->text(), QString::fromUtf8(c.exit));
    EXPECT_EQ(items[1]->data().toInt(), c.exitId);
    items[1]->trigger();
    items[0]->trigger();
    EXPECT_EQ(actions, (std::vector<TrayAction>{TrayAction::ExitDriver, TrayAction::ShowWindow}));
  }
  // Commands of other menus are not the tray's.
  EXPECT_EQ(TrayCommand(32802), TrayAction::None);
  EXPECT_EQ(TrayCommand(0), TrayAction::None);
}

TEST(Tray, ActivationsShowTheWindowOrTheMenuOnly) {
  std::vector<TrayAction> actions;
  TrayIcon tray([&](TrayAction a) { actions.push_back(a); });
  tray.Activate(QSystemTrayIcon::Context);  // no menu yet: nothing to show, no crash
  tray.BuildMenu(LanguageMode::English);
  tray.Activate(QSystemTrayIcon::Trigger);
  tray.Activate(QSystemTrayIcon::MiddleClick);
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(tray.Popup()->isVisible());
  tray.Activate(QSystemTrayIcon::Context);
  EXPECT_TRUE(tray.Popup()->isVisible());
  tray.Popup()->hide();  // closed without a command
  tray.Activate(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(actions, std::vector<TrayAction>{TrayAction::ShowWindow});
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
  CZOL_ZUroroDlg window(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  window.SetMessagePresenter([](QWidget*, const QString&) {});
  window.SetDeviceServices(std::move(virtualMouse), std::make_unique<RecordingMouseSettings>());
  ASSERT_TRUE(window.Initialise());

  TrayIcon& tray = window.tray();
  EXPECT_TRUE(tray.IsAdded());
  EXPECT_EQ(tray.Tip(), QString::fromUtf8(WindowTitle(LanguageMode::Chinese)));
  ASSERT_NE(tray.Popup(), nullptr);
  EXPECT_EQ(tray.Popup()->actions()[0]->data().toInt(), kCommandShowWindowCn);

  EXPECT_FALSE(window.isVisible());
  tray.Activate(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(window.isVisible());
  tray.Activate(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window.isVisible());
  window.HideToTray();
  tray.Popup()->actions()[0]->trigger();  // "Show Window"
  EXPECT_TRUE(window.isVisible());

  // Before the suspend and after the resume: the profile goes to the mouse each time.
  const size_t uploaded = LineCount(mouse.Read("reports.log"));
  ASSERT_GT(uploaded, 0u);
  window.power().OnPrepareForSleep(true);
  EXPECT_EQ(LineCount(mouse.Read("reports.log")), 2 * uploaded);
  window.power().OnPrepareForSleep(false);
  EXPECT_EQ(LineCount(mouse.Read("reports.log")), 3 * uploaded);

  device->Inject("unplug");
  for (int i = 0; i < 100 && !window.HasEnded(); ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(window.HasEnded());
  EXPECT_FALSE(tray.IsAdded());
}

}  // namespace
}  // namespace kestran
