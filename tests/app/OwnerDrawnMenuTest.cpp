#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "app/OwnerDrawnMenu.h"
#include "app/OwnerDrawnMenuWidget.h"
#include "app/TrayMenu.h"

namespace kestran {
namespace {

TEST(OwnerDrawnMenu, ItemsMeasureEightPixelsPerCharacterByTwenty) {
  const struct {
    const char* text;
    int32_t id;
    PixelSize size;
  } cases[] = {
      {"Show Window", 32801, {88, 20}},
      {"显示窗口   ", 32837, {56, 20}},  // trailing blanks count
      {"Left Button", kSubmenuItemId, {88, 20}},
      {"", kSeparatorItemId, {0, 1}},
      {"a\xF0\x9F\x98\x80", 1, {24, 20}},  // a character outside the BMP is two units
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureItem({c.text, c.id}), c.size) << c.text;
}

TEST(OwnerDrawnMenu, ItemsFitTheirTextAndTheSubmenuArrowButKeepTheEightPixelRule) {
  const struct {
    OwnerDrawnMenuItem item;
    int textWidth;
    PixelSize size;
  } cases[] = {
      {{"Down ", 32802}, 30, {10 + 30 + kMenuTextGap, 20}},
      {{"Add Backward", -1}, 80, {10 + 80 + kMenuTextGap + kSubmenuArrowSide, 20}},
      {{"Delete", 32781}, 10, {48, 20}},  // a narrow font: 8 pixels a character
      {{"", 0}, 50, {0, 1}},              // separators are not text
  };
  for (const auto& c : cases) EXPECT_EQ(FitItem(c.item, c.textWidth), c.size) << c.item.text;
}

TEST(OwnerDrawnMenu, GradientStepsAreTruncatedPerRow) {
  const std::vector<Rgb> rows = GradientRows(18, kMenuSelectedTop, kMenuSelectedBottom);
  ASSERT_EQ(rows.size(), 18u);
  for (int y = 0; y < 18; ++y) EXPECT_EQ(rows[y], (Rgb{0, 14 * y, 255})) << y;
  // Falling channels truncate toward zero too: -255 / 18 is -14, not -15.
  EXPECT_EQ(GradientRows(18, {255, 0, 0}, {0, 0, 0})[17], (Rgb{255 - 14 * 17, 0, 0}));
  EXPECT_EQ(GradientRows(1, {1, 2, 3}, {200, 200, 200}), (std::vector<Rgb>{{1, 2, 3}}));
  EXPECT_TRUE(GradientRows(0, kMenuSelectedTop, kMenuSelectedBottom).empty());
  EXPECT_TRUE(GradientRows(-2, kMenuSelectedTop, kMenuSelectedBottom).empty());
}

TEST(OwnerDrawnMenu, PaintPlanOfItemsAndSeparators) {
  const PixelRect rect{0, 20, 88, 40};
  const ItemPaint flat = PlanItemPaint({"Exit Driver", 32800}, rect, false);
  EXPECT_FALSE(flat.outline);
  EXPECT_EQ(flat.fills, (std::vector<Fill>{{rect, kMenuBackground}}));
  EXPECT_TRUE(flat.text);
  EXPECT_EQ(flat.textRect, (PixelRect{10, 20, 88, 40}));

  const ItemPaint selected = PlanItemPaint({"Left Button", kSubmenuItemId}, rect, true);
  EXPECT_TRUE(selected.outline);
  EXPECT_EQ(selected.outlineRect, rect);
  ASSERT_EQ(selected.fills.size(), 18u);
  EXPECT_EQ(selected.fills.front(), (Fill{{1, 21, 87, 22}, {0, 0, 255}}));
  EXPECT_EQ(selected.fills.back(), (Fill{{1, 38, 87, 39}, {0, 238, 255}}));
  EXPECT_TRUE(selected.text);
  EXPECT_EQ(selected.textRect, (PixelRect{10, 20, 88, 40}));

  // A 1-pixel separator: red top edge first, then the blue bottom edge over all of it.
  const ItemPaint separator = PlanItemPaint({"", kSeparatorItemId}, {0, 40, 88, 41}, true);
  EXPECT_FALSE(separator.text);
  EXPECT_FALSE(separator.outline);
  ASSERT_FALSE(separator.fills.empty());
  EXPECT_EQ(separator.fills.front(), (Fill{{25, 40, 87, 41}, kSeparatorTopLeft}));
  EXPECT_EQ(separator.fills.back(), (Fill{{25, 40, 88, 41}, kSeparatorBottomRight}));
  // A taller one shows both colours on their edges.
  const ItemPaint tall = PlanItemPaint({"", kSeparatorItemId}, {0, 0, 40, 4}, false);
  EXPECT_EQ(tall.fills, (std::vector<Fill>{{{25, 0, 39, 1}, kSeparatorTopLeft},
                                           {{25, 0, 26, 3}, kSeparatorTopLeft},
                                           {{39, 0, 40, 4}, kSeparatorBottomRight},
                                           {{25, 3, 40, 4}, kSeparatorBottomRight}}));
  EXPECT_TRUE(PlanItemPaint({"", kSeparatorItemId}, {0, 0, 20, 1}, false).fills.empty());
}

std::vector<std::pair<std::string, int32_t>> Records(const OwnerDrawnMenu& menu) {
  std::vector<std::pair<std::string, int32_t>> records;
  for (int i = 0; i < menu.records().count(); ++i)
    records.emplace_back(menu.records()[i].text, menu.records()[i].id);
  return records;
}

TEST(OwnerDrawnMenu, ConvertsTheTreeDepthFirstAndEveryActionCarriesItsRecord) {
  const MenuResource resource{{"Edit",
                               0,
                               {{"Left Button", 0, {{"Down", 101, {}}, {"Up", 102, {}}}},
                                {"", 0, {}},
                                {"Delete", 103, {}}}},
                              {"Other", 0, {{"Clear", 104, {}}}}};
  OwnerDrawnMenu menu;
  menu.Load(resource);
  const std::vector<std::pair<std::string, int32_t>> expected{
      {"Edit", -1}, {"Left Button", -1}, {"Down", 101}, {"Up", 102},
      {"", 0},      {"Delete", 103},     {"Other", -1}, {"Clear", 104}};
  EXPECT_EQ(Records(menu), expected);

  QMenu* edit = menu.Popup(0);
  ASSERT_NE(edit, nullptr);
  const QList<QAction*> actions = edit->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->data().toInt(), -1);
  ASSERT_NE(actions[0]->menu(), nullptr);  // still opens its submenu
  EXPECT_EQ(MenuItemOf(actions[0]->menu()->actions()[1]), &menu.records()[3]);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(MenuItemOf(actions[2]), &menu.records()[5]);
  EXPECT_EQ(actions[2]->data().toInt(), 103);
  EXPECT_EQ(menu.Popup(2), nullptr);

