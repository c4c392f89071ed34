#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>

#include <filesystem>
#include <sstream>

#include "AppTestSupport.h"
#include "app/ExitSignals.h"
#include "app/MainWindow.h"
#include "device/DeviceTestSupport.h"
#include "device/Discovery.h"
#include "device/HidrawServices.h"
#include "device/VirtualK510.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

struct StartupRun {
  std::vector<QString> messages;
  bool initialised = false;
  bool ended = false;
  int endedSignals = 0;
};

// The four layout files of both languages, empty: start-up ends when one is missing.
void WriteEmptyLayouts(const test::TempDir& folder) {
  for (const char* name : {"skins/INI_EN/skin_main_en.ini", "skins/INI_EN/skin_color_en.ini",
                           "skins/INI_EN/skin_advance_en.ini", "skins/INI_EN/LBWarning_en.ini",
                           "skins/INI_CN/skin_main.ini", "skins/INI_CN/skin_color.ini",
                           "skins/INI_CN/skin_advance.ini", "skins/INI_CN/LBWarning.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
}

StartupRun RunStartup(const test::TempDir& folder) {
  StartupRun run;
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  window.SetMessagePresenter([&](QWidget*, const QString& text) { run.messages.push_back(text); });
  QObject::connect(&core, &DriverCore::Ended, [&] { ++run.endedSignals; });
  run.initialised = core.Start();
  run.ended = core.HasEnded();
  return run;
}

TEST(Startup, WithoutAMouseShowsOnePlugInMessageAndEnds) {
  const struct {
    const char* verSel;
    const char* message;
  } cases[] = {{"1", "Please plug-in【Tavrin K510】USB Mouse"},
               {"0", "请插入【Tavrin K510】USB鼠标"}};
  for (const auto& c : cases) {
    test::TempDir folder;
    folder.Write("config.ini", std::string("[Init]\nCurConfig=1\nVER_SEL=") + c.verSel + "\n");
    for (const char* name : {"Macro_EN.dat", "Macro_CN.dat", "constMacro.dat"})
      folder.Write(name, "[Macros]\nmacroNum=0\n");
    WriteEmptyLayouts(folder);
    const StartupRun run = RunStartup(folder);
    EXPECT_FALSE(run.initialised);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.endedSignals, 1);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0], QString::fromUtf8(c.message));
  }
}

// The mouse is plugged in but its node may not be opened by this user: the program says why
// and how to fix it instead of running with handles that cannot write, and ends as without a
// mouse. A window start shows the box and leaves the line on stderr; a start without a box
// (`--hidden`) prints the line once.
TEST(Startup, AnInaccessibleMouseShowsTheAccessMessageAndEnds) {
  using Target = DriverCore::MessageTarget;
  for (const char* verSel : {"1", "0"}) {
    for (const Target target : {Target::Box, Target::Stderr}) {
      test::TempDir folder;
      folder.Write("config.ini", std::string("[Init]\nCurConfig=1\nVER_SEL=") + verSel + "\n");
      for (const char* name : {"Macro_EN.dat", "Macro_CN.dat", "constMacro.dat"})
        folder.Write(name, "[Macros]\nmacroNum=0\n");
      WriteEmptyLayouts(folder);
      test::FakeTree tree;
      tree.Add("hidraw4", 0x18F8, 0x1086, VirtualK510::MouseReportDescriptor());
      tree.Chmod("hidraw4", 0600);  // root's only, as before the udev rule is installed
      HidrawSyscalls sys = HidrawSyscalls::Real();
      sys.open = test::OpenAsOtherUser;
      std::vector<std::string> systemWrites;
      auto system = std::make_unique<test::RecordingMouseSettings>(systemWrites);
      StartupRun run;
      testing::internal::CaptureStderr();
      {
        DriverCore core(
            Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
        MainWindow window(core);
        window.SetMessagePresenter(
            [&](QWidget*, const QString& text) { run.messages.push_back(text); });
        core.SetMessageTarget(target);
        core.SetDeviceServices(std::make_unique<HidrawServices>(tree.Sys(), tree.Dev(), sys),
                               std::move(system));
        run.initialised = core.Start();
        run.ended = core.HasEnded();
      }
      const std::string printed = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(run.initialised);
      EXPECT_TRUE(run.ended);
      const LanguageMode mode =
          std::string(verSel) == "1" ? LanguageMode::English : LanguageMode::Chinese;
      const std::string message = AccessDeniedMessage(mode, tree.Dev() + "/hidraw4", kUdevRuleName);
      if (target == Target::Box) {
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0].toStdString(), message);
      } else {
        EXPECT_TRUE(run.messages.empty());
      }
      size_t lines = 0;
      for (size_t at = printed.find(message); at != std::string::npos;
           at = printed.find(message, at + 1))
        ++lines;
      EXPECT_EQ(lines, 1u) << printed;
      // Nothing was applied: neither the desktop's settings nor the current profile.
      EXPECT_TRUE(systemWrites.empty());
      EXPECT_EQ(IniSnapshot::Load(folder.path() + "/config.ini").Read("Config6", "DPI_SPEED", 8),
                "");
    }
  }
}

