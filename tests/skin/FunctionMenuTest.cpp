#include <gtest/gtest.h>

#include "support/MouseInput.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdio>
#include <functional>

#include "skin/MenuDialogs.h"
#include "skin/TestSkin.h"

namespace kestran {
namespace {

using namespace kestran::testing;

constexpr int kRowHeight = 20;  // menu mask 120 x 200: ten rows
constexpr int kMenuWidth = 120;
constexpr int kItemHeight = 18;  // submenu mask 100 x 216: twelve items

using test::Click;
using test::Send;
QPoint Row(int row) {
  return {kMenuWidth / 2, kRowHeight * (row - 1) + 5};
}

TEST(FunctionMenuRows, RowsItemsOffsetsAndCodes) {
  EXPECT_EQ(MenuRowAt(0, 0, kMenuWidth, kRowHeight), 1);
  EXPECT_EQ(MenuRowAt(kMenuWidth - 1, 59, kMenuWidth, kRowHeight), 3);
  EXPECT_EQ(MenuRowAt(kMenuWidth, 5, kMenuWidth, kRowHeight), kNoRegion);
  EXPECT_EQ(MenuRowAt(5, 10 * kRowHeight, kMenuWidth, kRowHeight), 11);  // the bottom line
  EXPECT_EQ(MenuRowAt(5, 12 * kRowHeight, kMenuWidth, kRowHeight), kNoRegion);
  EXPECT_EQ(MenuRowAt(5, 5, kMenuWidth, 0), kNoRegion);  // no mask: no rows

  EXPECT_EQ(SubmenuOffset(9, kRowHeight, 3), 6 * kRowHeight);
  EXPECT_EQ(SubmenuOffset(8, kRowHeight, 3), -2 * kRowHeight);
  const struct {
    int row, count, firstCode, lastCode;
  } rows[] = {{7, 6, 11, 16}, {8, 10, 21, 30}, {9, 3, 41, 43}, {10, 8, 31, 38}};
  for (auto r : rows) {
    EXPECT_EQ(SubmenuItemCount(r.row, 3), r.count) << r.row;
    EXPECT_EQ(SubmenuCode(r.row, 1), r.firstCode) << r.row;
    EXPECT_EQ(SubmenuCode(r.row, r.count), r.lastCode) << r.row;
    // The last item lines up with the row that opened it.
    EXPECT_EQ(SubmenuOffset(r.row, kRowHeight, 3) + (r.count - 1) * kRowHeight,
              (r.row - 1) * kRowHeight)
        << r.row;
  }
  EXPECT_EQ(SubmenuCode(8, 4), 24);
  EXPECT_EQ(SubmenuItemCount(9, 0), 0);
  EXPECT_EQ(SubmenuCode(6, 1), 0);
}

TEST(FunctionMenuRows, WarningHoverPrefersConfirmAndExcludesEdges) {
  SkinLayout warning(kWarningCapacity);
  warning.regions[0] = {10, 10, 20, 10};
  warning.regions[1] = {25, 10, 20, 10};
  EXPECT_EQ(WarningHoverAt(warning, 29, 15), 1);  // overlap counts as region 0
  EXPECT_EQ(WarningHoverAt(warning, 30, 15), 2);  // right edge of region 0 is outside it
  EXPECT_EQ(WarningHoverAt(warning, 45, 15), kNoRegion);
}

TEST(FunctionMenuKeys, MoveEnterLeaveChooseAndClose) {
  using K = MenuKey;
  using O = MenuKeyStep::Outcome;
  constexpr int N = kNoRegion;
  const struct {
    MenuKeyState from;
    K key;
    int macroNum;
    O outcome;
    MenuKeyState to;
    int code;
  } cases[] = {
      // Up and Down wrap; from no row they start at an end.
      {{N, N}, K::Down, 3, O::Moved, {1, N}, 0},
      {{N, N}, K::Up, 3, O::Moved, {10, N}, 0},
      {{10, N}, K::Down, 3, O::Moved, {1, N}, 0},
      {{1, N}, K::Up, 3, O::Moved, {10, N}, 0},
      {{4, N}, K::Down, 3, O::Moved, {5, N}, 0},
      // Rows 1..6 choose their code; nothing to choose without a row.
      {{3, N}, K::Choose, 3, O::Choose, {3, N}, 3},
      {{N, N}, K::Choose, 3, O::None, {N, N}, 0},
      {{6, N}, K::Right, 3, O::None, {6, N}, 0},
      {{6, N}, K::Left, 3, O::None, {6, N}, 0},
      // Right or Choose on rows 7..10 goes into the submenu, not into an empty one.
      {{8, N}, K::Right, 3, O::Moved, {8, 1}, 0},
      {{9, N}, K::Choose, 3, O::Moved, {9, 1}, 0},
      {{9, N}, K::Right, 0, O::None, {9, N}, 0},
      // In the submenu: wrap within its items, choose its code, Left and Escape go back.
      {{7, 6}, K::Down, 3, O::Moved, {7, 1}, 0},
      {{7, 1}, K::Up, 3, O::Moved, {7, 6}, 0},
      {{9, 3}, K::Down, 3, O::Moved, {9, 1}, 0},
      {{8, 4}, K::Choose, 3, O::Choose, {8, 4}, 24},
      {{9, 2}, K::Choose, 3, O::Choose, {9, 2}, 42},
      {{10, 2}, K::Left, 3, O::Moved, {10, N}, 0},
      {{10, 2}, K::Close, 3, O::Moved, {10, N}, 0},
      {{10, 2}, K::Right, 3, O::None, {10, 2}, 0},
      // Escape in the menu closes it.
      {{N, N}, K::Close, 3, O::Close, {N, N}, 0},
      {{2, N}, K::Close, 3, O::Close, {2, N}, 0},
      // An item without a submenu row is no submenu.
      {{3, 2}, K::Down, 3, O::Moved, {4, N}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.from.row << "/" << c.from.item << " key " << static_cast<int>(c.key));
    const MenuKeyStep step = MenuKeyPress(c.from, c.key, c.macroNum);
    EXPECT_EQ(step.outcome, c.outcome);
    EXPECT_EQ(step.state, c.to);
    EXPECT_EQ(step.code, c.code);
  }
}

class FunctionMenuTest : public ::testing::Test {
 protected:
  FunctionMenuTest() : images(skin.folder()) {
    WriteImage(skin.folder() + "/menu_mask.jpg", Flat(Qt::black, kMenuWidth, 10 * kRowHeight));
    WriteImage(skin.folder() + "/menu_normal.jpg", Flat(kNormal, kMenuWidth, 10 * kRowHeight + 1));
    WriteImage(skin.folder() + "/menu_over.jpg", Flat(kOver, kMenuWidth, 10 * kRowHeight + 1));
    WriteImage(skin.folder() + "/menu_down.jpg", Flat(kDown, kMenuWidth, 10 * kRowHeight + 1));
    WriteImage(skin.folder() + "/advanced menu_mask.jpg", Flat(Qt::black, 100, 12 * kItemHeight));
    for (int c = 1; c <= 54; ++c) layouts.FunctionNames[c] = "F" + std::to_string(c);
    ApplyFactoryDefaults(settings);
    owner.setGeometry(0, 0, 400, 400);
  }

