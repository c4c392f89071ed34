#include "app/MacroPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "device/VirtualK510.h"
#include "macro/MacroFile.h"
#include "settings/IniFile.h"
#include "settings/RegionNumbers.h"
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

  // The window on screen and active, its controls shown.
  void ShowPage() {
    for (QWidget* w : std::initializer_list<QWidget*>{&controls.NameEdit, &controls.RepeatEdit,
                                                      &controls.MacroList, &controls.EventList})
      w->setGeometry(0, 0, 100, 100), w->show();
    window.show();
    QApplication::setActiveWindow(&window);
  }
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

  // Adding an existing name selects that macro and shows it: "first" has no events.
  controls.NameEdit.setText(QStringLiteral("first"));
  page.editor().AddMacro();
  EXPECT_EQ(page.SelectedMacroRow(), 0);
  EXPECT_EQ(store.currentMacro, 0);
  EXPECT_EQ(controls.EventList.count(), 0);

  page.SelectEventRow(5);
  EXPECT_TRUE(controls.EventList.selectedItems().isEmpty());
}

// A key event as the window system delivers it: to the window, with the X keycode.
void SendKey(QWidget& window, QEvent::Type type, int key, int evdev, const QString& text = {}) {
  QKeyEvent e(type, key, Qt::NoModifier, quint32(evdev + 8), 0, 0, text);
  QCoreApplication::sendEvent(window.windowHandle(), &e);
}
void TapKey(QWidget& window, int key, int evdev, const QString& text = {}) {
  SendKey(window, QEvent::KeyPress, key, evdev, text);
  SendKey(window, QEvent::KeyRelease, key, evdev, text);
}
constexpr int kEvA = 30, kEvDown = 108, kEvReturn = 28, kEvSpace = 57, kEvK = 37;

TEST_F(MacroPageTest, EditsAreCentredAndTheKeyFilterKeepsReturnFromTheControls) {
  EXPECT_EQ(controls.NameEdit.alignment(), Qt::AlignCenter);
  EXPECT_EQ(controls.RepeatEdit.alignment(), Qt::AlignCenter);
  ShowPage();
  page.editor().RefreshMacroList();
  controls.NameEdit.setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(window.focusWidget(), &controls.NameEdit);
  int returns = 0;
  QObject::connect(&controls.NameEdit, &QLineEdit::returnPressed, [&] { ++returns; });
  TapKey(window, Qt::Key_Return, kEvReturn);
  TapKey(window, Qt::Key_Escape, 1);
  EXPECT_EQ(returns, 0);
  TapKey(window, Qt::Key_K, kEvK, QStringLiteral("k"));  // other keys reach the control
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("firstk"));
}

TEST_F(MacroPageTest, RecordsKeysWhateverHasTheFocusAndNoKeyActsOnAControl) {
  ShowPage();
  page.editor().RefreshMacroList();
  page.recorder().ToggleRecording();
  ASSERT_TRUE(page.recorder().Recording());
  EXPECT_EQ(controls.EventList.count(), 0);
  controls.NameEdit.setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(window.focusWidget(), &controls.NameEdit);
  TapKey(window, Qt::Key_A, kEvA, QStringLiteral("a"));
  SendKey(window, QEvent::KeyPress, Qt::Key_Down, kEvDown);
  SendKey(window, QEvent::KeyPress, Qt::Key_Down, kEvDown);  // auto-repeat
  SendKey(window, QEvent::KeyRelease, Qt::Key_Down, kEvDown);
  TapKey(window, Qt::Key_Return, kEvReturn);
  TapKey(window, Qt::Key_Space, kEvSpace, QStringLiteral(" "));
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("first"));
  EXPECT_EQ(page.SelectedMacroRow(), 0);
  // The user's choice of another macro is refused while the recording goes into this one.
  controls.MacroList.setCurrentRow(1);
  EXPECT_EQ(page.SelectedMacroRow(), 0);
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("first"));

  page.recorder().ToggleRecording();
  QStringList rows;
  for (int i = 0; i < controls.EventList.count(); i += 2)
    rows << controls.EventList.item(i)->text();
  EXPECT_EQ(rows.join(' '), QStringLiteral("A[↓] A[↑] DOWN[↓] DOWN[↑] RETURN[↓] RETURN[↑] "
                                           "SPACE[↓] SPACE[↑]"));
  EXPECT_EQ(store.userSlots[0].eventCount, 8);
  EXPECT_EQ(store.userSlots[0].events[2].code, 81);  // the Down arrow's usage
}

// A click of `button` at a point of a widget, as the window system delivers it.
void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF global = widget->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}
// Ctrl+A as a keyboard gives it: character code 1.
void TapCtrlA(QWidget& window) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent e(type, Qt::Key_A, Qt::ControlModifier, quint32(kEvA + 8), 0, 0, QString(QChar(1)));
    QCoreApplication::sendEvent(window.windowHandle(), &e);
  }
}

