#include "app/MacroPage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "device/VirtualK510.h"
#include "macro/MacroFile.h"
#include "support/FakeShell.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

// A user macro list of two macros; the second has one event and repeats 3 times.
struct MacroPageTest : ::testing::Test {
  MacroPageTest() {
    SetMacroName(store.userSlots[0], u"first");
    SetMacroName(store.userSlots[1], u"second");
    store.userSlots[1].eventCount = 1;
    store.userSlots[1].events[0] = {4, kActionPress};
    store.userSlots[1].repeatMode = 1;
    store.userSlots[1].SetRepeatCount(3);
    store.macroNum = 2;
  }
  QWidget window;
  MacroPageControls controls{&window, nullptr};
  MacroStore store;
  test::FakeShell shell;
  int repaints = 0;
  MacroPage page{controls, store, shell, [this] { ++repaints; }};
};

TEST_F(MacroPageTest, OnlyTheUsersChoiceOfAMacroRunsSelectMacro) {
  page.editor().RefreshMacroList();
  ASSERT_EQ(controls.MacroList.count(), 2);
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("first"));

  controls.MacroList.setCurrentRow(1);  // as a click does
  EXPECT_EQ(store.currentMacro, 1);
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("second"));
  ASSERT_EQ(controls.EventList.count(), 1);
  EXPECT_EQ(controls.EventList.item(0)->text(), QStringLiteral("A[↓]"));
  EXPECT_EQ(controls.RepeatEdit.text(), QStringLiteral("3"));
  EXPECT_TRUE(controls.RepeatEdit.isEnabled());
  EXPECT_GT(repaints, 0);

  // Adding an existing name selects its row without refilling the name or the events.
  controls.NameEdit.setText(QStringLiteral("first"));
  page.editor().AddMacro();
  EXPECT_EQ(page.SelectedMacroRow(), 0);
  EXPECT_EQ(store.currentMacro, 0);
  EXPECT_EQ(controls.EventList.count(), 1);

  page.SelectEventRow(5);
  EXPECT_TRUE(controls.EventList.selectedItems().isEmpty());
}

TEST(MacroPageInWindow, StartsAtTheLastEventRowAndFillsTheListOnTheAdvancedPage) {
  test::TempDir folder;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  for (const char* name : {"skins/INI_EN/skin_main_en.ini", "skins/INI_EN/skin_color_en.ini",
                           "skins/INI_EN/skin_advance_en.ini", "skins/INI_EN/LBWarning_en.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
  MacroSlot a{}, b{};
  SetMacroName(a, u"a");
  SetMacroName(b, u"b");
  b.eventCount = 3;  // currentMacro is the last macro loaded
  folder.Write("Macro_EN.dat", "[Macros]\nmacroNum=2\n0=" + FormatMacroRecord(a) +
                                   "\n1=" + FormatMacroRecord(b) + "\n");
  folder.Write("constMacro.dat", "[Macros]\nmacroNum=0\n");
  test::TempDir mouse;
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  VirtualK510* device = virtualMouse.get();
  CZOL_ZUroroDlg window(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  window.SetDeviceServices(std::move(virtualMouse),
                           std::make_unique<test::RecordingMouseSettings>());
  ASSERT_TRUE(window.Initialise());
  ASSERT_NE(window.macroPage(), nullptr);
  EXPECT_EQ(window.macroPage()->editor().SelectedRow, 4);

  window.skin().dispatch().EnterAdvancedPage();
  MacroPageControls& controls = *window.macroControls();
  EXPECT_EQ(controls.MacroList.count(), 2);
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("b"));
  EXPECT_EQ(controls.EventList.count(), 5);
  EXPECT_EQ(controls.EventList.currentRow(), 4);

  window.skin().dispatch().LeaveAdvancedPage(Page::Main);
  device->Inject("unplug");  // the listener's read returns before the window goes
  for (int i = 0; i < 100 && !window.HasEnded(); ++i) QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kestran
