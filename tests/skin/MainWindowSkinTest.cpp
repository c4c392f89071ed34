#include <gtest/gtest.h>

#include "support/MouseInput.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>

#include "macro/MacroFile.h"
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
  QRegion painted;  // what the paints since it was last cleared covered

 protected:
  void paintEvent(QPaintEvent* e) override {
    painted += e->region();
    skin->Paint(e);
  }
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
class CountingHost : public MainWindowHost {
 public:
  void UploadSettings() override { ++uploads; }
  void BeforeDialog() override {
    if (!OpenDialog()) ++dialogsAhead;
  }
  void HideToTray() override { ++hides; }
  void SwitchLanguage(LanguageMode) override {}
  void ImportProfile() override {}
  void ExportProfile() override {}
  void ImportMacros() override {}
  void ExportMacros() override {}
  void AddMacro() override {}
  void DeleteMacro() override {}
  void ToggleRecording() override {}
  void ApplyRepeatCount() override {}
  void SaveMacros() override {}
  void ToggleRepeatMode() override {}
  void EndRecording() override {}
  void ShowMacroControls() override {}
  void HideMacroControls() override {}
  void RefreshMacroList() override {}
  void StartPreviewIfIdle() override {}
  PreviewDisplay Preview() override { return {}; }
  void SettingsSettled() override {}
  void AddMacroState(MacroDisplay&) override {}

  int uploads = 0;
  int dialogsAhead = 0;
  int hides = 0;
};

QPoint Centre(const SkinRegion& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}

class MainWindowSkinTest : public ::testing::Test, public SkinRecords {
 protected:
  MainWindowSkinTest()
      : folders(Paths::For(skin.folder().toStdString(), skin.folder().toStdString(), "")),
        windowSkin(&window, *this, host) {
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

  // SkinRecords, over the records below.
  ProfileSettings& ShownSettings() override { return settings; }
  int CurrentProfile() const override { return currentProfile; }
  void SelectProfile(int profile) override { currentProfile = profile; }
  LanguageMode Language() const override { return language; }
  const Paths& paths() const override { return folders; }
  const MacroStore& macros() const override { return store; }
  void RestoreDefaultMacros(const std::function<void()>& afterLoad) override {
    kestran::RestoreDefaultMacros(folders, language, store, nullShell, afterLoad);
  }
  ShellServices& shell() override { return nullShell; }

  TestSkin skin;
  Paths folders;
  ProfileSettings settings;
  int currentProfile = 1;
  LanguageMode language = LanguageMode::English;
  MacroStore store;
  NullShell nullShell;
  CountingHost host;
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

// A hover change repaints the regions it changes (the hovered regions and their labels), not
// the whole window, and what the window then shows equals a whole paint of the new state.
TEST_F(MainWindowSkinTest, AHoverChangeRepaintsOnlyWhatItChanges) {
  windowSkin.layouts().FunctionNames[2] = "Right Click";  // slot labels turn red when hovered
  windowSkin.layouts().MainLayout.labels[M::ProfileRegion(3)] = "3";
  windowSkin.layouts().MainLayout.regions[M::SlotHighlightRegion(M::SlotRegion(1))] = {200, 100, 30,
                                                                                       30};
  settings.K[1] = 2;
  window.update();
  QCoreApplication::processEvents();
  // render() draws the part of a region inside the mask with that part's top left at the
  // offset given.
  const auto render = [this](QImage& target, const QRegion& region) {
    const QRegion part = region & window.mask();
    window.render(&target, part.boundingRect().topLeft(), part);
  };
  QImage shown(window.size(), QImage::Format_RGB32);
  shown.fill(Qt::magenta);  // outside the mask
  render(shown, window.rect());
  struct Move {
    const char* what;
    QPoint to;
    std::vector<int> repainted;  // regions that must be painted again
  };
  const Move moves[] = {
      {"onto slot 1",
       Centre(Main(M::SlotRegion(1))),
       {M::SlotRegion(1), M::SlotHighlightRegion(M::SlotRegion(1))}},
      {"to a DPI cell",
       Centre(Main(M::DpiCellRegion(2, 4))),
       {M::SlotRegion(1), M::SlotHighlightRegion(M::SlotRegion(1)), M::DpiCellRegion(2, 4)}},
      {"to profile 3",
       Centre(Main(M::ProfileRegion(3))),
       {M::DpiCellRegion(2, 4), M::ProfileRegion(3)}},
      {"off every region", QPoint(5, 150), {M::ProfileRegion(3)}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    window.painted = QRegion();
    Send(&window, QEvent::MouseMove, m.to);
    QCoreApplication::processEvents();
    for (int k : m.repainted) {
      const SkinRegion& r = Main(k);
      EXPECT_TRUE((QRegion(r.x, r.y, r.width, r.height) - window.painted).isEmpty()) << k;
    }
    int area = 0;
    for (const QRect& r : window.painted) area += r.width() * r.height();
    EXPECT_LT(area, kSkinWidth * kSkinHeight / 8);
    // The same partial paint onto what the window showed gives the whole paint's pixels.
    render(shown, QRegion(window.painted));
    QImage whole(window.size(), QImage::Format_RGB32);
    whole.fill(Qt::magenta);
    render(whole, window.rect());
    ASSERT_EQ(shown.size(), whole.size());
    QRegion differs;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        if (shown.pixel(x, y) != whole.pixel(x, y)) differs += QRect(x, y, 1, 1);
    EXPECT_TRUE(differs.isEmpty())
        << "pixels differ within " << differs.boundingRect().x() << ","
        << differs.boundingRect().y() << " " << differs.boundingRect().width() << "x"
        << differs.boundingRect().height();
  }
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
  EXPECT_EQ(host.dialogsAhead, 2) << "a running recording must end before a dialog takes the keys";
}

TEST_F(MainWindowSkinTest, SlotLabelShowsUserMacroNameFromTheStore) {
  store.macroNum = 1;
  SetMacroName(store.userSlots[0], u"Combo");
  settings.K[0] = 41;
  EXPECT_EQ(windowSkin.CurrentMacroDisplay().userMacroName(0), "Combo");
  Click(&window, Centre(Main(M::kApply)));
  EXPECT_EQ(host.uploads, 1);
}

}  // namespace
}  // namespace kestran

namespace kestran {
namespace {

// A window shown again under a pointer that stayed put gets no move before the next click: the
// click still acts on the region under it (seen: the close button's second click lost).
TEST_F(MainWindowSkinTest, AClickWithNoMoveBeforeItActsOnTheRegionUnderIt) {
  const QPoint close = Centre(Main(M::kClose));
  Click(&window, close);
  ASSERT_EQ(host.hides, 1);
  Send(&window, QEvent::MouseButtonPress, close);
  Send(&window, QEvent::MouseButtonRelease, close);
  EXPECT_EQ(host.hides, 2);
}

TEST_F(MainWindowSkinTest, FactoryResetRestoresProfileOneAndUploads) {
  settings.FIRE_TIME = 7;
  settings.K[2] = 33;
  Click(&window, Centre(Main(M::kResetProfiles)));
  EXPECT_EQ(settings.FIRE_TIME, 50);
  EXPECT_EQ(settings.K[2], 3);
  EXPECT_EQ(host.uploads, 1);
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
