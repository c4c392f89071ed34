/*
 * Runs a real DriverCore and MainWindow on a virtual mouse and switches the interface language,
 * once with complete files for both languages and once with a layout file gone. The two sets of
 * files hold different values, so a value read after the switch tells which set it came from. Each
 * test sets the message presenter before it starts the core, and unplugs the virtual mouse before
 * window and core are destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "device/VirtualK510.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::RecordingMouseSettings;

// Layouts and user macro files that differ between the languages in one label, one
// function name and the number of macros.
void WriteLanguageFiles(const test::TempDir& folder) {
  folder.Write("skins/INI_CN/skin_main.ini",
               "[BUTTONPOS]\n1=main,0,0,10,10,主页,\n[FUN_STRING]\n1=左键,\n");
  folder.Write("skins/INI_EN/skin_main_en.ini",
               "[BUTTONPOS]\n1=main,0,0,10,10,Main,\n[FUN_STRING]\n1=Left Button,\n");
  // The checks read no value from these files, but they have to exist: without LBWarning_en.ini
  // the second test's program ends.
  for (const char* name : {"skins/INI_EN/skin_color_en.ini", "skins/INI_EN/skin_advance_en.ini",
                           "skins/INI_EN/LBWarning_en.ini", "skins/INI_CN/skin_color.ini",
                           "skins/INI_CN/skin_advance.ini", "skins/INI_CN/LBWarning.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
  folder.Write("Macro_CN.dat", "[Macros]\nmacroNum=1\n");
  folder.Write("Macro_EN.dat", "[Macros]\nmacroNum=3\n");
  folder.Write("constMacro.dat", "[Macros]\nmacroNum=0\n");
}

TEST(LanguageSwitch, RereadsEverythingOfTheLanguageAndKeepsTheProfile) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=2\nVER_SEL=0\n[Config2]\nFIRE_TIME=50\n");
  WriteLanguageFiles(folder);
  test::TempDir mouse;
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  // Taken before the core becomes the owner; the test needs it at the end to unplug the mouse.
  VirtualK510* device = virtualMouse.get();
  std::vector<QString> messages;
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  window.SetMessagePresenter([&](QWidget*, const QString& text) { messages.push_back(text); });
  core.SetDeviceServices(std::move(virtualMouse), std::make_unique<RecordingMouseSettings>());
  ASSERT_TRUE(core.Start());
  // The start may still be sending to the mouse. Only when that is over is the log copied below
  // complete; a late report would look like one sent by a language switch.
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));
  EXPECT_EQ(window.skin().layouts().MainLayout.Label(1), "主页");
  EXPECT_EQ(core.macros().macroNum, 1);
  // 70 is in memory only, while config.ini keeps 50. Reloading the profile would bring 50 back and
  // saving it would write 70, so the checks on both values notice either.
  core.skinRecords().ShownSettings().FIRE_TIME = 70;  // an edit not yet applied
  const std::string uploaded = mouse.Read("reports.log");

  const struct {
    LanguageMode mode;
    const char* verSel;
    const char* title;
    const char* label;
    const char* function;
    int macros;
  } cases[] = {
      {LanguageMode::English, "1", "KESTRAN Gaming Mouse", "Main", "Left Button", 3},
      {LanguageMode::English, "1", "KESTRAN Gaming Mouse", "Main", "Left Button", 3},  // again
      {LanguageMode::Chinese, "0", "KESTRAN宏编程游戏鼠标", "主页", "左键", 1},
  };
  for (const auto& c : cases) {
    {
      // The new language's file replaces what is in memory, and the unsaved mark with it.
      MacroStore& store = window.macroPage()->store();
      // The edit lock ends with this inner block, before the store is used again below.
      auto lock = store.Edit();
      // Neither file has 0 macros, so the store differs from its file in each round, and the count
      // shows the reload even when English is chosen twice.
      store.macroNum = 0;
    }
    EXPECT_TRUE(core.MacrosUnsaved());
    window.SwitchLanguage(c.mode);
    EXPECT_FALSE(core.MacrosUnsaved());
    EXPECT_EQ(core.Language(), c.mode);
    // The choice is already in config.ini when SwitchLanguage returns.
    EXPECT_EQ(ReadProfileString(folder.File("config.ini"), "Init", "VER_SEL", 8), c.verSel);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(window.skin().layouts().MainLayout.Label(1), c.label);
    EXPECT_EQ(window.skin().layouts().FunctionName(1), c.function);
    EXPECT_EQ(core.paths().MacroFilePath, core.paths().UserMacroFile(c.mode));
    EXPECT_EQ(core.macros().macroNum, c.macros);
    EXPECT_EQ(core.CurrentProfile(), 2);
    EXPECT_EQ(core.settings().FIRE_TIME, 70);  // the profile is not reloaded
  }
  EXPECT_EQ(ReadProfileInt(folder.File("config.ini"), "Config2", "FIRE_TIME", 8), 50);
  EXPECT_EQ(mouse.Read("reports.log"), uploaded);  // nothing sent to the mouse
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(core.HasEnded());

  device->Inject("unplug");  // the listener's read returns before the window goes
  // Bounded, so that an unplug that goes unnoticed cannot hang the test.
  for (int i = 0; i < 100 && !core.HasEnded(); ++i) QCoreApplication::processEvents();
}

TEST(LanguageSwitch, AMissingLayoutFileOfTheNewLanguageEndsTheProgram) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=0\n");
  WriteLanguageFiles(folder);
  std::filesystem::remove(folder.File("skins/INI_EN/LBWarning_en.ini"));
  test::TempDir mouse;
  std::vector<QString> messages;
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  MainWindow window(core);
  window.SetMessagePresenter([&](QWidget*, const QString& text) { messages.push_back(text); });
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  VirtualK510* device = virtualMouse.get();
  core.SetDeviceServices(std::move(virtualMouse), std::make_unique<RecordingMouseSettings>());
  ASSERT_TRUE(core.Start());
  window.SwitchLanguage(LanguageMode::English);
  EXPECT_TRUE(core.HasEnded());
  // The text is the Chinese one, although the switch was to English.
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8("找不到配置文件")});
  // 1 is the count in the Chinese file; the English one would give 3.
  EXPECT_EQ(core.macros().macroNum, 1);  // the switch stopped before the macros
  device->Inject("unplug");
  // The core has ended already, so HasEnded cannot tell when the unplug is through; a fixed number
  // of passes gives it time.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kestran