struct MacroPageEditTest : MacroPageTest {
  // "first" gets A pressed and released 4321 ms apart: rows A[↓], 4321ms, A[↑].
  MacroPageEditTest() {
    MacroSlot& first = store.userSlots[0];
    first.eventCount = 2;
    first.events[0] = {4, kActionPress};
    first.events[1] = {4, kActionRelease};
    first.SetDelay(0, 4321);
    first.SetDelay(1, 30);
  }
  int RowHeight() const { return controls.EventList.sizeHintForRow(0); }
  // A right click on an event row, without the menu (the context is what it records).
  void RightClickRow(int row) {
    page.context().RightButtonUp(RowHeight(), 0, row * RowHeight() + RowHeight() / 2);
  }
};

TEST_F(MacroPageEditTest, AClickOnEmptyListSpaceKeepsTheShownMacroForRecordAndTheMenu) {
  ShowPage();
  page.editor().RefreshMacroList();
  controls.MacroList.setCurrentRow(1);                   // "second" is shown
  Click(controls.MacroList.viewport(), QPoint(50, 95));  // below the two rows
  EXPECT_EQ(page.SelectedMacroRow(), 1);
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("second"));

  RightClickRow(0);
  EXPECT_EQ(page.context().ContextSlot, 1);

  page.recorder().ToggleRecording();
  TapKey(window, Qt::Key_K, kEvK, QStringLiteral("k"));
  page.recorder().ToggleRecording();
  EXPECT_EQ(MacroName(store.userSlots[1]), u"second");
  EXPECT_EQ(store.userSlots[1].eventCount, 2);
  EXPECT_EQ(store.userSlots[0].eventCount, 2) << "the macro not shown is left alone";
  EXPECT_EQ(store.userSlots[0].Delay(0), 4321);
}

TEST_F(MacroPageEditTest, CtrlAOpensTheDelayEditorOnlyOnADelayRowOfTheShownMacro) {
  ShowPage();
  page.editor().RefreshMacroList();
  RightClickRow(0);  // the last right click: "first", event 0
  controls.MacroList.setCurrentRow(1);
  controls.EventList.setCurrentRow(0);  // an event row of "second"
  controls.EventList.setFocus();
  TapCtrlA(window);
  EXPECT_EQ(controls.EventList.inPlaceEdit(), nullptr);
  TapKey(window, Qt::Key_Return, kEvReturn);
  EXPECT_EQ(store.userSlots[0].Delay(0), 4321);

  // On a delay row of the macro shown it opens, and Return stores into that row's event.
  controls.MacroList.setCurrentRow(0);
  controls.EventList.setCurrentRow(1);
  controls.EventList.setFocus();
  TapCtrlA(window);
  ASSERT_NE(controls.EventList.inPlaceEdit(), nullptr);
  controls.EventList.inPlaceEdit()->setText(QStringLiteral("250"));
  TapKey(window, Qt::Key_Return, kEvReturn);
  EXPECT_EQ(controls.EventList.inPlaceEdit(), nullptr);
  EXPECT_EQ(store.userSlots[0].Delay(0), 250);
  EXPECT_EQ(store.userSlots[0].events[0].code, 4);
}

TEST_F(MacroPageEditTest, TypedDelaysThatAreNotNumbersKeepTheOldOneAndLargeOnesStop65535) {
  const struct {
    const char* typed;
    uint16_t delay;
  } cases[] = {{"abc", 4321}, {"", 4321}, {"99999", 65535}, {"70000ms", 65535}, {"80ms", 80}};
  ShowPage();
  page.editor().RefreshMacroList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    store.userSlots[0].SetDelay(0, 4321);
    page.editor().RefreshEventList(0);
    RightClickRow(1);
    page.context().RunCommand(32780);  // Modify Delay
    ASSERT_NE(controls.EventList.inPlaceEdit(), nullptr);
    controls.EventList.inPlaceEdit()->setText(QString::fromUtf8(c.typed));
    TapKey(window, Qt::Key_Return, kEvReturn);
    EXPECT_EQ(store.userSlots[0].Delay(0), c.delay);
    EXPECT_EQ(controls.EventList.item(1)->text(), QString::fromStdString(DelayRowText(c.delay)));
  }
}

TEST_F(MacroPageEditTest, ModifyDelayChosenWithReturnStaysOpenWhenReturnIsReleased) {
  ShowPage();
  page.editor().RefreshMacroList();
  RightClickRow(1);
  page.context().RunCommand(32780);  // the menu took Return's press
  SendKey(window, QEvent::KeyRelease, Qt::Key_Return, kEvReturn);
  ASSERT_NE(controls.EventList.inPlaceEdit(), nullptr);
  controls.EventList.inPlaceEdit()->setText(QStringLiteral("90"));
  TapKey(window, Qt::Key_Return, kEvReturn);
  EXPECT_EQ(store.userSlots[0].Delay(0), 90);
}

TEST(EventMenu, MenuKeyAndShiftF10AskForIt) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool menu;
  } cases[] = {{Qt::Key_Menu, Qt::NoModifier, true},
               {Qt::Key_F10, Qt::ShiftModifier, true},
               {Qt::Key_F10, Qt::ShiftModifier | Qt::KeypadModifier, true},
               {Qt::Key_F10, Qt::NoModifier, false},
               {Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false},
               {Qt::Key_Menu, Qt::ControlModifier, false},
               {Qt::Key_Space, Qt::ShiftModifier, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsContextMenuKey(c.key, c.modifiers), c.menu) << c.key << " " << c.modifiers;
}