  // A rebuild starts again from the first record.
  menu.Load(TrayMenuResource(LanguageMode::English));
  const auto records = Records(menu);
  ASSERT_EQ(records.size(), 12u);
  EXPECT_EQ(std::vector(records.begin(), records.begin() + 4),
            (std::vector<std::pair<std::string, int32_t>>{
                {"Menu_Tray", -1}, {"Show Window", 32801}, {"Profile", -1}, {"Profile 1", 32900}}));
  EXPECT_EQ(records.back(), (std::pair<std::string, int32_t>{"Exit Driver", 32800}));
}

TEST(OwnerDrawnMenu, ItemsBeyondTheCapacityGetNoRecord) {
  MenuResource resource{{"Big", 0, {}}};
  for (int i = 1; i <= 31; ++i) resource[0].children.push_back({"Item", 1000 + i, {}});
  OwnerDrawnMenu menu;
  menu.Load(resource);
  EXPECT_EQ(menu.records().count(), OwnerDrawnMenuRecords::kCapacity);
  const QList<QAction*> actions = menu.Popup(0)->actions();
  ASSERT_EQ(actions.size(), 31);
  EXPECT_EQ(MenuItemOf(actions[28])->id, 1029);
  EXPECT_EQ(MenuItemOf(actions[29]), nullptr);
  EXPECT_EQ(MenuItemOf(actions[30]), nullptr);
  EXPECT_EQ(actions[30]->data().toInt(), 1031);  // the command still works
}

QRgb Rgb32(Rgb c) {
  return qRgb(c.r, c.g, c.b);
}

TEST(OwnerDrawnMenu, TrayPopupIsSizedAndDrawnByTheProgram) {
  OwnerDrawnMenu menu;
  menu.Load(TrayMenuResource(LanguageMode::English));
  QMenu* popup = menu.Popup(0);
  ASSERT_NE(popup, nullptr);
  const QList<QAction*> actions = popup->actions();
  ASSERT_EQ(actions.size(), 6);
  actions[2]->setChecked(true);  // "Follow applications"
  popup->popup(QPoint(0, 0));
  // "Show Window": 8 pixels a character at least, wider when the font needs it.
  const int w = popup->width();
  EXPECT_GE(w, 88);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(popup->actionGeometry(actions[i]), QRect(0, 20 * i, w, 20));
  EXPECT_EQ(popup->size(), QSize(w, 120));

  popup->setActiveAction(actions[0]);
  const QImage image = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
  popup->hide();
  ASSERT_EQ(image.size(), QSize(w, 120));
  // Selected: gradient rows inside a 1-pixel outline, blue at the top to 238 green at the end.
  EXPECT_EQ(image.pixel(3, 1), Rgb32({0, 0, 255}));
  EXPECT_EQ(image.pixel(3, 9), Rgb32({0, 112, 255}));
  EXPECT_EQ(image.pixel(3, 18), Rgb32({0, 238, 255}));
  // Not selected: flat background.
  EXPECT_EQ(image.pixel(3, 30), Rgb32(kMenuBackground));
  EXPECT_EQ(image.pixel(w - 1, 39), Rgb32(kMenuBackground));
  // White text starting 10 pixels in; the check mark in white in the square at the right end,
  // after the text, and only on the checked item.
  const QRgb white = qRgb(255, 255, 255);
  auto whiteIn = [&](int top, int left, int right) {
    std::pair<int, int> span{w, -1};
    for (int y = top; y < top + 20; ++y)
      for (int x = left; x < right; ++x)
        if (image.pixel(x, y) == white) span = {std::min(span.first, x), std::max(span.second, x)};
    return span;
  };
  EXPECT_GE(whiteIn(20, 0, w).first, 10);
  EXPECT_LT(whiteIn(20, 0, w).first, 20);
  const int markLeft = w - kSubmenuArrowSide;
  EXPECT_GE(whiteIn(40, markLeft, w).second, markLeft) << "no check mark";
  EXPECT_LT(whiteIn(40, 0, markLeft).second, markLeft - 4) << "the text runs into the mark";
  for (int item : {0, 3, 4, 5}) EXPECT_EQ(whiteIn(20 * item, markLeft, w).second, -1) << item;
  // Room after the widest text too: the popup often sits against the screen's right edge.
  for (int item : {0, 3, 4, 5})
    EXPECT_GE(w - 1 - whiteIn(20 * item, 0, w).second, 16) << "item " << item << " of " << w;
}

// Counts the presses, releases and moves a widget gets.
struct PressCounter : QObject {
  int presses = 0, releases = 0, moves = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) ++presses;
    if (e->type() == QEvent::MouseButtonRelease) ++releases;
    if (e->type() == QEvent::MouseMove) ++moves;
    return false;
  }
};

