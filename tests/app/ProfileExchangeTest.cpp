/*
 * Exercises exporting and importing profile settings and macros through a real main window running
 * on a virtual mouse and temporary folders. A helper class writes the files a start needs, starts
 * the core and replaces the file dialogs with a canned answer that is also logged. Each test puts
 * values in memory, exports or imports through the window, then compares memory, the files on disk
 * and, for a profile, the mouse's report log. A test must check that the start succeeded before
 * using the window.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "device/VirtualK510.h"
#include "macro/MacroStore.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::RecordingMouseSettings;

// A window started on a virtual mouse whose file dialogs answer with `chosen` (empty: cancel).
class ExchangeWindow {
 public:
  ExchangeWindow()
      : core_(
            Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat")),
        window_(core_) {
    // K0=1 gives profile 3 a primary click, so its own values are used and not the factory ones.
    // FIRE_TIME=40 differs from every value the tests put in memory, so a stray save would show.
    folder.Write("config.ini", "[Init]\nCurConfig=3\nVER_SEL=1\n[Config3]\nK0=1\nFIRE_TIME=40\n");
    for (const char* name : {"skins/INI_EN/skin_main_en.ini", "skins/INI_EN/skin_color_en.ini",
                             "skins/INI_EN/skin_advance_en.ini", "skins/INI_EN/LBWarning_en.ini"})
      folder.Write(name, "[BUTTONPOS]\n");
    for (const char* name : {"Macro_EN.dat", "constMacro.dat"})
      folder.Write(name, "[Macros]\nmacroNum=0\n");
    auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
    // The raw pointer is taken before the move, because the core owns the mouse afterwards and the
    // destructor still has to unplug it.
    device_ = virtualMouse.get();
    core_.SetDeviceServices(std::move(virtualMouse), std::make_unique<RecordingMouseSettings>());
    // The answer is read when a dialog is asked for, so a test can change `chosen` between two
    // calls.
    window_.SetFileChooser([this](QWidget*, ExchangeDialog kind, const std::string& start) {
      dialogs.push_back({kind, start});
      return chosen;
    });
    // ASSERT_TRUE cannot be used in a constructor, so the result is kept for the test to check.
    initialised_ = core_.Start();
  }
  ~ExchangeWindow() {
    device_->Inject("unplug");  // the listener's read returns before the window goes
    // The wait is bounded: a core that never ends costs 100 passes of the event loop, not a hung
    // test.
    for (int i = 0; i < 100 && !core_.HasEnded(); ++i) QCoreApplication::processEvents();
  }
  MainWindow& operator*() { return window_; }
  MainWindow* operator->() { return &window_; }
  DriverCore& core() { return core_; }
  bool initialised() const { return initialised_; }

  // The folders are declared before the core and the window: the core's paths are built from
  // `folder`, and members are destroyed in reverse order, so the files outlast both.
  test::TempDir folder;
  test::TempDir mouse;
  std::string chosen;
  std::vector<std::pair<ExchangeDialog, std::string>> dialogs;

 private:
  DriverCore core_;
  MainWindow window_;
  VirtualK510* device_ = nullptr;
  bool initialised_ = false;
};

TEST(ProfileExchange, ExportThenImportGivesTheExportedValuesBackOnTheSameProfile) {
  ExchangeWindow window;
  ASSERT_TRUE(window.initialised());
  // The start's upload goes from the upload thread: what it sent is the reference.
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !window.core().Sending(); }));
  const std::string uploaded = window.mouse.Read("reports.log");
  // The file already has a Config7, which the export must overwrite (1 becomes 55), beside two
  // sections it must leave alone.
  window.chosen = window.folder.Write("exchange.ini",
                                      "[Other]\nkeep=yes\n[Config7]\nFIRE_TIME=1\n[Config2]\n"
                                      "FIRE_TIME=2\n");
  window.core().skinRecords().ShownSettings().FIRE_TIME = 55;  // exported before being applied
  window.core().skinRecords().ShownSettings().LED_TYPE = 3;
  window.core().skinRecords().ShownSettings().K[2] = 17;
  window->ExportProfile();
  EXPECT_EQ(ReadProfileString(window.chosen, "Other", "keep", 8), "yes");
  EXPECT_EQ(ReadProfileInt(window.chosen, "Config2", "FIRE_TIME", 8), 2);
  EXPECT_EQ(ReadProfileInt(window.chosen, "Config7", "FIRE_TIME", 8), 55);

  // Different values go in first, so the checks below pass only if the import really brings back
  // 55, 3 and 17.
  window.core().skinRecords().ShownSettings().FIRE_TIME = 9;
  window.core().skinRecords().ShownSettings().LED_TYPE = 0;
  window.core().skinRecords().ShownSettings().K[2] = 1;
  window->ImportProfile();
  EXPECT_EQ(window.core().settings().FIRE_TIME, 55);
  EXPECT_EQ(window.core().settings().LED_TYPE, 3);
  EXPECT_EQ(window.core().settings().K[2], 17);
  EXPECT_EQ(window.core().CurrentProfile(), 3);
  // Memory only: nothing stored under the current profile, nothing sent to the mouse.
  EXPECT_EQ(ReadProfileInt(window.folder.File("config.ini"), "Config3", "FIRE_TIME", 8), 40);
  EXPECT_EQ(window.mouse.Read("reports.log"), uploaded);

  using D = std::pair<ExchangeDialog, std::string>;
  EXPECT_EQ(window.dialogs, (std::vector<D>{{ExchangeDialog::Save, window.folder.path()},
                                            {ExchangeDialog::Open, window.folder.path()}}));
}

TEST(ProfileExchange, MissingKeysImportAsZeroAndACancelChangesNothing) {
  ExchangeWindow window;
  ASSERT_TRUE(window.initialised());
  window.core().skinRecords().ShownSettings().FIRE_TIME = 30;
  window.core().skinRecords().ShownSettings().DPI_SPEED = 4;
  window->ImportProfile();  // cancelled
  window->ExportProfile();  // cancelled
  EXPECT_EQ(window.core().settings().FIRE_TIME, 30);

  // K0=1 keeps the factory profile out of it, so the missing FIRE_TIME shows as 0 and not as the
  // 30 left in memory.
  window.chosen = window.folder.Write("partial.ini", "[Config7]\nK0=1\nDPI_SPEED=6\n");
  window->ImportProfile();
  EXPECT_EQ(window.core().settings().FIRE_TIME, 0);
  EXPECT_EQ(window.core().settings().DPI_SPEED, 6);

  // A file that gives no button the primary click (here: no "Config7") gives the factory
  // profile, which an apply may send safely.
  window.chosen = window.folder.Write("other.ini", "[Config1]\nK0=1\nFIRE_TIME=7\n");
  window->ImportProfile();
  EXPECT_EQ(window.core().settings().K[0], 1);
  // 50 is the factory value; 7 would mean that Config1 had been read instead.
  EXPECT_EQ(window.core().settings().FIRE_TIME, 50);
}

TEST(MacroExchange, ExportThenImportBringsTheMacrosBackWithoutSavingTheUserFile) {
  ExchangeWindow window;
  ASSERT_TRUE(window.initialised());
  MacroStore& macros = window->macroPage()->store();
  {
    // The lock lasts to the end of the block, so it is released before the export starts.
    auto lock = macros.Edit();
    macros.macroNum = 2;
    SetMacroName(macros.userSlots[1], u"Jump");
  }
  window.chosen = window.folder.File("mine");
  window->ExportMacros();
  ASSERT_TRUE(FileExists(window.folder.File("mine")));

  {
    // Both the count and the slot are cleared, so neither can pass the checks as a leftover.
    auto lock = macros.Edit();
    macros.macroNum = 0;
    macros.userSlots[1] = MacroSlot{};
  }
  window->ImportMacros();
  EXPECT_EQ(macros.macroNum, 2);
  EXPECT_EQ(MacroName(macros.userSlots[1]), u"Jump");
  EXPECT_EQ(macros.currentMacro, 1);
  // The user's macro file still has the zero count written at construction, although memory now
  // holds two macros.
  EXPECT_EQ(window.folder.Read("Macro_EN.dat"), "[Macros]\nmacroNum=0\n");
  EXPECT_EQ(window.dialogs, (std::vector<std::pair<ExchangeDialog, std::string>>{
                                {ExchangeDialog::SaveMacros, window.folder.path()},
                                {ExchangeDialog::OpenMacros, window.folder.path()}}));
}

}  // namespace
}  // namespace kestran