// Shift+F10 in the event list opens its menu on the selected row; the keys then reach the window
// (Wayland leaves the keyboard focus there under a menu) and still work the menu: Down to
// "Modify Delay", Return runs it on that row. Escape closes the menu without a command.
TEST_F(MacroPageEditTest, TheKeyboardOpensTheEventMenuAtTheSelectedRowAndWorksIt) {
  ShowPage();
  controls.EventList.setGeometry(0, 0, 200, 200);
  page.BuildContextMenu(LanguageMode::English);
  page.editor().RefreshMacroList();
  controls.EventList.setCurrentRow(1);  // the delay row of "first"
  // The window has the keyboard as on a desktop; the offscreen platform activates no window by
  // itself, and a loaded machine may not have done it yet.
  QApplication::setActiveWindow(&window);
  controls.EventList.setFocus();
  ASSERT_TRUE(
      test::ProcessEventsUntil([&] { return QApplication::focusWidget() == &controls.EventList; }));
  QMenu* popup = page.ContextPopup();
  ASSERT_NE(popup, nullptr);
  const QRect row = controls.EventList.visualItemRect(controls.EventList.item(1));
  QPoint shownAt;
  // A menu that ignores its keys would wait for ever: it is closed after a generous timeout.
  QTimer failsafe;
  failsafe.setSingleShot(true);
  QObject::connect(&failsafe, &QTimer::timeout, popup, &QMenu::hide);
  auto work = QObject::connect(popup, &QMenu::aboutToShow, popup, [&] {
    failsafe.start(10000);
    QTimer::singleShot(0, popup, [&] {
      shownAt = controls.EventList.viewport()->mapFromGlobal(popup->pos());
      for (int i = 0; i < 3; ++i) TapKey(window, Qt::Key_Down, kEvDown);
      TapKey(window, Qt::Key_Return, kEvReturn);
    });
  });
  auto shiftF10 = [&](QEvent::Type type) {
    QKeyEvent e(type, Qt::Key_F10, Qt::ShiftModifier, quint32(68 + 8), 0, 0);
    QCoreApplication::sendEvent(window.windowHandle(), &e);
  };
  shiftF10(QEvent::KeyPress);
  shiftF10(QEvent::KeyRelease);
  test::ProcessEventsUntil([&] { return controls.EventList.inPlaceEdit() != nullptr; }, 10000);
  QObject::disconnect(work);
  EXPECT_TRUE(failsafe.isActive()) << "the keys did not work the menu";
  failsafe.stop();
  EXPECT_TRUE(row.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
  ASSERT_NE(controls.EventList.inPlaceEdit(), nullptr);
  EXPECT_EQ(controls.EventList.inPlaceEdit()->text(), controls.EventList.item(1)->text());
  // The offscreen platform activates no window, so the window would not hand the key to its
  // focused editor: Escape goes to the editor, as a desktop delivers it.
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent escape(type, Qt::Key_Escape, Qt::NoModifier, quint32(9), 0, 0);
    QCoreApplication::sendEvent(controls.EventList.inPlaceEdit(), &escape);
  }
  ASSERT_TRUE(
      test::ProcessEventsUntil([&] { return controls.EventList.inPlaceEdit() == nullptr; }));

  QApplication::setActiveWindow(&window);
  controls.EventList.setFocus();
  ASSERT_TRUE(
      test::ProcessEventsUntil([&] { return QApplication::focusWidget() == &controls.EventList; }));
  bool closed = false;
  work = QObject::connect(popup, &QMenu::aboutToShow, popup, [&] {
    failsafe.start(10000);
    QTimer::singleShot(0, popup, [&] { TapKey(window, Qt::Key_Escape, 1); });
  });
  auto hidden = QObject::connect(popup, &QMenu::aboutToHide, popup, [&] { closed = true; });
  QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, quint32(127 + 8), 0, 0);
  QCoreApplication::sendEvent(window.windowHandle(), &menuKey);
  test::ProcessEventsUntil([&] { return closed; }, 10000);
  QObject::disconnect(work);
  QObject::disconnect(hidden);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(failsafe.isActive()) << "Escape did not close the menu";
  failsafe.stop();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(controls.EventList.inPlaceEdit(), nullptr);
  EXPECT_EQ(store.userSlots[0].Delay(0), 4321);
}