  FunctionMenuWindow* OpenMenu(int slot) {
    editedSlot = slot;
    auto* menu = new FunctionMenuWindow(context, &owner);
    menu->Open(anchor);
    return menu;
  }

  TestSkin skin;
  ImageCache images;
  SkinLayouts layouts;
  MenuState state;
  ProfileSettings settings;
  int editedSlot = 0;
  int macroCount = 3;
  int mainPaints = 0;
  QWidget owner;
  QPoint anchor{200, 100};
  MenuContext context{images,
                      layouts,
                      state,
                      [] { return LanguageMode::English; },
                      [this] {
                        MacroDisplay m;
                        m.macroNum = macroCount;
                        m.userMacroName = [](int i) { return "M" + std::to_string(i); };
                        return m;
                      },
                      [this](int code) { AssignFunction(settings, editedSlot, code); },
                      [this] { ++mainPaints; }};
};

TEST_F(FunctionMenuTest, PrimaryClickCases) {
  struct Case {
    int onlyPrimarySlot;  // -1: no slot holds code 1
    int slot, row;
    std::array<int, 6> expected;
  };
  const Case cases[] = {
      {2, 2, 3, {0, 0, 3, 1, 0, 0}},
      {5, 5, 4, {0, 0, 0, 0, 0, 1}},
      {-1, 0, 1, {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    for (int i = 0; i < 6; ++i) settings.K[i] = i == c.onlyPrimarySlot ? 1 : 0;
    EXPECT_TRUE(NeedsPrimaryClickWarning(settings, c.slot));
    QPointer<FunctionMenuWindow> menu = OpenMenu(c.slot);
    Click(menu, Row(c.row));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(settings.K[i], c.expected[i]) << i;
    EXPECT_FALSE(menu->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
  }
}

TEST_F(FunctionMenuTest, MenuGeometryAndTheBottomLine) {
  FunctionMenuWindow* menu = OpenMenu(1);
  // No larger than its region: where a mask only limits input (Wayland) nothing else shows.
  EXPECT_EQ(menu->geometry(), QRect(anchor, QSize(kMenuWidth, 10 * kRowHeight + 1)));
  EXPECT_EQ(menu->mask().boundingRect(), QRect(0, 0, kMenuWidth, 10 * kRowHeight + 1));
  const int before = settings.K[1];
  Click(menu, {5, 10 * kRowHeight});
  EXPECT_EQ(state.MenuHoverRow, 11);
  EXPECT_EQ(settings.K[1], before);
  EXPECT_TRUE(menu->isVisible());
  delete menu;
}

TEST_F(FunctionMenuTest, HoveredRowShowsFromOverOrDownImage) {
  FunctionMenuWindow* menu = OpenMenu(1);
  auto pixel = [&](int row) {
    const QImage shot = menu->grab().toImage();
    return shot.pixelColor(2, kRowHeight * (row - 1) + 1);
  };
  Send(menu, QEvent::MouseMove, Row(3));
  EXPECT_EQ(pixel(3), kOver);
  EXPECT_EQ(pixel(2), kNormal);
  Send(menu, QEvent::MouseButtonPress, Row(3));
  EXPECT_EQ(pixel(3), kDown);
  delete menu;
}

TEST_F(FunctionMenuTest, MacroSubmenuListsUserMacros) {
  FunctionMenuWindow* menu = OpenMenu(1);
  Send(menu, QEvent::MouseMove, Row(9));
  ASSERT_NE(menu->submenu(), nullptr);
  FunctionSubmenuWindow* sub = menu->submenu();
  EXPECT_EQ(sub->itemCount(), 3);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(sub->geometry(),
            QRect(anchor + QPoint(kMenuWidth, 6 * kRowHeight), QSize(100, 3 * kItemHeight + 1)));
  EXPECT_EQ(sub->mask().boundingRect(), QRect(0, 0, 100, 3 * kItemHeight + 1));

  Send(menu, QEvent::MouseMove, Row(5));  // leaving rows 7..10 closes the submenu
  EXPECT_EQ(menu->submenu(), nullptr);

  macroCount = 0;
  Send(menu, QEvent::MouseMove, Row(9));
  ASSERT_NE(menu->submenu(), nullptr);
  EXPECT_EQ(menu->submenu()->itemCount(), 0);
  EXPECT_FALSE(menu->submenu()->isVisible());
  delete menu;
}

TEST_F(FunctionMenuTest, SubmenuChoiceAssignsAndClosesTheMenu) {
  FunctionMenuWindow* menu = OpenMenu(3);
  Send(menu, QEvent::MouseMove, Row(8));
  FunctionSubmenuWindow* sub = menu->submenu();
  ASSERT_NE(sub, nullptr);
  Click(sub, {50, kItemHeight * 3 + 2});  // item 4
  EXPECT_EQ(settings.K[3], 24);
  EXPECT_TRUE(state.SubmenuChosen);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(mainPaints, 1);

  Send(menu, QEvent::MouseMove, Row(7));  // a new submenu clears the pending choice
  ASSERT_NE(menu->submenu(), nullptr);
  EXPECT_FALSE(state.SubmenuChosen);
  Click(menu->submenu(), {50, kItemHeight * 6 + 2});  // below the last item
  EXPECT_EQ(settings.K[3], 24);
  delete menu;
}

// A key pressed and released on a window, as the platform hands it over: to the platform
// window, which passes it on to the focus widget.
void Key(QWidget& w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w.windowHandle(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w.windowHandle(), &release);
}

// Counts the key presses a widget gets.
struct KeyCounter : QWidget {
  using QWidget::QWidget;
  int keys = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++keys;
    return QWidget::event(e);
  }
};

// The menu takes no focus, so the keys come to its owner: while it is open they all go to it.
TEST_F(FunctionMenuTest, KeysDriveTheMenuAndNeverReachTheWindowBehind) {
  auto* first = new KeyCounter(&owner);
  auto* second = new KeyCounter(&owner);
  first->setFocusPolicy(Qt::StrongFocus);
  second->setFocusPolicy(Qt::StrongFocus);
  owner.show();
  first->setFocus();
  QPointer<FunctionMenuWindow> menu = OpenMenu(2);
  settings.K[2] = 0;
  for (int i = 0; i < 4; ++i) Key(owner, Qt::Key_Down);
  Key(owner, Qt::Key_Up);
  EXPECT_EQ(state.MenuHoverRow, 3);
  Key(owner, Qt::Key_Tab);
  Key(owner, Qt::Key_Backtab);
  EXPECT_EQ(owner.focusWidget(), first);
  Key(owner, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(settings.K[2], 3);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(first->keys + second->keys, 0);
  // Once the menu is gone the window has its keys again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menu.isNull());
  Key(owner, Qt::Key_Down);
  EXPECT_EQ(first->keys, 1);
  owner.hide();
}

TEST_F(FunctionMenuTest, KeysOpenChooseAndLeaveSubmenusAndEscapeCloses) {
  owner.show();
  QPointer<FunctionMenuWindow> menu = OpenMenu(1);
  for (int i = 0; i < 3; ++i) Key(owner, Qt::Key_Up);  // 10, 9, 8
  EXPECT_EQ(state.MenuHoverRow, 8);
  EXPECT_EQ(menu->submenu(), nullptr);  // a submenu opens on Right, not on a move
  Key(owner, Qt::Key_Right);
  ASSERT_NE(menu->submenu(), nullptr);
  EXPECT_TRUE(menu->submenu()->isVisible());
  EXPECT_EQ(menu->submenu()->row(), 8);
  EXPECT_EQ(menu->submenu()->hover(), 1);
  Key(owner, Qt::Key_Down);
  EXPECT_EQ(menu->submenu()->hover(), 2);
  Key(owner, Qt::Key_Escape);  // back to the row, the menu stays
  EXPECT_EQ(menu->submenu(), nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(state.MenuHoverRow, 8);
  Key(owner, Qt::Key_Up);
  Key(owner, Qt::Key_Return);  // row 7 goes into its submenu
  ASSERT_NE(menu->submenu(), nullptr);
  for (int i = 0; i < 3; ++i) Key(owner, Qt::Key_Down);
  Key(owner, Qt::Key_Return);
  EXPECT_EQ(settings.K[1], 14);
  EXPECT_TRUE(state.SubmenuChosen);
  EXPECT_FALSE(menu->isVisible());
  delete menu;

  const int before = settings.K[1];
  menu = OpenMenu(1);
  Key(owner, Qt::Key_Down);
  Key(owner, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(settings.K[1], before);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menu.isNull());
  owner.hide();
}

// Shows a window and lets the platform place it (on Wayland: the compositor's configure).
void ShowPlaced(QWidget* w) {
  w->show();
  for (int i = 0; i < 400 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
}

// Menu, submenu and warning are popups of their owner at their places relative to it, on every
// platform: tests/e2e runs this under a Wayland compositor too, where a top-level window could
// not choose its position at all.
TEST_F(FunctionMenuTest, PopupsSitAtTheirPlacesRelativeToTheirOwner) {
  const QImage mask = Flat(Qt::black, 150, 80);
  mask.save(skin.folder() + "/warning_mask.bmp", "BMP");
  WriteImage(skin.folder() + "/warning_normal.jpg", Flat(kNormal, 150, 80));
  owner.setWindowFlag(Qt::FramelessWindowHint);  // as the main window: no decoration to offset
  ShowPlaced(&owner);
  ASSERT_TRUE(owner.windowHandle()->isExposed());
  const QPoint slot(60, 90);  // where the slot's menu opens, in the owner's coordinates
  const QPoint at = owner.mapToGlobal(slot);

  {
    WarningDialog warning(context, at, &owner);
    ShowPlaced(&warning);
    ASSERT_NE(warning.windowHandle(), nullptr);
    EXPECT_EQ(warning.windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_EQ(warning.geometry().topLeft() - owner.geometry().topLeft(), slot);
    warning.done(1);
  }

  QPointer<FunctionMenuWindow> menu = new FunctionMenuWindow(context, &owner);
  menu->Open(at);
  ShowPlaced(menu);
  ASSERT_TRUE(menu->windowHandle()->isExposed());
  EXPECT_EQ(menu->windowHandle()->transientParent(), owner.windowHandle());
  EXPECT_EQ(menu->geometry().topLeft() - owner.geometry().topLeft(), slot);

  Send(menu, QEvent::MouseMove, Row(8));  // 10 items, two rows higher than the menu's top
  ASSERT_NE(menu->submenu(), nullptr);
  FunctionSubmenuWindow* sub = menu->submenu();
  ShowPlaced(sub);
  ASSERT_TRUE(sub->windowHandle()->isExposed());
  EXPECT_EQ(sub->windowHandle()->transientParent(), menu->windowHandle());
  EXPECT_EQ(sub->geometry().topLeft() - menu->geometry().topLeft(),
            QPoint(kMenuWidth, -2 * kRowHeight));
  std::printf(
      "placed: menu at %+d%+d of its owner, submenu at %+d%+d of the menu\n",
      menu->geometry().x() - owner.geometry().x(), menu->geometry().y() - owner.geometry().y(),
      sub->geometry().x() - menu->geometry().x(), sub->geometry().y() - menu->geometry().y());
  delete menu;
  owner.hide();
}

TEST_F(FunctionMenuTest, WarningConfirmCancelAndMessage) {
  const QImage mask = [] {
    QImage m = Flat(Qt::black, 200, 100);
    m.setPixelColor(199, 99, QColor(255, 255, 255));
    return m;
  }();
  mask.save(skin.folder() + "/warning_mask.bmp", "BMP");
  WriteImage(skin.folder() + "/warning_normal.jpg", Flat(kNormal, 200, 100));
  WriteImage(skin.folder() + "/warning_over.jpg", Flat(kOver, 200, 100));
  layouts.WarningLayout.regions = {{10, 60, 60, 30}, {120, 60, 60, 30}, {0, 0, 200, 50}};
  layouts.WarningLayout.labels = {"OK", "Cancel", "Only one primary click!"};

  struct Case {
    std::vector<QPoint> releases;
    int result;
  };
  const Case cases[] = {{{{20, 70}}, 1}, {{{130, 70}}, 2}, {{{100, 20}, {130, 70}}, 2}};
  for (const Case& c : cases) {
    WarningDialog dialog(context, anchor, &owner);
    EXPECT_EQ(dialog.geometry(), QRect(anchor, QSize(200, 100)));
    EXPECT_FALSE(dialog.mask().contains(QPoint(199, 99)));
    bool sawOpenAfterMessage = false;
    QTimer::singleShot(0, &dialog, [&] {
      for (const QPoint& p : c.releases) {
        Click(&dialog, p);
        if (p.y() < 50) sawOpenAfterMessage = dialog.isVisible();
      }
    });
    EXPECT_EQ(dialog.exec(), c.result);
    if (c.releases.size() > 1) {
      EXPECT_TRUE(sawOpenAfterMessage);
    }
  }

  WarningDialog dialog(context, anchor, &owner);
  state.WarningHover = kNoRegion;
  QImage shot(200, 100, QImage::Format_RGB32);
  dialog.render(&shot);
  auto hasRed = [&](QRect r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) return true;
      }
    return false;
  };
  EXPECT_TRUE(hasRed({0, 0, 200, 50}));
  EXPECT_TRUE(hasRed({10, 60, 60, 30}));
  EXPECT_TRUE(hasRed({120, 60, 60, 30}));
}

// Where the mask only limits input (Wayland) the dialog is translucent: the image's white
// corners outside the shape are never drawn, the inside is.
TEST_F(FunctionMenuTest, TranslucentWarningPaintsOnlyInsideItsShape) {
  QImage mask = Flat(Qt::black, 200, 100);
  for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99)})
    mask.setPixelColor(corner, QColor(255, 255, 255));
  mask.save(skin.folder() + "/warning_mask.bmp", "BMP");
  WriteImage(skin.folder() + "/warning_normal.jpg", Flat(QColor(255, 255, 255), 200, 100));
  WarningDialog dialog(context, anchor, &owner);
  dialog.setAttribute(Qt::WA_TranslucentBackground);  // what a Wayland session sets
  // The whole surface, as a compositor shows it where the mask limits only input.
  QImage shot(200, 100, QImage::Format_ARGB32_Premultiplied);
  shot.fill(QColor(0, 0, 255));
  dialog.render(&shot, QPoint(), QRegion(), QWidget::IgnoreMask);
  for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99)})
    EXPECT_EQ(qAlpha(shot.pixel(corner)), 0) << corner.x() << "," << corner.y();
  const QRgb inside = shot.pixel(100, 55);
  EXPECT_EQ(qAlpha(inside), 255);
  EXPECT_GT(qRed(inside), 240);
}

