/*
 * Exercises the event list's right-click menu and delay editing on a real store and editor, with a
 * fake view and shell. RightButtonUp turns a pixel position into a row and records the slot and
 * event as context; RunCommand later acts on that context, changes the store and has the view's
 * rows rebuilt. Event i takes row 2i and its delay row 2i + 1, but the last event has no delay
 * row, so three events give five rows. A delay edit takes three steps: the command requests the
 * editor, BeginDelayEdit admits the row, and CommitDelayEdit reads the row's text back into the
 * store.
 */
#include "macro/EventContext.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FakeEditorView.h"
#include "support/FakeShell.h"

namespace kestran {
namespace {

constexpr uint8_t kUsageA = 4, kUsageB = 5, kUsageC = 6;
constexpr int kRowHeight = 16;

using Ev = test::SlotEvent;

// Macro "m" (A down, A up, B down: five rows) and the empty macro "e".
struct Page {
  explicit Page(int macro = 0) {
    MacroSlot& m = store.userSlots[0];
    SetMacroName(m, u"m");
    const Ev events[] = {{kUsageA, 1, 40}, {kUsageA, 2, 50}, {kUsageB, 1, 60}};
    m.eventCount = 3;
    for (int i = 0; i < 3; ++i) {
      m.events[i] = {events[i].code, events[i].action};
      m.SetDelay(i, events[i].delay);
    }
    SetMacroName(store.userSlots[1], u"e");
    store.macroNum = 2;
    store.currentMacro = macro;
    // Comes last because it fills the view from the store, including which macro is selected.
    editor.RefreshMacroList();
  }
  // A right click on row `row` (scrolled by `scroll` rows), then the command.
  bool RightClick(int row, int scroll = 0) {
    // The 3 pixels put the click inside the row: row 3 scrolled by 2 gives y = 19, and 19 / 16 + 2
    // is row 3 again.
    return context.RightButtonUp(kRowHeight, scroll, (row - scroll) * kRowHeight + 3);
  }
  std::vector<Ev> Events(int slot) const { return test::EventsOf(store.userSlots[size_t(slot)]); }
  // The editor and the context hold references to the members above them, so this order of
  // declaration matters.
  MacroStore store;
  test::FakeView view;
  test::FakeShell shell;
  MacroEditor editor{store, view};
  EventContext context{store, editor, view, shell};
};

TEST(EventContext, TheEightCommandsInBothLanguagesShareTheirHandlers) {
  std::set<int32_t> ids;
  int commands = 0, popups = 0;
  for (const ContextMenuEntry& e : ContextMenuEntries()) {
    // An id of -1 marks an entry that only opens a submenu and has no command.
    if (e.englishId == -1) {
      ++popups;
      continue;
    }
    ++commands;
    ids.insert(e.englishId);
    ids.insert(e.chineseId);
    // Compares pointers: both ids must lead to the very same entry.
    EXPECT_EQ(ContextMenuEntryForId(e.englishId), ContextMenuEntryForId(e.chineseId));
    EXPECT_NE(e.command, ContextCommand::None);
  }
  EXPECT_EQ(commands, 14);
  EXPECT_EQ(popups, 9);
  // 14 commands with two ids each; a shared id would make the set smaller.
  EXPECT_EQ(ids.size(), 28u);
  EXPECT_EQ(ContextMenuEntryForId(32809)->command, ContextCommand::InsertAfter);
  EXPECT_EQ(ContextMenuEntryForId(32833)->code, kMouseMiddle);
  EXPECT_EQ(ContextMenuEntryForId(32835)->command, ContextCommand::ModifyDelay);
  EXPECT_EQ(ContextMenuEntryForId(32781)->command, ContextCommand::Delete);
  EXPECT_EQ(ContextMenuEntryForId(32801), nullptr);  // a tray command
  // The submenu entries carry -1 themselves, yet a lookup must not return one of them.
  EXPECT_EQ(ContextMenuEntryForId(-1), nullptr);
}

// The event is row / 2. Forward inserts before it and Backward after it: row 3 is event 1, so
// Forward puts the new event at index 1, while Backward on row 4, event 2, puts it at index 3. A
// new event gets a delay of 30. The selection moves two rows, one event's worth, down on insert
// and up on delete, but not below 0.
TEST(EventContext, CommandsOnEventAndDelayRows) {
  constexpr Ev a1{kUsageA, 1, 40}, a2{kUsageA, 2, 50}, b1{kUsageB, 1, 60};
  const struct {
    const char* name;
    int macro;
    int row;
    int scroll;
    int32_t command;
    std::vector<Ev> events;
    // May lie past the end of the list: Forward on the empty macro selects row 4 although only one
    // row exists.
    int selectedRow;
    int rows;
  } cases[] = {
      {"Add Forward, Left, Down on row 3 (delay of event 1)",
       0,
       3,
       0,
       32802,
       {a1, {kMouseLeft, 1, 30}, a2, b1},
       5,
       7},
      {"the same in Chinese", 0, 3, 0, 32817, {a1, {kMouseLeft, 1, 30}, a2, b1}, 5, 7},
      {"Add Backward, Mid, Up on row 4 (the last event) gives it a delay row",
       0,
       4,
       0,
       32814,
       {a1, a2, b1, {kMouseMiddle, 2, 30}},
       6,
       7},
      {"Add Backward, Right, Down on an event row inserts after it",
       0,
       2,
       0,
       32831,
       {a1, a2, {kMouseRight, 1, 30}, b1},
       4,
       7},
      {"a scrolled list counts the rows above",
       0,
       3,
       2,
       32803,
       {a1, {kMouseLeft, 2, 30}, a2, b1},
       5,
       7},
      {"Add Backward on an empty list inserts at 0 and selects row 0",
       1,
       2,
       0,
       32810,
       {{kMouseLeft, 2, 30}},
       0,
       1},
      {"Add Forward on an empty list inserts at 0, row plus 2",
       1,
       2,
       0,
       32806,
       {{kMouseMiddle, 1, 30}},
       4,
       1},
      {"Delete on row 2 moves the selection to 0", 0, 2, 0, 32781, {a1, b1}, 0, 3},
      {"Delete on row 3 (the delay of event 1) deletes event 1", 0, 3, 0, 32836, {a1, b1}, 1, 3},
      {"Delete of the last event", 0, 4, 0, 32781, {a1, a2}, 2, 3},
      {"Delete on an empty list", 1, 0, 0, 32781, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(c.macro);
    // True means the menu is to be shown, which also holds for an empty list.
    EXPECT_TRUE(page.RightClick(c.row, c.scroll));
    EXPECT_EQ(page.context.ContextSlot, c.macro);
    page.context.RunCommand(c.command);
    EXPECT_EQ(page.Events(c.macro), c.events);
    EXPECT_EQ(page.editor.SelectedRow, c.selectedRow);
    EXPECT_EQ(int(page.view.events.size()), c.rows);
    EXPECT_TRUE(page.shell.messages.empty());
  }
}

// The context is set by hand because this page has five rows and row 7 cannot be clicked.
TEST(EventContext, DeleteFromRowSevenMovesTheSelectionToFive) {
  Page page;
  page.editor.SelectedRow = 7;
  page.context.ContextSlot = 0;
  page.context.ContextEvent = 1;
  page.context.RunCommand(32781);
  EXPECT_EQ(page.editor.SelectedRow, 5);
}

// A click below the rows shows no menu and clears the selection. During recording, neither the
// click nor a command may change anything.
TEST(EventContext, MenuShowsOnlyOverRowsOrAnEmptyListAndNeverWhileRecording) {
  Page page;
  EXPECT_FALSE(page.RightClick(5));  // below the last row
  EXPECT_EQ(page.view.eventSel, -1);
  EXPECT_EQ(page.context.ContextEvent, 0);
  EXPECT_EQ(page.context.ContextRowCount, 5);

  page.editor.Recording = true;
  page.editor.SelectedRow = 1;
  EXPECT_FALSE(page.RightClick(4));
  EXPECT_EQ(page.editor.SelectedRow, 1);
  // Points at an existing event, so it is not a bad index that stops the delete.
  page.context.ContextEvent = 0;
  page.context.RunCommand(32781);
  EXPECT_EQ(page.Events(0).size(), 3u);

  // Without macros there is no slot to act on.
  Page none;
  // Only the view is emptied. The store keeps its three events, which shows that the command
  // touched none of them.
  none.view.macros.clear();
  none.view.macroSel = -1;
  EXPECT_TRUE(none.RightClick(3));
  EXPECT_EQ(none.context.ContextSlot, -1);
  none.context.RunCommand(32802);
  EXPECT_EQ(none.Events(0).size(), 3u);
}

TEST(EventContext, InsertIntoAFullMacroShowsOverflowAndKeepsTheSelection) {
  Page page;
  // Set after the view was filled, so the list still has its five rows and row 3 can be clicked.
  page.store.userSlots[0].eventCount = kMaxInsertedEvents;
  page.RightClick(3);
  page.context.RunCommand(32809);
  EXPECT_EQ(page.shell.messages, std::vector<std::string>{"Overflow!!!"});
  EXPECT_EQ(page.editor.SelectedRow, 3);
  EXPECT_EQ(page.store.userSlots[0].eventCount, kMaxInsertedEvents);
}

// Leading blanks are skipped and digits are read up to the first other character, so "  12ms 5ms"
// gives 12. A value too large for 16 bits becomes 65535, a negative one 0, and text without a
// number leaves the old delay.
TEST(EventContext, ModifyDelayOpensTheEditorOnDelayRowsAndTheCommitStoresTheTypedValue) {
  const struct {
    int row;
    bool opens;
    std::string typed;  // the row's text after the edit
    uint16_t delay;     // of event row / 2 afterwards
  } cases[] = {
      {3, true, "250", 250},       {3, true, "80ms", 80},
      {1, true, "    40ms", 40},                               // Escape: the row keeps its text
      {1, true, "fast", 40},       {1, true, "70000", 65535},  // not a number: kept
      {1, true, "  12ms 5ms", 12}, {1, true, "-5", 0},
      {1, true, "ms", 40},         {2, false, "", 60},
      {0, false, "", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Page page;
    page.RightClick(c.row);
    // Odd and even rows use different ids, so the command is tried in both languages.
    page.context.RunCommand(c.row % 2 ? 32780 : 32835);
    EXPECT_EQ(page.view.delayEdits, c.opens ? 1 : 0);
    if (!c.opens) continue;
    ASSERT_TRUE(page.context.BeginDelayEdit(c.row));
    page.view.events[size_t(c.row)] = c.typed;  // as the in-place editor leaves it
    page.context.CommitDelayEdit(c.row);
    EXPECT_EQ(page.store.userSlots[0].Delay(c.row / 2), c.delay);
    EXPECT_EQ(page.view.events[size_t(c.row)], DelayRowText(c.delay)) << "the list is rebuilt";
  }
  // Modify Delay on an empty list opens nothing.
  Page empty(1);
  empty.RightClick(0);
  empty.context.RunCommand(32780);
  EXPECT_EQ(empty.view.delayEdits, 0);
}

TEST(EventContext, TheDelayEditorOpensOnlyOverDelayRowsAndCommitsIntoTheRowItOpenedOn) {
  Page page;
  page.RightClick(0);  // context: "m", event 0
  // Refused are rows outside the list, -1 and 5, and the event rows 0, 2 and 4.
  for (int row : {-1, 0, 2, 4, 5}) EXPECT_FALSE(page.context.BeginDelayEdit(row)) << row;
  // A commit for another row than the open edit's stores nothing.
  ASSERT_TRUE(page.context.BeginDelayEdit(3));
  page.view.events[1] = "7";
  // The refused commit leaves the edit on row 3 open, so the next commit still works. That one
  // lands in event 1 although the context names event 0: the row decides.
  page.context.CommitDelayEdit(1);
  EXPECT_EQ(page.Events(0)[0].delay, 40);
  page.view.events[3] = "7";
  page.context.CommitDelayEdit(3);
  EXPECT_EQ(page.Events(0)[1].delay, 7);
  EXPECT_EQ(page.Events(0)[0].delay, 40);
  // While recording it never opens.
  page.editor.Recording = true;
  // Row 1 is a delay row, so only the recording can be the reason for the refusal.
  EXPECT_FALSE(page.context.BeginDelayEdit(1));
}

}  // namespace
}  // namespace kestran