TEST_F(MacroPageEditTest, AddStartsAnEmptyMacroWithCountersAtZero) {
  // A recording into slot 2 was dropped (the file reloaded unsaved): its events stay in memory.
  MacroSlot& stale = store.userSlots[2];
  stale.eventCount = 215;
  stale.repeatMode = 1;
  stale.SetRepeatCount(7);
  for (int i = 0; i < 215; ++i) stale.events[i] = {5, kActionPress};
  page.editor().RefreshMacroList();  // "first": one press, one release
  ASSERT_EQ(page.editor().DownCount, 1);
  controls.NameEdit.setText(QStringLiteral("new"));
  page.editor().AddMacro();
  EXPECT_EQ(store.macroNum, 3);
  EXPECT_EQ(store.userSlots[2].eventCount, 0);
  EXPECT_EQ(store.userSlots[2].repeatMode, 0);
  EXPECT_EQ(page.SelectedMacroRow(), 2);
  EXPECT_EQ(controls.EventList.count(), 0);
  EXPECT_EQ(page.editor().DownCount, 0);
  EXPECT_EQ(page.editor().UpCount, 0);
}

TEST_F(MacroPageTest, ARecordingAtItsLimitStopsGivesTheKeyboardBackAndSaysWhy) {
  ShowPage();
  page.BuildContextMenu(LanguageMode::English);
  page.editor().RefreshMacroList();
  page.recorder().ToggleRecording();
  for (int i = 0; i < 108; ++i) TapKey(window, Qt::Key_K, kEvK, QStringLiteral("k"));
  EXPECT_FALSE(page.recorder().Recording());
  EXPECT_FALSE(page.keyboard().IsInstalled());
  EXPECT_EQ(store.userSlots[0].eventCount, 216);
  EXPECT_EQ(
      controls.NoteText(),
      QStringLiteral("Recording stopped: a macro holds at most 108 key presses (216 events)."));
  // The keys act on the controls again.
  controls.NameEdit.setFocus();
  TapKey(window, Qt::Key_K, kEvK, QStringLiteral("k"));
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("firstk"));
  // The note follows the language, and a new recording clears it.
  page.BuildContextMenu(LanguageMode::Chinese);
  EXPECT_EQ(controls.NoteText(),
            QString::fromUtf8("录制已停止：一个宏最多录制 108 次按下（216 个事件）。"));
  page.recorder().ToggleRecording();
  EXPECT_EQ(controls.NoteText(), QString());
  page.recorder().ToggleRecording();
}

TEST_F(MacroPageTest, AKeyWithoutAMacroCodeIsWithheldAndThePageSaysSo) {
  ShowPage();
  page.BuildContextMenu(LanguageMode::English);
  page.editor().RefreshMacroList();
  page.recorder().ToggleRecording();
  constexpr int kEvVolumeUp = 115, kEvIso102 = 86;
  TapKey(window, Qt::Key_VolumeUp, kEvVolumeUp);
  EXPECT_EQ(page.Note(), PageNote::KeyNotRecordable);
  EXPECT_FALSE(controls.NoteText().isEmpty());
  page.ShowNote(PageNote::None);
  TapKey(window, Qt::Key_Less, kEvIso102, QStringLiteral("<"));
  EXPECT_EQ(page.Note(), PageNote::KeyNotRecordable);
  EXPECT_EQ(page.editor().DownCount, 0);
  page.recorder().ToggleRecording();
  EXPECT_EQ(store.userSlots[0].eventCount, 0);
}

// The event texts of the list's event rows, in order.
QStringList EventRows(const QListWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); i += 2) rows << list.item(i)->text();
  return rows;
}

TEST_F(MacroPageTest, APageShownAgainDuringARecordingListsItWholeAndTheMenuActsOnTheRowShown) {
  constexpr int kEvB = 48, kEvC = 46, kEvD = 32;
  ShowPage();
  page.editor().RefreshMacroList();
  page.recorder().ToggleRecording();
  TapKey(window, Qt::Key_A, kEvA, QStringLiteral("a"));
  TapKey(window, Qt::Key_B, kEvB, QStringLiteral("b"));
  // Another page and back, as the tabs do: the controls hide, then the list is refilled.
  controls.Hide();
  ShowPage();
  page.editor().RefreshMacroList();
  const QString recorded = QStringLiteral("A[↓] A[↑] B[↓] B[↑]");
  EXPECT_EQ(EventRows(controls.EventList).join(' '), recorded);
  EXPECT_EQ(controls.EventList.count(), 7);
  TapKey(window, Qt::Key_C, kEvC, QStringLiteral("c"));
  TapKey(window, Qt::Key_D, kEvD, QStringLiteral("d"));
  EXPECT_EQ(page.editor().DownCount, 4);
  EXPECT_EQ(page.editor().UpCount, 4);
  page.recorder().ToggleRecording();

  const QString whole = recorded + QStringLiteral(" C[↓] C[↑] D[↓] D[↑]");
  EXPECT_EQ(EventRows(controls.EventList).join(' '), whole);
  ASSERT_EQ(controls.EventList.count(), 15);
  for (int i = 1; i < 15; i += 2)  // every delay row is the delay of the event above it
    EXPECT_EQ(controls.EventList.item(i)->text().toStdString(),
              DelayRowText(store.userSlots[0].Delay(i / 2)));
  EXPECT_EQ(store.userSlots[0].eventCount, 8);

  // Delete on the row showing D[↓] deletes that press.
  const int h = controls.EventList.sizeHintForRow(0);
  ASSERT_TRUE(page.context().RightButtonUp(h, 0, 12 * h + h / 2));
  ASSERT_EQ(controls.EventList.item(12)->text(), QStringLiteral("D[↓]"));
  page.context().RunCommand(32781);
  EXPECT_EQ(EventRows(controls.EventList).join(' '), recorded + QStringLiteral(" C[↓] C[↑] D[↑]"));
  EXPECT_EQ(store.userSlots[0].eventCount, 7);
  EXPECT_EQ(store.userSlots[0].events[6].action, kActionRelease);
}

