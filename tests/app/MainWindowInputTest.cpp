#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "device/VirtualK510.h"
#include "settings/RegionNumbers.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

namespace A = AdvancedRegion;

// A macro page of one row of buttons (Add, Record, Set, Repeat, then the repeat box) under the
// name box and the two lists; the other pages have no regions.
void WriteMacroPageSkin(const test::TempDir& folder) {
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  folder.Write("skins/INI_EN/skin_advance_en.ini",
               "[BUTTONPOS]\n2=add,10,200,40,20,Add,\n4=record,60,200,40,20,Record,\n"
               "5=set,110,200,40,20,Set,\n6=repeat,160,200,40,20,Repeat,\n"
               "[EDIT]\n2=spare,0,0,10,10,,\n3=repeat,210,200,40,20,,\n4=name,10,10,100,20,,\n"
               "[MACRODISPLAY]\n1=macros,10,40,100,100,,\n2=events,120,40,100,100,,\n");
  for (const char* name : {"skins/INI_EN/skin_main_en.ini", "skins/INI_EN/skin_color_en.ini",
                           "skins/INI_EN/LBWarning_en.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
  folder.Write("Macro_EN.dat", "[Macros]\nmacroNum=0\n");
  folder.Write("constMacro.dat", "[Macros]\nmacroNum=0\n");
}

// The window on the macro page, on a virtual mouse unplugged at the end.
struct MacroPageWindow : ::testing::Test {
  MacroPageWindow()
      : core(
            Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat")),
        window(core) {
    WriteMacroPageSkin(folder);  // read at Start
    auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
    device = virtualMouse.get();
    core.SetDeviceServices(std::move(virtualMouse),
                           std::make_unique<test::RecordingMouseSettings>());
  }
  ~MacroPageWindow() override {
    window.skin().dispatch().LeaveAdvancedPage(Page::Main);
    device->Inject("unplug");
    for (int i = 0; i < 100 && !core.HasEnded(); ++i) QCoreApplication::processEvents();
  }
  void SetUp() override {
    ASSERT_TRUE(core.Start());
    window.show();
    window.skin().dispatch().EnterAdvancedPage();
  }
  void MoveTo(int x, int y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), window.mapToGlobal(QPointF(x, y)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
  }

  test::TempDir folder;
  test::TempDir mouse;
  VirtualK510* device = nullptr;
  DriverCore core;
  MainWindow window;
};

// A button stays drawn hovered only while the pointer is over it: going into a list (whose
// moves the window never sees) or out of the window ends the hover.
TEST_F(MacroPageWindow, HoverEndsWhenThePointerEntersAControlOrLeavesTheWindow) {
  MacroPageControls& controls = *window.macroControls();
  for (QWidget* into :
       {static_cast<QWidget*>(&controls.MacroList), static_cast<QWidget*>(&controls.EventList),
        static_cast<QWidget*>(&window)}) {
    SCOPED_TRACE(into->objectName().toStdString());
    MoveTo(115, 210);  // Set
    ASSERT_EQ(window.skin().ui().AdvancedHover, A::kRepeatCount);
    if (into == &window) {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(&window, &leave);
    } else {
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), into->mapToGlobal(QPointF(5, 5)));
      QCoreApplication::sendEvent(into, &enter);
    }
    EXPECT_EQ(window.skin().ui().AdvancedHover, kNoRegion);
  }
}

// Tab and Shift+Tab go round every enabled region and control in reading order; the repeat box
// of a macro that does not repeat is passed over, with the ring on the next stop.
TEST_F(MacroPageWindow, TabGoesRoundEveryEnabledStopBothWays) {
  MacroPageControls& controls = *window.macroControls();
  controls.RepeatEdit.setEnabled(false);
  QApplication::setActiveWindow(&window);
  window.setFocus();
  // Where the keyboard is: a control's name, a region's number, or "none" (no ring).
  const auto stop = [&]() -> std::string {
    QWidget* focus = QApplication::focusWidget();
    if (focus != &window) return focus ? focus->objectName().toStdString() : "nothing";
    const auto& ring = window.skin().FocusedRegion();
    return ring ? std::to_string(ring->region) : "none";
  };
  const auto press = [&](bool forward) {
    QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QCoreApplication::sendEvent(to, &key);
    return stop();
  };
  const std::vector<std::string> round = {"10000", "10001", "10002", "2", "4", "5", "6"};
  std::vector<std::string> forward, backward;
  for (size_t i = 0; i < 2 * round.size(); ++i) forward.push_back(press(true));
  for (size_t i = 0; i < 2 * round.size(); ++i) backward.push_back(press(false));
  std::vector<std::string> twice = round;
  twice.insert(twice.end(), round.begin(), round.end());
  EXPECT_EQ(forward, twice);
  // Back from the last stop of the second round ("6").
  std::vector<std::string> reversed(twice.rbegin() + 1, twice.rend());
  reversed.push_back("6");
  EXPECT_EQ(backward, reversed);
}

}  // namespace
}  // namespace kestran
