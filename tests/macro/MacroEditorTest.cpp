/*
 * Exercises the editing operations of the macro page without a real window. A store with three
 * prepared macros and a fake view are joined by an editor; each test sets a selection, a text or a
 * flag, calls an operation and reads back the store, the view and the press and release counts.
 * The selected row travels from the view into store.currentMacro when a macro is selected, and
 * from the store into the view when the macro list is refreshed. One test also applies a repeat
 * count to a file and loads it again.
 */
#include "macro/MacroEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEditorView.h"
#include "macro/MacroFile.h"
#include "support/FakeShell.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

// Key codes as a slot stores them; the event rows show 4 as A and 5 as B.
constexpr uint8_t kUsageA = 4, kUsageB = 5;

// User slot `slot` named `name` holding the given events.
void Put(MacroStore& store, int slot, std::u16string_view name,
         const std::vector<MacroEvent>& events, uint8_t repeatMode = 0, uint16_t count = 1) {
  // Overwrites the slot in place. Events past the new count keep their old bytes, so eventCount
  // alone decides what belongs to the macro, and the list must fit the slot's event array.
  MacroSlot& s = store.userSlots[size_t(slot)];
  SetMacroName(s, name);
  s.repeatMode = repeatMode;
  s.SetRepeatCount(count);
  s.eventCount = uint8_t(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    s.events[i] = {events[i].code, events[i].action};
    // An event holds only code and action here; its delay goes in through SetDelay.
    s.SetDelay(int(i), events[i].delay);
  }
}

struct MacroEditorTest : ::testing::Test {
  // Three macros: "one" (A down/up, B down), "two" (no events, repeat 5), "three" (B up).
  void SetUp() override {
    // The delay of 7 on the last event is there to prove that it never appears as a row.
    Put(store, 0, u"one",
        {{kUsageA, kActionPress, 30}, {kUsageA, kActionRelease, 45}, {kUsageB, kActionPress, 7}});
    // Repeat mode 1 and count 5 are stored although there are no events, so a test can tell the
    // stored count from the "1" the box shows for an empty macro.
    Put(store, 1, u"two", {}, 1, 5);
    Put(store, 2, u"three", {{kUsageB, kActionRelease, 30}}, 1, 9);
    store.macroNum = 3;
  }
  MacroStore store;
  test::FakeView view;
  // Members are built in the order of declaration, so store and view must stay above the editor
  // that is given them.
  MacroEditor editor{store, view};
};

TEST_F(MacroEditorTest, EventRowsAlternateEventsAndDelaysWithoutTheLastDelay) {
  // Both values are wrong for slot 0 on purpose: the refresh has to replace the text and disable
  // the box.
  view.SetRepeatText("77");
  view.SetRepeatEnabled(true);
  editor.SelectedRow = 2;
  editor.RefreshEventList(0);
  // Three events give 2 * 3 - 1 = 5 rows: event i sits at row 2 * i with its delay below it,
  // except after the last event.
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"A[↓]", "    30ms", "A[↑]", "    45ms", "B[↓]"}));
  EXPECT_EQ(editor.DownCount, 2);
  EXPECT_EQ(editor.UpCount, 1);
  EXPECT_EQ(view.eventSel, 2);
  // repeatMode 0 shows a disabled "1".
  EXPECT_EQ(view.repeat, "1");
  EXPECT_FALSE(view.repeatEnabled);

  // Out-of-range SelectedRow selects nothing; while recording the last row is selected.
  editor.SelectedRow = 9;
  editor.RefreshEventList(0);
  EXPECT_EQ(view.eventSel, -1);
  // SelectedRow is still 9. Recording overrides it, and the single event of slot 2 makes row 0 the
  // last one.
  editor.Recording = true;
  editor.RefreshEventList(2);
  EXPECT_EQ(view.events, std::vector<std::string>{"B[↑]"});
  EXPECT_EQ(view.eventSel, 0);
  EXPECT_EQ(view.repeat, "9");
  EXPECT_TRUE(view.repeatEnabled);
  EXPECT_EQ(editor.DownCount, 0);
  EXPECT_EQ(editor.UpCount, 1);
}