using test::RecordingMouseSettings;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

TEST(Startup, AMissingLayoutFileShowsOneMessageAndEndsBeforeTheMouseIsOpened) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  WriteEmptyLayouts(folder);
  std::filesystem::remove(folder.File("skins/INI_EN/skin_color_en.ini"));
  test::TempDir mouse;
  std::vector<std::string> system;
  std::vector<QString> messages;
  {
    DriverCore core(
        Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
    MainWindow window(core);
    window.SetMessagePresenter([&](QWidget*, const QString& text) { messages.push_back(text); });
    core.SetDeviceServices(std::make_unique<VirtualK510>(mouse.path()),
                           std::make_unique<RecordingMouseSettings>(system));
    EXPECT_FALSE(core.Start());
    EXPECT_TRUE(core.HasEnded());
  }
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8("找不到配置文件")});
  EXPECT_EQ(mouse.Read("reports.log"), "");  // nothing was uploaded
  EXPECT_TRUE(system.empty());  // ExitDriver ran, but no desktop setting had been changed
}

// Closing the terminal the program was started from while a start-up message box is open (a
// missing macro file): the end runs from the box's event loop, and the start-up stops there.
// Nothing after it may run: no second message, no mouse opened, no profile uploaded or applied
// to the desktop after its own values were put back, no tray icon.
TEST(Startup, AnEndWhileAStartUpMessageIsOpenStopsTheStartUpThere) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  WriteEmptyLayouts(folder);  // no macro files: the first one's message box opens
  test::TempDir mouse;
  std::vector<std::string> system;
  std::vector<QString> messages;
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  core.SetDeviceServices(std::make_unique<VirtualK510>(mouse.path()),
                         std::make_unique<RecordingMouseSettings>(system));
  ExitSignals exitSignals([&](int) { core.ExitDriver(); });
  window.SetMessagePresenter([&](QWidget*, const QString& text) {
    messages.push_back(text);
    ::raise(SIGHUP);
    // The box's event loop runs until it is closed; here until the end has run.
    for (int i = 0; i < 1000 && !core.HasEnded(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  });

  EXPECT_FALSE(core.Start());
  EXPECT_TRUE(core.HasEnded());
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(core.StartedSteps().back(), "user macros");
  EXPECT_EQ(mouse.Read("reports.log"), "");
  EXPECT_TRUE(system.empty());
  EXPECT_FALSE(window.isVisible());
}

TEST(MacroPageControls, ShownAtTheirBoxesOnlyOnTheAdvancedPage) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  WriteEmptyLayouts(folder);
  folder.Write("skins/INI_EN/skin_advance_en.ini",
               "[EDIT]\n2=spare,500,10,40,20,\n3=repeat,400,10,50,20,\n4=name,10,10,100,20,\n"
               "[MACRODISPLAY]\n1=macros,10,40,100,200,\n2=events,120,40,150,200,\n");
  for (const char* name : {"Macro_EN.dat", "constMacro.dat"})
    folder.Write(name, "[Macros]\nmacroNum=0\n");
  test::TempDir mouse;
  std::vector<std::string> system;
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  VirtualK510* device = virtualMouse.get();
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  core.SetDeviceServices(std::move(virtualMouse), std::make_unique<RecordingMouseSettings>(system));
  ASSERT_TRUE(core.Start());
  window.show();
  MacroPageControls& controls = *window.macroControls();
  EXPECT_FALSE(controls.NameEdit.isVisible());

  window.skin().dispatch().EnterAdvancedPage();
  EXPECT_TRUE(controls.NameEdit.isVisible());
  EXPECT_EQ(controls.NameEdit.geometry(), QRect(10, 10, 100, 20));
  EXPECT_EQ(controls.RepeatEdit.geometry(), QRect(400, 10, 50, 20));
  EXPECT_EQ(controls.MacroList.geometry(), QRect(10, 40, 100, 200));
  EXPECT_EQ(controls.EventList.geometry(), QRect(120, 40, 150, 200));
  EXPECT_EQ(controls.NameEdit.maxLength(), 19);

  window.skin().dispatch().LeaveAdvancedPage(Page::Main);
  EXPECT_FALSE(controls.EventList.isVisible());
  device->Inject("unplug");  // the listener's read returns before the window goes
  for (int i = 0; i < 100 && !core.HasEnded(); ++i) QCoreApplication::processEvents();
}