// First and last column in `band` whose colour differs from `background`; {-1, -1} if none.
std::pair<int, int> InkColumns(const QImage& image, const QRect& band, QRgb background) {
  std::pair<int, int> ink{-1, -1};
  for (int x = band.left(); x <= band.right(); ++x)
    for (int y = band.top(); y <= band.bottom(); ++y)
      if (image.pixel(x, y) != background) {
        if (ink.first < 0) ink.first = x;
        ink.second = x;
        break;
      }
  return ink;
}

TEST(EventMenu, EveryItemShowsItsWholeTextClearOfTheSubmenuArrow) {
  const QRgb background = qRgb(kMenuBackground.r, kMenuBackground.g, kMenuBackground.b);
  for (LanguageMode mode : {LanguageMode::English, LanguageMode::Chinese}) {
    OwnerDrawnMenu menu;
    menu.Load(EventMenuResource(mode));
    std::vector<QMenu*> menus{menu.Popup(0)};
    int items = 0;
    for (size_t m = 0; m < menus.size(); ++m) {
      QMenu* popup = menus[m];
      popup->popup(QPoint(0, 0));
      const QImage image = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
      for (QAction* action : popup->actions()) {
        const QString text = QString::fromStdString(MenuItemOf(action)->text);
        SCOPED_TRACE(text.toStdString());
        ++items;
        if (action->menu()) menus.push_back(action->menu());
        const QRect item = popup->actionGeometry(action);
        EXPECT_GE(item.width(), 8 * text.size());
        // The same text drawn alone, where nothing can cut or cover it.
        QImage alone(item.width() + 400, item.height(), QImage::Format_RGB32);
        alone.fill(background);
        {
          QPainter p(&alone);
          p.setFont(popup->font());
          p.setPen(Qt::white);
          p.drawText(QRect(kMenuTextIndent, 0, alone.width(), item.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        const std::pair<int, int> whole = InkColumns(alone, alone.rect(), background);
        ASSERT_GE(whole.first, 0);
        // Left of the arrow's square, the item shows exactly that ink.
        const int arrow = action->menu() ? kSubmenuArrowSide : 0;
        const QRect textBand(item.left(), item.top(), item.width() - arrow, item.height());
        EXPECT_EQ(InkColumns(image, textBand, background),
                  std::make_pair(whole.first + item.left(), whole.second + item.left()));
      }
      popup->hide();
    }
    EXPECT_EQ(items, 22);
  }
}

TEST(EventMenu, BothLanguagesHoldTheSameCommandsUnderOnePopup) {
  const struct {
    LanguageMode mode;
    const char* titles[4];
    int32_t modifyDelay;
  } cases[] = {
      {LanguageMode::English, {"Add Forward", "Add Backward", "Modify Delay", "Delete"}, 32780},
      {LanguageMode::Chinese, {"项前插入    ", "项后插入", "修改延迟", "删除"}, 32835},
  };
  for (const auto& c : cases) {
    const MenuResource menu = EventMenuResource(c.mode);
    ASSERT_EQ(menu.size(), 1u);
    const auto& items = menu[0].children;
    ASSERT_EQ(items.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].text, c.titles[i]);
    EXPECT_EQ(items[2].id, c.modifyDelay);
    ASSERT_EQ(items[1].children.size(), 3u);  // left, right, middle
    EXPECT_EQ(items[1].children[2].children[1].id, c.mode == LanguageMode::English ? 32814 : 32834);
  }
}

// The real window started on a virtual mouse from the files of `folder`; unplugged at the end,
// so that no read of the mouse is blocked when the window goes.
struct WindowOnVirtualMouse {
  explicit WindowOnVirtualMouse(const test::TempDir& folder)
      : core(
            Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat")),
        window(core) {
    auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
    device = virtualMouse.get();
    core.SetDeviceServices(std::move(virtualMouse),
                           std::make_unique<test::RecordingMouseSettings>());
  }
  ~WindowOnVirtualMouse() {
    window.skin().dispatch().LeaveAdvancedPage(Page::Main);
    device->Inject("unplug");
    for (int i = 0; i < 100 && !core.HasEnded(); ++i) QCoreApplication::processEvents();
  }
  test::TempDir mouse;
  VirtualK510* device = nullptr;
  DriverCore core;
  MainWindow window;
};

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
  WindowOnVirtualMouse run(folder);
  MainWindow& window = run.window;
  ASSERT_TRUE(run.core.Start());
  ASSERT_NE(window.macroPage(), nullptr);
  EXPECT_EQ(window.macroPage()->editor().SelectedRow, 4);

  window.skin().dispatch().EnterAdvancedPage();
  MacroPageControls& controls = *window.macroControls();
  EXPECT_EQ(controls.MacroList.count(), 2);
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("b"));
  EXPECT_EQ(controls.EventList.count(), 5);
  EXPECT_EQ(controls.EventList.currentRow(), 4);
}

// English and Chinese layouts whose macro boxes differ; English has two macros, Chinese none.
void WriteTwoLanguages(const test::TempDir& folder) {
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n");
  const std::string boxes[] = {
      "[EDIT]\n2=spare,0,0,10,10,,\n3=repeat,10,10,40,20,,\n4=name,10,40,100,20,,\n"
      "[MACRODISPLAY]\n1=macros,10,70,100,100,,\n2=events,120,70,100,100,,\n",
      "[EDIT]\n2=spare,0,0,10,10,,\n3=repeat,20,20,40,20,,\n4=name,30,50,100,20,,\n"
      "[MACRODISPLAY]\n1=macros,20,80,100,100,,\n2=events,130,80,100,100,,\n"};
  folder.Write("skins/INI_EN/skin_advance_en.ini", "[BUTTONPOS]\n" + boxes[0]);
  folder.Write("skins/INI_CN/skin_advance.ini", "[BUTTONPOS]\n" + boxes[1]);
  for (const char* name : {"skins/INI_EN/skin_main_en.ini", "skins/INI_EN/skin_color_en.ini",
                           "skins/INI_EN/LBWarning_en.ini", "skins/INI_CN/skin_main.ini",
                           "skins/INI_CN/skin_color.ini", "skins/INI_CN/LBWarning.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
  MacroSlot a{}, b{};
  SetMacroName(a, u"a");
  SetMacroName(b, u"b");
  b.eventCount = 1;
  b.events[0] = {4, kActionPress};
  folder.Write("Macro_EN.dat", "[Macros]\nmacroNum=2\n0=" + FormatMacroRecord(a) +
                                   "\n1=" + FormatMacroRecord(b) + "\n");
  folder.Write("Macro_CN.dat", "[Macros]\nmacroNum=0\n");
  folder.Write("constMacro.dat", "[Macros]\nmacroNum=0\n");
}

TEST(MacroPageInWindow, RecordingStopsBeforeTheMacrosAreReplacedOrTheWindowHides) {
  test::TempDir folder;
  WriteTwoLanguages(folder);
  WindowOnVirtualMouse run(folder);
  MainWindow& window = run.window;
  MacroPage* shown = nullptr;
  int dialogs = 0, dialogsWhileRecording = 0;
  const auto dialog = [&] {
    ++dialogs;
    if (shown && shown->recorder().Recording()) ++dialogsWhileRecording;
  };
  window.SetFileChooser([&](QWidget*, ExchangeDialog, const std::string&) {
    dialog();
    return std::string();
  });
  window.SetMessagePresenter([&](QWidget*, const QString&) { dialog(); });
  ASSERT_TRUE(run.core.Start());
  window.show();
  MacroPage& page = *window.macroPage();
  shown = &page;
  MacroPageControls& controls = *window.macroControls();
  ASSERT_NE(page.ContextPopup(), nullptr);
  EXPECT_EQ(page.ContextPopup()->actions().at(0)->text(), QStringLiteral("Add Forward"));
  window.skin().dispatch().EnterAdvancedPage();
  EXPECT_EQ(controls.NameEdit.geometry(), QRect(10, 40, 100, 20));

  // Every dialog the program opens: the keyboard is free before it shows.
  const std::function<void()> replacers[] = {
      [&] { window.ImportMacros(); },
      [&] { window.ExportMacros(); },
      [&] { window.ImportProfile(); },
      [&] { window.ExportProfile(); },
      [&] { run.core.ShowMessage("Overflow!!!"); },
      [&] { window.HideToTray(); },
      [&] { window.SwitchLanguage(LanguageMode::English); },
  };
  for (const auto& replace : replacers) {
    window.show();
    page.recorder().ToggleRecording();
    ASSERT_TRUE(page.recorder().Recording());
    replace();
    EXPECT_FALSE(page.recorder().Recording());
    EXPECT_FALSE(page.keyboard().IsInstalled());
    EXPECT_NE(page.Note(), PageNote::None) << "the page says why it stopped";
  }
  EXPECT_EQ(dialogs, 5);
  EXPECT_EQ(dialogsWhileRecording, 0);

  // The switch on the advanced page moves the controls to the new boxes and rebuilds the
  // menu; the new language has no macros, so nothing of the old macro stays on the page.
  window.show();
  EXPECT_EQ(controls.NameEdit.text(), QStringLiteral("b"));
  EXPECT_EQ(controls.EventList.count(), 1);
  window.SwitchLanguage(LanguageMode::Chinese);
  EXPECT_EQ(controls.NameEdit.geometry(), QRect(30, 50, 100, 20));
  EXPECT_EQ(controls.EventList.geometry(), QRect(130, 80, 100, 100));
  EXPECT_EQ(page.ContextPopup()->actions().at(0)->text(), QStringLiteral("项前插入    "));
  EXPECT_EQ(controls.MacroList.count(), 0);
  EXPECT_EQ(controls.NameEdit.text(), QString());
  EXPECT_EQ(controls.EventList.count(), 0);
}

// Five English macros m0..m4; profile 2 is current. Buttons of several profiles name macros 3
// (code 44) and 4 (code 45), one a slot beyond the macros (code 50). Main region 0 is Save,
// advanced region 5 is Set; the fifth button's caption is "Front side".
void WriteBoundMacros(const test::TempDir& folder) {
  folder.Write("config.ini",
               "[Init]\nCurConfig=2\nVER_SEL=1\n"
               "[Config1]\nK0=1\nK3=45\n"
               "[Config2]\nK0=1\nK4=45\nK5=44\n"
               "[Config4]\nK0=44\n"
               "[Config5]\nK0=1\nK2=42\nK3=50\n"
               "[Config6]\nK0=1\nK4=45\n");
  folder.Write("skins/INI_EN/skin_main_en.ini",
               "[BUTTONPOS]\n0=save,300,0,20,10,Save,\n38=caption,0,0,0,0,Front side,\n");
  folder.Write("skins/INI_EN/skin_advance_en.ini",
               "[BUTTONPOS]\n5=set,300,20,20,10,Set,\n"
               "[EDIT]\n2=spare,0,0,10,10,,\n3=repeat,10,10,40,20,,\n4=name,10,40,100,20,,\n"
               "[MACRODISPLAY]\n1=macros,10,70,100,100,,\n2=events,120,70,100,100,,\n");
  for (const char* name : {"skins/INI_EN/skin_color_en.ini", "skins/INI_EN/LBWarning_en.ini"})
    folder.Write(name, "[BUTTONPOS]\n");
  std::string macros = "[Macros]\nmacroNum=5\n";
  for (int i = 0; i < 5; ++i) {
    MacroSlot slot{};
    SetMacroName(slot, u"m" + std::u16string(1, char16_t(u'0' + i)));
    slot.eventCount = uint8_t(i);
    macros += std::to_string(i) + "=" + FormatMacroRecord(slot) + "\n";
  }
  folder.Write("Macro_EN.dat", macros);
  folder.Write("constMacro.dat", "[Macros]\nmacroNum=0\n");
}

std::u16string NameOfMacroFor(const MacroStore& store, int code) {
  const MacroBinding bound = MacroForCode(store, code);
  return bound.slot ? MacroName(*bound.slot) : u"";
}

TEST(MacroPageInWindow, ButtonsFollowTheirMacrosWhenOneIsDeletedNowAndAfterARestart) {
  test::TempDir folder;
  WriteBoundMacros(folder);
  const std::string config = folder.path() + "/config.ini";
  const std::string macroFile = folder.path() + "/Macro_EN.dat";
  {
    WindowOnVirtualMouse run(folder);
    MainWindow& window = run.window;
    QStringList questions;
    QMessageBox::StandardButton answer = QMessageBox::No;
    window.SetQuestionPresenter([&](QWidget*, const QString& text, QMessageBox::StandardButtons) {
      questions << text;
      return answer;
    });
    ASSERT_TRUE(run.core.Start());
    run.core.skinRecords().ShownSettings().K[1] = 44;  // an edit of the shown profile, not saved
    window.skin().dispatch().EnterAdvancedPage();
    MacroEditor& editor = window.macroPage()->editor();
    window.macroControls()->MacroList.setCurrentRow(3);  // "m3"

    editor.DeleteMacro();  // declined
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0],
              QStringLiteral("The macro \"m3\" is bound to these buttons: Profile 2: Button 2, "
                             "Button 6; Profile 4: Button 1.\nDelete it? These buttons will then "
                             "do nothing."));
    EXPECT_EQ(run.core.macros().macroNum, 5);

    answer = QMessageBox::Yes;
    editor.DeleteMacro();
    EXPECT_EQ(run.core.macros().macroNum, 4);
    // In memory, as the action thread plays them.
    const ProfileSettings& shown = run.core.settings();
    EXPECT_EQ(shown.K[1], 0);
    EXPECT_EQ(shown.K[5], 0);
    EXPECT_EQ(NameOfMacroFor(run.core.macros(), shown.K[4]), u"m4");
    // config.ini in every profile and the applied snapshot; the macro file agrees.
    const struct {
      const char* section;
      const char* key;
      int code;
    } bound[] = {{"Config1", "K3", 44}, {"Config2", "K4", 44}, {"Config2", "K5", 0},
                 {"Config4", "K0", 0},  {"Config5", "K2", 42}, {"Config5", "K3", 50},
                 {"Config6", "K4", 44}, {"Config2", "K0", 1}};
    for (const auto& b : bound)
      EXPECT_EQ(ReadProfileInt(config, b.section, b.key, 5), b.code) << b.section << b.key;
    EXPECT_EQ(ReadProfileString(macroFile, "Macros", "renumber", 64), "");
    EXPECT_EQ(run.core.MacrosUnsaved(), false);

    // The Chinese question names the profiles and buttons too.
    run.core.SetLanguage(LanguageMode::Chinese);
    window.macroControls()->MacroList.setCurrentRow(3);  // "m4", on profile 2's Front side
    answer = QMessageBox::No;
    editor.DeleteMacro();
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions[2],
              QString::fromUtf8("宏“m4”已设定给以下按键：配置1：按键4；配置2："
                                "Front side。\n删除此宏吗？删除后这些按键将没有功能。"));
    run.core.SetLanguage(LanguageMode::English);
    // A macro no button uses goes without a question.
    window.macroControls()->MacroList.setCurrentRow(0);
    editor.DeleteMacro();
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(ReadProfileInt(config, "Config1", "K3", 5), 43);
  }
  WindowOnVirtualMouse restarted(folder);
  ASSERT_TRUE(restarted.core.Start());
  EXPECT_EQ(restarted.core.macros().macroNum, 3);
  EXPECT_EQ(NameOfMacroFor(restarted.core.macros(), restarted.core.settings().K[4]), u"m4");
}