TEST_F(MacroEditorTest, OtherActionsHaveNoArrowAndSlotsOutsideTheStoreShowNothing) {
  EXPECT_EQ(EventRowText({kUsageA, 0, 0}), "A");
  EXPECT_EQ(EventRowText({kUsageA, 3, 0}), "A");
  // 65535 is the largest delay a 16-bit field can hold.
  EXPECT_EQ(DelayRowText(65535), "    65535ms");
  // The old row shows that a slot index just below or just past the store clears the list instead
  // of leaving it as it was.
  view.events = {"stale"};
  editor.RefreshEventList(-1);
  editor.RefreshEventList(kStoreSlots);
  EXPECT_TRUE(view.events.empty());
}

TEST_F(MacroEditorTest, SelectingAMacroWithoutEventsKeepsTheRepeatBox) {
  editor.RefreshMacroList();  // currentMacro 0
  EXPECT_EQ(view.macros, (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_EQ(view.macroSel, 0);
  EXPECT_EQ(view.name, u"one");
  EXPECT_EQ(view.events.size(), 5u);

  view.macroSel = 1;  // "two": repeat 5, no events
  editor.SelectMacro();
  EXPECT_EQ(store.currentMacro, 1);
  EXPECT_EQ(view.name, u"two");
  EXPECT_TRUE(view.events.empty());
  // The slot still holds mode 1 and count 5; without events the box shows "1" and is disabled.
  EXPECT_EQ(view.repeat, "1");
  EXPECT_FALSE(view.repeatEnabled);

  // Raising the event count is enough to bring the stored 5 back, so showing the empty macro did
  // not overwrite it.
  store.userSlots[1].eventCount = 1;
  editor.SelectMacro();
  EXPECT_EQ(view.repeat, "5");
  EXPECT_TRUE(view.repeatEnabled);
}

TEST_F(MacroEditorTest, RefreshMacroListClampsTheCurrentMacro) {
  // With three macros, 7 is pulled down to the last index, 2, and -3 is raised to 0.
  for (int current : {7, -3}) {
    store.currentMacro = current;
    editor.RefreshMacroList();
    const int expected = current > 0 ? 2 : 0;
    EXPECT_EQ(store.currentMacro, expected);
    EXPECT_EQ(view.macroSel, expected);
  }
  // Without macros nothing of the macro shown before stays: no name, no rows, no counts.
  EXPECT_FALSE(view.events.empty());
  store.macroNum = 0;
  // With no macros there is no valid index to clamp to, so the 5 stays.
  store.currentMacro = 5;
  editor.RefreshMacroList();
  EXPECT_TRUE(view.macros.empty());
  EXPECT_EQ(store.currentMacro, 5);
  EXPECT_TRUE(view.events.empty());
  EXPECT_EQ(view.name, u"");
  EXPECT_EQ(view.repeat, "1");
  EXPECT_FALSE(view.repeatEnabled);
  EXPECT_EQ(editor.DownCount + editor.UpCount, 0);
}

TEST_F(MacroEditorTest, AddMacroAppendsAnEmptyMacroAndShowsAnExistingOne) {
  editor.RefreshMacroList();
  // A slot used before (an older, larger file) starts empty: its events would play.
  Put(store, 3, u"old", {{kUsageA, kActionPress, 30}}, 1, 4);
  view.name = u"new";
  editor.AddMacro();
  EXPECT_EQ(store.macroNum, 4);
  EXPECT_EQ(store.currentMacro, 3);
  EXPECT_EQ(MacroName(store.userSlots[3]), u"new");
  // The name comes from the view's box, while events, mode and count go back to 0, 0 and 1
  // whatever the slot held.
  EXPECT_EQ(store.userSlots[3].eventCount, 0);
  EXPECT_EQ(store.userSlots[3].repeatMode, 0);
  EXPECT_EQ(store.userSlots[3].RepeatCount(), 1);
  EXPECT_EQ(view.macros.back(), u"new");
  EXPECT_EQ(view.macroSel, 3);
  EXPECT_TRUE(view.events.empty());

  // An existing name selects that macro and shows it, events included.
  view.name = u"two";
  editor.AddMacro();
  EXPECT_EQ(store.macroNum, 4);
  EXPECT_EQ(view.macros.size(), 4u);
  EXPECT_EQ(store.currentMacro, 1);
  EXPECT_EQ(view.macroSel, 1);
  EXPECT_EQ(view.name, u"two");
  // For a macro without events 2 * 0 - 1 is -1, which the maximum turns into 0 rows.
  EXPECT_EQ(view.events.size(), size_t(std::max(2 * store.userSlots[1].eventCount - 1, 0)));

  // A name longer than a slot holds is cut, and the cut name is found again.
  view.name = u"abcdefghijklmnopqrstuvwxyz";
  editor.AddMacro();
  // The second call must find the macro added by the first, so the count goes from 4 to 5 and not
  // to 6. The stored name keeps 19 characters, a to s.
  editor.AddMacro();
  EXPECT_EQ(store.macroNum, 5);
  EXPECT_EQ(view.macros.back(), u"abcdefghijklmnopqrs");
}

TEST_F(MacroEditorTest, AddMacroRefusesAnEmptyNameAndAThirteenthMacro) {
  view.name = u"";
  editor.AddMacro();
  EXPECT_EQ(store.macroNum, 3);
  // Twelve is the limit for user macros. Slot 12 still exists in the store, so the test can check
  // that nothing was written there.
  store.macroNum = 12;
  view.name = u"x";
  editor.AddMacro();
  EXPECT_EQ(store.macroNum, 12);
  EXPECT_EQ(MacroName(store.userSlots[12]), u"");
  // The list was not filled in this test, so it would hold names if a refused add refreshed it.
  EXPECT_TRUE(view.macros.empty());
}

TEST_F(MacroEditorTest, DeleteMacroShiftsTheLaterSlotsDown) {
  editor.RefreshMacroList();
  view.macroSel = 0;
  // The row to delete is taken from the view's selection. Whole slots move down, so "three" brings
  // its event along to slot 1.
  editor.DeleteMacro();
  EXPECT_EQ(store.macroNum, 2);
  EXPECT_EQ(view.macros, (std::vector<std::u16string>{u"two", u"three"}));
  EXPECT_EQ(MacroName(store.userSlots[0]), u"two");
  EXPECT_EQ(MacroName(store.userSlots[1]), u"three");
  EXPECT_EQ(store.userSlots[1].eventCount, 1);
  // The old last slot keeps its name but loses its header.
  EXPECT_EQ(store.userSlots[2].eventCount, 0);
  EXPECT_EQ(store.userSlots[2].repeatMode, 0);
  EXPECT_EQ(store.userSlots[2].RepeatCount(), 1);
  EXPECT_EQ(store.currentMacro, 0);
  EXPECT_EQ(view.macroSel, 0);
  EXPECT_EQ(view.name, u"two");

  view.macroSel = 1;  // the last row: j = 0
  editor.DeleteMacro();
  EXPECT_EQ(view.macros, std::vector<std::u16string>{u"two"});
  EXPECT_EQ(view.macroSel, 0);
  EXPECT_EQ(view.name, u"two");
}

TEST_F(MacroEditorTest, DeletingTheOnlyMacroEmptiesThePage) {
  // Lowering the count hides slots 1 and 2 without clearing them; they must not turn up after the
  // delete.
  store.macroNum = 1;
  editor.RefreshMacroList();
  // Enabled by hand, so the later check proves that the delete disables the box.
  view.repeatEnabled = true;
  editor.DeleteMacro();
  EXPECT_EQ(store.macroNum, 0);
  EXPECT_TRUE(view.macros.empty());
  EXPECT_EQ(view.name, u"");
  EXPECT_EQ(view.repeat, "1");
  EXPECT_FALSE(view.repeatEnabled);
  EXPECT_TRUE(view.events.empty());
  editor.DeleteMacro();  // empty list: nothing
  EXPECT_EQ(store.macroNum, 0);
}

TEST_F(MacroEditorTest, AddAndDeleteMacroDoNothingWhileRecording) {
  editor.RefreshMacroList();
  const int selected = view.macroSel;
  // With this flag set, slots, count and list stay put, so the index of the slot being recorded
  // remains right.
  editor.Recording = true;
  editor.DeleteMacro();
  EXPECT_EQ(store.macroNum, 3);
  EXPECT_EQ(view.macros.size(), 3u);
  view.name = u"new";
  editor.AddMacro();
  EXPECT_EQ(store.macroNum, 3);
  EXPECT_EQ(view.macroSel, selected);
}

TEST_F(MacroEditorTest, ApplyRepeatCountCorrectsTheBoxAndSavesTheFile) {
  test::TempDir dir;
  const std::string path = dir / "Macro_EN.dat";
  store.currentMacro = 0;  // repeatMode 0: the count is stored all the same
  struct Case {
    std::string text;
    uint16_t stored;
    std::string shown;
  };
  // Zero, negative and unreadable text become 1, and larger numbers become 65535; in these cases
  // the box is rewritten. For " 12x" the leading number 12 is stored and the text stays as typed.
  for (const Case& c :
       {Case{"0", 1, "1"}, Case{"abc", 1, "1"}, Case{"-4", 1, "1"}, Case{"70000", 65535, "65535"},
        Case{"65536", 65535, "65535"}, Case{"65535", 65535, "65535"}, Case{" 12x", 12, " 12x"}}) {
    view.repeat = c.text;
    editor.ApplyRepeatCount(path);
    EXPECT_EQ(store.userSlots[0].RepeatCount(), c.stored) << c.text;
    EXPECT_EQ(view.repeat, c.shown) << c.text;
  }
  // A fresh store shows what reached the disk: the last case left 12 in slot 0.
  MacroStore loaded;
  test::FakeShell shell;
  LoadMacroFile(path, loaded, shell);
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(loaded.macroNum, 3);
  EXPECT_EQ(loaded.userSlots[0].RepeatCount(), 12);
}

TEST_F(MacroEditorTest, ToggleRepeatModeSwitchesTheBox) {
  store.currentMacro = 2;  // repeatMode 1, count 9
  editor.ToggleRepeatMode();
  EXPECT_EQ(store.userSlots[2].repeatMode, 0);
  EXPECT_EQ(view.repeat, "1");
  EXPECT_FALSE(view.repeatEnabled);
  // The count of 9 survives mode 0, in which the box only displays "1", and returns with the
  // second toggle.
  editor.ToggleRepeatMode();
  EXPECT_EQ(store.userSlots[2].repeatMode, 1);
  EXPECT_EQ(view.repeat, "9");
  EXPECT_TRUE(view.repeatEnabled);
  EXPECT_EQ(view.invalidations, 2);
}

TEST_F(MacroEditorTest, StartStateSelectsTheLastEventRow) {
  store.currentMacro = 0;
  editor.ResetState();
  // The last of three events is at row 2 * 3 - 2 = 4; without events the row is 0, not a negative
  // number.
  EXPECT_EQ(editor.SelectedRow, 4);
  store.currentMacro = 1;
  editor.ResetState();
  EXPECT_EQ(editor.SelectedRow, 0);
}

}  // namespace
}  // namespace kestran