TEST(Startup, OnTheVirtualMouseUploadsTheCurrentProfileAndEndsWhenUnplugged) {
  test::TempDir folder;
  folder.Write("config.ini",
               "[Init]\nCurConfig=2\nVER_SEL=1\n[Config2]\nK0=1\nK1=2\nK2=3\nK3=5\nK4=4\nK5=6\n"
               "DPI_SPEED=8\nWHEEL_SPEED=9\nFIRE_TIME=50\n");
  WriteEmptyLayouts(folder);
  test::TempDir mouse;
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  VirtualK510* device = virtualMouse.get();
  std::vector<std::string> system;
  std::vector<QString> messages;
  int ended = 0;
  {
    DriverCore core(
        Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
    MainWindow window(core);
    window.SetMessagePresenter([&](QWidget*, const QString& text) { messages.push_back(text); });
    core.SetDeviceServices(std::move(virtualMouse),
                           std::make_unique<RecordingMouseSettings>(system));
    QObject::connect(&core, &DriverCore::Ended, [&] { ++ended; });
    ASSERT_TRUE(core.Start());
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));

    const auto reports = Lines(mouse.Read("reports.log"));
    ASSERT_EQ(reports.size(), 21u);
    EXPECT_EQ(reports[0].substr(0, 11), "07 10 01 01");
    EXPECT_EQ(reports[20].substr(0, 17), "07 12 00 06 00 00");
    EXPECT_EQ(system, (std::vector<std::string>{"speed 16", "lines 10"}));
    EXPECT_EQ(ReadProfileInt(folder.File("config.ini"), "Init", "CurConfig", 5), 2);
    EXPECT_EQ(ReadProfileInt(folder.File("config.ini"), "Config6", "DPI_SPEED", 5), 8);

    device->Inject("unplug");
    for (int i = 0; i < 100 && ended == 0; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(core.HasEnded());
    // The desktop's own values (10 and 3 here) are back.
    EXPECT_EQ(system, (std::vector<std::string>{"speed 16", "lines 10", "speed 10", "lines 3"}));
  }
  // The macro files are missing in this folder: one message per file, nothing else.
  EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace kestran