// The accessible name of the advanced page's Set region.
std::string SetRegionName(MainWindow& window) {
  for (const ClickableRegion& r : window.skin().Regions())
    if (r.key == RegionKey{RegionLayoutId::Advanced, AdvancedRegion::kRepeatCount}) return r.name;
  return "(no Set region)";
}

TEST(MacroPageInWindow, UnwrittenMacrosShowOnThePageSaveWritesThemAndExitAsks) {
  test::TempDir folder;
  WriteBoundMacros(folder);
  const std::string macroFile = folder.path() + "/Macro_EN.dat";
  const auto repeatModeInFile = [&] {
    MacroStore store;
    test::FakeShell shell;
    LoadMacroFile(macroFile, store, shell);
    return int(store.userSlots[4].repeatMode);
  };
  WindowOnVirtualMouse run(folder);
  MainWindow& window = run.window;
  std::vector<QMessageBox::StandardButton> answers;
  QStringList questions;
  window.SetQuestionPresenter([&](QWidget*, const QString& text, QMessageBox::StandardButtons) {
    questions << text;
    const QMessageBox::StandardButton answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  ASSERT_TRUE(run.core.Start());
  window.skin().dispatch().EnterAdvancedPage();
  MacroEditor& editor = window.macroPage()->editor();
  EXPECT_EQ(SetRegionName(window), "Set repeat count");

  editor.ToggleRepeatMode();  // macro m4 now repeats, in memory only
  EXPECT_TRUE(run.core.MacrosUnsaved());
  EXPECT_EQ(SetRegionName(window), "Set repeat count (macros have unsaved changes)");
  editor.ToggleRepeatMode();  // back as the file has it
  EXPECT_FALSE(run.core.MacrosUnsaved());
  editor.ToggleRepeatMode();

  // The sidebar's Save on the macro page writes them as Set does.
  ASSERT_TRUE(window.skin().ClickRegion({RegionLayoutId::Main, MainRegion::kSave}));
  EXPECT_FALSE(run.core.MacrosUnsaved());
  EXPECT_EQ(repeatModeInFile(), 1);
  EXPECT_EQ(SetRegionName(window), "Set repeat count");

  // Exit Driver asks while changes are unwritten: Cancel goes on, Discard ends without them.
  editor.ToggleRepeatMode();
  QAction* exitDriver = nullptr;
  for (QAction* item : window.tray().Popup()->actions())
    if (item->data().toInt() == kCommandExitDriverEn) exitDriver = item;
  ASSERT_NE(exitDriver, nullptr);
  answers = {QMessageBox::Cancel, QMessageBox::Discard};
  exitDriver->trigger();
  EXPECT_FALSE(run.core.HasEnded());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("The macros have changes that are not saved. Save them "
                                         "before the driver exits?"));
  exitDriver->trigger();
  EXPECT_TRUE(run.core.HasEnded());
  EXPECT_EQ(repeatModeInFile(), 1);
}

TEST(MacroPageInWindow, AnEndBySignalOrRemovalWritesTheRecordingInProgress) {
  test::TempDir folder;
  WriteBoundMacros(folder);
  WindowOnVirtualMouse run(folder);
  ASSERT_TRUE(run.core.Start());
  run.window.show();
  run.window.skin().dispatch().EnterAdvancedPage();
  MacroPage& page = *run.window.macroPage();
  page.recorder().ToggleRecording();
  ASSERT_TRUE(page.recorder().Recording());
  constexpr int kEvK = 37;
  TapKey(run.window, Qt::Key_K, kEvK, QStringLiteral("k"));
  run.core.ExitDriver();  // what SIGTERM and SIGHUP run
  MacroStore store;
  test::FakeShell shell;
  LoadMacroFile(folder.path() + "/Macro_EN.dat", store, shell);
  EXPECT_EQ(store.userSlots[4].eventCount, 2);
  EXPECT_EQ(store.userSlots[4].events[0].code, 14);  // K
}
}  // namespace
}  // namespace kestran