// The shipped look of the warning in small: OK and Cancel under the message.
void WriteWarningSkin(TestSkin& skin, SkinLayouts& layouts) {
  Flat(Qt::black, 200, 100).save(skin.folder() + "/warning_mask.bmp", "BMP");
  WriteImage(skin.folder() + "/warning_normal.jpg", Flat(kNormal, 200, 100));
  WriteImage(skin.folder() + "/warning_over.jpg", Flat(kOver, 200, 100));
  layouts.WarningLayout.regions = {{10, 60, 60, 30}, {120, 60, 60, 30}, {0, 0, 200, 50}};
  layouts.WarningLayout.labels = {"OK", "Cancel", "Only one primary click!"};
}

// Counts what reaches a control of the window behind the warning.
struct InputCounter : QWidget {
  using QWidget::QWidget;
  int keys = 0;
  int presses = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++keys;
    if (e->type() == QEvent::MouseButtonPress) ++presses;
    return QWidget::event(e);
  }
};

// The warning never has the keyboard focus, so its keys reach the platform as keys of the
// window behind it: they are sent there through the platform's road (QTest's), where Qt's
// modality would drop them. The window behind gets neither keys nor clicks meanwhile.
TEST_F(FunctionMenuTest, WarningAnswersTheKeyboardAndKeepsTheWindowBehindOut) {
  WriteWarningSkin(skin, layouts);
  auto* control = new InputCounter(&owner);
  control->setGeometry(0, 0, 100, 100);
  control->setFocusPolicy(Qt::StrongFocus);
  owner.show();
  control->setFocus();
  QWindow* behind = owner.windowHandle();
  ASSERT_NE(behind, nullptr);

  const struct {
    std::vector<Qt::Key> keys;
    int result;
  } cases[] = {
      {{Qt::Key_Return}, 1},
      {{Qt::Key_Enter}, 1},
      {{Qt::Key_Space}, 1},
      {{Qt::Key_Escape}, 2},
      {{Qt::Key_Tab, Qt::Key_Return}, 2},
      {{Qt::Key_Backtab, Qt::Key_Space}, 2},
      {{Qt::Key_Right, Qt::Key_Return}, 2},
      {{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, 1},
      {{Qt::Key_Tab, Qt::Key_Left, Qt::Key_Return}, 1},
      {{Qt::Key_Tab, Qt::Key_Escape}, 2},  // Escape cancels wherever the ring is
      {{Qt::Key_A, Qt::Key_F10, Qt::Key_Menu, Qt::Key_Return}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first key " << std::hex << c.keys.front());
    WarningDialog dialog(context, anchor, &owner);
    EXPECT_EQ(dialog.focusedChoice(), 1);
    QTimer::singleShot(0, &dialog, [&] {
      QTest::mouseClick(behind, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
      for (Qt::Key key : c.keys) QTest::keyClick(behind, key);
    });
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(99); });  // the keys never came
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_EQ(control->keys, 0);
    EXPECT_EQ(control->presses, 0);
  }
  // Over: the window behind has its input again.
  QTest::keyClick(behind, Qt::Key_Down);
  QTest::mouseClick(behind, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(control->keys, 1);
  EXPECT_EQ(control->presses, 1);
  owner.hide();
}

// A held Space that opened the warning on a button field repeats: the repeat answers nothing.
TEST_F(FunctionMenuTest, WarningIgnoresARepeatedSpace) {
  WriteWarningSkin(skin, layouts);
  WarningDialog dialog(context, anchor, &owner);
  int result = 0;
  QTimer::singleShot(0, &dialog, [&] {
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                           true);
    dialog.KeyPressed(repeat);
    result = dialog.isVisible() ? 0 : dialog.result();
    dialog.done(2);
  });
  dialog.exec();
  EXPECT_EQ(result, 0);
}

// The ring is drawn around the choice the keyboard is on and follows it.
TEST_F(FunctionMenuTest, WarningRingsTheFocusedChoice) {
  WriteWarningSkin(skin, layouts);
  WarningDialog dialog(context, anchor, &owner);
  dialog.show();
  state.WarningHover = kNoRegion;
  const auto ringed = [&](QRect r) {
    QImage shot(200, 100, QImage::Format_RGB32);
    dialog.render(&shot);
    int yellow = 0;
    for (int x = r.left() - 2; x <= r.right() + 2; ++x)
      for (int y : {r.top() - 2, r.top() - 1, r.bottom() + 1, r.bottom() + 2})
        if (shot.pixelColor(x, y) == QColor(255, 214, 0)) ++yellow;
    return yellow > r.width() / 2;
  };
  const QRect ok(10, 60, 60, 30), cancel(120, 60, 60, 30);
  EXPECT_TRUE(ringed(ok));
  EXPECT_FALSE(ringed(cancel));
  dialog.KeyPressed(QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
  EXPECT_FALSE(ringed(ok));
  EXPECT_TRUE(ringed(cancel));
}

// Screen readers see an alert named by its message, with OK and Cancel as buttons: the focused
// one follows the keyboard, and pressing one answers the warning.
TEST_F(FunctionMenuTest, WarningForScreenReaders) {
  WriteWarningSkin(skin, layouts);
  WarningDialog dialog(context, anchor, &owner);
  QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&dialog);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Only one primary click!"));
  ASSERT_EQ(alert->childCount(), 2);
  QAccessibleInterface* ok = alert->child(0);
  QAccessibleInterface* cancel = alert->child(1);
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(ok->text(QAccessible::Name), QStringLiteral("OK"));
  EXPECT_EQ(cancel->text(QAccessible::Name), QStringLiteral("Cancel"));
  EXPECT_EQ(cancel->role(), QAccessible::Button);
  EXPECT_EQ(alert->indexOfChild(cancel), 1);
  EXPECT_EQ(cancel->rect(), QRect(dialog.mapToGlobal(QPoint(120, 60)), QSize(60, 30)));

  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(ok->state().focused);
    EXPECT_FALSE(cancel->state().focused);
    dialog.KeyPressed(QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    EXPECT_FALSE(ok->state().focused);
    EXPECT_TRUE(cancel->state().focused);
    ASSERT_NE(ok->actionInterface(), nullptr);
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  });
  QTimer::singleShot(5000, &dialog, [&] { dialog.done(99); });
  EXPECT_EQ(dialog.exec(), 1);
}

// A click on a button field opens the warning from inside its press: the click's release comes
// while the warning shows. A click on OK still answers it, and the field's window gets that
// release once the warning is over (Qt gave it every pointer move until then).
struct WarningOpener : InputCounter {
  using InputCounter::InputCounter;
  std::function<void()> onPress;
  int releases = 0;
  void mousePressEvent(QMouseEvent*) override { onPress(); }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

TEST_F(FunctionMenuTest, WarningOpenedByAClickTakesTheNextClick) {
  WriteWarningSkin(skin, layouts);
  WarningOpener opener;
  opener.setGeometry(0, 0, 100, 100);
  opener.show();
  int result = 0;
  opener.onPress = [&] {
    WarningDialog dialog(context, opener.mapToGlobal(QPoint(0, 100)), &opener);
    QTimer::singleShot(0, &dialog, [&] {
      QTest::mouseRelease(opener.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
      QTest::mouseMove(dialog.windowHandle(), QPoint(30, 70));
      QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(31, 70));
    });
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(99); });
    result = dialog.exec();
  };
  QTest::mousePress(opener.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(result, 1);
  for (int i = 0; i < 100 && opener.releases == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(opener.releases, 1);
}

}  // namespace
}  // namespace kestran