void SendMouse(QWindow* window, QEvent::Type type, QPoint local) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent e(type, QPointF(local), QPointF(window->mapToGlobal(local)), button, buttons,
                Qt::NoModifier);
  QCoreApplication::sendEvent(window, &e);
}

// The press that closes a menu by landing on the window (where Wayland delivers it) reaches
// what it lands on, once, and before its release: also when the release came while the menu
// was closing (an instant click), and when it never comes (X11 drops it once the menu gave up
// its grab): then the next move brings it, so the move reaches the window and not the widget
// the press went down on. A click on an item chooses it and reaches nothing behind.
TEST(PopupMenu, APressOutsideClosesTheMenuAndStillLandsOnceWhereItWasMade) {
  QWidget window;
  window.resize(300, 300);
  auto* list = new QListWidget(&window);
  list->setGeometry(0, 0, 200, 200);
  list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  PressCounter counter, behind;
  list->viewport()->installEventFilter(&counter);
  window.installEventFilter(&behind);
  window.setMouseTracking(true);
  window.show();
  OwnerDrawnMenu menu;
  menu.Load(TrayMenuResource(LanguageMode::English));
  QMenu* popup = menu.Popup(0);
  const QRect row = list->visualItemRect(list->item(2));
  const QPoint at = list->viewport()->mapTo(&window, row.center());

  enum class Release { Afterwards, WhileClosing, Never };
  for (const Release release : {Release::Afterwards, Release::WhileClosing, Release::Never}) {
    SCOPED_TRACE(static_cast<int>(release));
    list->setCurrentRow(0);
    counter.presses = counter.releases = behind.moves = 0;
    QTimer::singleShot(0, popup, [&] {
      SendMouse(window.windowHandle(), QEvent::MouseButtonPress, at);
      if (release == Release::WhileClosing)
        SendMouse(window.windowHandle(), QEvent::MouseButtonRelease, at);
    });
    EXPECT_EQ(ExecPopupMenu(*popup, window.mapToGlobal(QPoint(220, 10)), window), nullptr);
    EXPECT_FALSE(popup->isVisible());
    for (int i = 0; i < 100 && list->currentRow() != 2; ++i) QCoreApplication::processEvents();
    if (release == Release::Afterwards)
      SendMouse(window.windowHandle(), QEvent::MouseButtonRelease, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(counter.presses, 1);
    // The pointer moves on, with no button down, to the window's free part.
    SendMouse(window.windowHandle(), QEvent::MouseMove, QPoint(250, 250));
    EXPECT_EQ(counter.releases, 1);
    EXPECT_EQ(behind.moves, 1);
    // Nothing is left holding the mouse: a click elsewhere lands there.
    const QPoint first =
        list->viewport()->mapTo(&window, list->visualItemRect(list->item(0)).center());
    SendMouse(window.windowHandle(), QEvent::MouseButtonPress, first);
    SendMouse(window.windowHandle(), QEvent::MouseButtonRelease, first);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(counter.releases, 2);
  }
  list->setCurrentRow(2);
  counter.presses = counter.releases = 0;

  // A click on "About" chooses it; nothing happens behind.
  QTimer::singleShot(0, popup, [&] {
    const QPoint item = popup->actionGeometry(popup->actions()[4]).center();
    SendMouse(popup->windowHandle(), QEvent::MouseMove, item);
    SendMouse(popup->windowHandle(), QEvent::MouseButtonPress, item);
    SendMouse(popup->windowHandle(), QEvent::MouseButtonRelease, item);
  });
  QAction* chosen = ExecPopupMenu(*popup, window.mapToGlobal(QPoint(220, 10)), window);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->data().toInt(), kCommandAbout);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(counter.presses, 0);
  EXPECT_EQ(list->currentRow(), 2);
}

}  // namespace
}  // namespace kestran
