#include <gtest/gtest.h>

#include "support/MouseInput.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include "skin/MainWindowSkin.h"
#include "skin/MenuDialogs.h"
#include "skin/SkinAccessible.h"
#include "skin/TestSkin.h"

namespace kestran {
namespace {

using namespace kestran::testing;
namespace M = MainRegion;

struct NullShell : ShellServices {
  void ShowMessage(const std::string&) override {}
  void ExitDriver() override {}
};

// A window that forwards paint and mouse input, as the main window does.
class ForwardingWindow : public QWidget {
 public:
  MainWindowSkin* skin = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override { skin->Paint(e); }
  void mouseMoveEvent(QMouseEvent* e) override { skin->MouseMove(e); }
  void mousePressEvent(QMouseEvent* e) override { skin->MousePress(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { skin->MouseRelease(e); }
};

using test::Click;
using test::Send;
// The modal dialog open now: one of Qt's, or the warning (modal by its own means).
QWidget* OpenDialog() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<WarningDialog*>(w) && w->isVisible()) return w;
  return nullptr;
}

// Counts uploads, and the dialogs announced while none is open yet.
MainWindowHost CountingHost(int* uploads, int* dialogsAhead) {
  MainWindowHost host;
  host.uploadSettings = [uploads] { ++*uploads; };
  host.beforeDialog = [dialogsAhead] {
    if (!OpenDialog()) ++*dialogsAhead;
  };
  return host;
}

QPoint Centre(const SkinRegion& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}

class MainWindowSkinTest : public ::testing::Test {
 protected:
  MainWindowSkinTest()
      : paths(Paths::For(skin.folder().toStdString(), skin.folder().toStdString(), "")),
        windowSkin(&window, {settings, currentProfile, language, paths, macros, shell},
                   CountingHost(&uploads, &dialogsAhead)) {
    window.skin = &windowSkin;
    WriteImage(skin.folder() + "/menu_mask.jpg", Flat(Qt::black, 120, 200));
    WriteImage(skin.folder() + "/advanced menu_mask.jpg", Flat(Qt::black, 100, 240));
    PlaceTestRegions(windowSkin.layouts());
    ApplyFactoryDefaults(settings);
    windowSkin.BuildWindowShape();
    window.show();
    QCoreApplication::processEvents();  // exposed: repaints happen at once
  }

  const SkinRegion& Main(int k) { return windowSkin.layouts().MainLayout.regions[k]; }

  TestSkin skin;
  Paths paths;
  ProfileSettings settings;
  Shared<int32_t> currentProfile = 1;
  LanguageMode language = LanguageMode::English;
  MacroStore macros;
  NullShell shell;
  int uploads = 0;
  int dialogsAhead = 0;
  ForwardingWindow window;
  MainWindowSkin windowSkin;
};

TEST_F(MainWindowSkinTest, ClicksEditSettingsAndShowInThePaint) {
  EXPECT_EQ(window.size(), QSize(kSkinWidth, kSkinHeight));
  EXPECT_FALSE(window.mask().contains(QPoint(0, 3)));

  Click(&window, Centre(Main(M::DpiCellRegion(2, 9))));
  EXPECT_EQ(settings.DPI_SET[2], 9);
  QImage shot(window.size(), QImage::Format_RGB32);
  window.render(&shot);
  const SkinRegion& cell = Main(M::DpiCellRegion(2, 9));
  EXPECT_EQ(shot.pixel(cell.x + 1, cell.y + 1), QColor::fromRgb(settings.StageColour[2]).rgb());
  const SkinRegion& profile = Main(M::ProfileRegion(1));  // the current profile
  EXPECT_EQ(shot.pixelColor(profile.x + 7, profile.y + 1), kDown);
}

TEST_F(MainWindowSkinTest, MenuClosesOnAMainPagePressAndAfterASubmenuChoice) {
  settings.K[1] = 2;
  Click(&window, Centre(Main(M::SlotRegion(1))));  // no warning, slot 0 holds the primary click
  QPointer<FunctionMenuWindow> menu = windowSkin.functionMenu();
  ASSERT_FALSE(menu.isNull());
  EXPECT_TRUE(menu->isVisible());
  Click(&window, Centre(Main(M::DpiCellRegion(2, 10))));
  EXPECT_FALSE(menu->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menu.isNull());

  Click(&window, Centre(Main(M::SlotRegion(1))));
  menu = windowSkin.functionMenu();
  ASSERT_FALSE(menu.isNull());
  Send(menu, QEvent::MouseMove, {10, menu->rowHeight() * 6 + 2});  // row 7
  ASSERT_NE(menu->submenu(), nullptr);
  Click(menu->submenu(), {10, menu->submenu()->itemHeight() * 2 + 2});  // item 3: code 13
  EXPECT_EQ(settings.K[1], 13);
  EXPECT_FALSE(windowSkin.menuState().SubmenuChosen);  // the main window painted at once
  EXPECT_EQ(windowSkin.functionMenu(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menu.isNull());
}

TEST_F(MainWindowSkinTest, TheColourChooserAndTheWarningAreAnnouncedBeforeTheyOpen) {
  // Answers every modal dialog that opens (cancel), so that each click returns.
  QTimer closer;
  int closed = 0;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = OpenDialog()) {
      modal->close();
      ++closed;
    }
  });
  closer.start(10);
  Click(&window, Centre(Main(M::kFirstStageColour)));  // the colour chooser
  Click(&window, Centre(Main(M::SlotRegion(0))));      // the only primary click: the warning
  closer.stop();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(dialogsAhead, 2) << "a running recording must end before a dialog takes the keys";
}

TEST_F(MainWindowSkinTest, SlotLabelShowsUserMacroNameFromTheStore) {
  macros.macroNum = 1;
  SetMacroName(macros.userSlots[0], u"Combo");
  settings.K[0] = 41;
  EXPECT_EQ(windowSkin.CurrentMacroDisplay().userMacroName(0), "Combo");
  Click(&window, Centre(Main(M::kApply)));
  EXPECT_EQ(uploads, 1);
}

}  // namespace
}  // namespace kestran

namespace kestran {
namespace {

TEST_F(MainWindowSkinTest, FactoryResetRestoresProfileOneAndUploads) {
  settings.FIRE_TIME = 7;
  settings.K[2] = 33;
  Click(&window, Centre(Main(M::kResetProfiles)));
  EXPECT_EQ(settings.FIRE_TIME, 50);
  EXPECT_EQ(settings.K[2], 3);
  EXPECT_EQ(uploads, 1);
}

// What a screen reader reads of the regions: checked states follow the setting both ways, a
// button slot says it opens a menu, and a region that takes no click says it is disabled.
TEST_F(MainWindowSkinTest, AccessibleRegionsTellTheirStates) {
  namespace C = ColourRegion;
  auto& main = windowSkin.layouts().MainLayout.regions;
  main[M::kFirstWheelStatus] = {10, 120, 15, 15};
  main[M::kLastWheelStatus] = {30, 120, 15, 15};
  auto& colour = windowSkin.layouts().ColourLayout.regions;
  for (int r = C::kFirstLedSpeed; r <= C::kLastLedSpeed; ++r)
    colour[r] = {50 + 15 * (r - C::kFirstLedSpeed), 120, 10, 10};
  SkinWindowAccessible tree(&window, [this] { return &windowSkin; });
  const auto region = [&](RegionLayoutId layout, int r) {
    QAccessibleInterface* a = tree.RegionInterface({layout, r});
    EXPECT_EQ(tree.child(tree.indexOfChild(a)), a) << r;  // a child of the window's tree
    return a;
  };

  for (int wheel : {0, 1}) {
    settings.WHEEL_STATUS = wheel;
    for (int r = M::kFirstWheelStatus; r <= M::kLastWheelStatus; ++r) {
      QAccessibleInterface* a = region(RegionLayoutId::Main, r);
      EXPECT_EQ(a->role(), QAccessible::RadioButton);
      EXPECT_TRUE(a->state().checkable);
      EXPECT_EQ(a->state().checked, r - M::kFirstWheelStatus == wheel) << wheel << " " << r;
    }
  }

  QAccessibleInterface* slot = region(RegionLayoutId::Main, M::SlotRegion(1));
  EXPECT_EQ(slot->role(), QAccessible::ButtonMenu);
  EXPECT_TRUE(slot->state().hasPopup);
  EXPECT_FALSE(slot->state().disabled);
  EXPECT_FALSE(region(RegionLayoutId::Main, M::kApply)->state().hasPopup);
  const QAccessible::State tab = region(RegionLayoutId::Main, M::kMainTab)->state();
  EXPECT_TRUE(tab.selected);
  EXPECT_FALSE(tab.checkable);

  // Effects without a speed: only the first speed region takes a click, and only it offers one.
  windowSkin.ui().CurrentPage = Page::Colour;
  for (uint8_t type : {uint8_t{2}, uint8_t{0}}) {
    settings.LED_TYPE = type;
    for (int r = C::kFirstLedSpeed; r <= C::kLastLedSpeed; ++r) {
      auto* a = region(RegionLayoutId::Colour, r);
      const bool disabled = type == 2 && r != C::kFirstLedSpeed;
      EXPECT_EQ(a->state().disabled, disabled) << int(type) << " " << r;
      auto* actions = a->actionInterface();
      ASSERT_TRUE(actions);
      EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                !disabled)
          << int(type) << " " << r;
    }
  }
}

}  // namespace
}  // namespace kestran
