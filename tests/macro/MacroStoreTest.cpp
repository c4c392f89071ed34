/*
 * Exercises the byte layout of a macro slot and the functions that edit, name and look up macros
 * in a MacroStore. Tests build their own store or slot, change it through one function and compare
 * the slot's contents afterwards. Fill gives neighbouring events different codes and delays, so an
 * event that moved without its delay, or did not move at all, shows up in the comparison.
 */
#include "macro/MacroStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeShell.h"

namespace kestran {
namespace {

// Slot 0 with events (code 10+k, press, delay 100+k) for k < n.
void Fill(MacroStore& store, int n) {
  MacroSlot& s = store.userSlots[0];
  s.eventCount = uint8_t(n);
  for (int k = 0; k < n; ++k) {
    // With the largest count used here, 255, the code wraps in its byte (k = 246 gives 0), while
    // the delay reaches 354 and so needs both of its bytes.
    s.events[k] = {uint8_t(10 + k), kActionPress};
    s.SetDelay(k, uint16_t(100 + k));
  }
}

TEST(MacroSlotLayout, DelaysAreLittleEndianAfterAllCodeActionPairs) {
  MacroSlot slot{};
  slot.events[1] = {4, 2};
  slot.SetDelay(1, 0x1234);
  slot.SetRepeatCount(0x0102);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&slot);
  // The repeat count lies at bytes 41 and 42, low byte first. The pairs start at 44 and take 2 *
  // 255 = 510 bytes, so the delays start at 554; event 1 is at offset 2 in both arrays.
  EXPECT_EQ(bytes[41], 0x02);
  EXPECT_EQ(bytes[42], 0x01);
  EXPECT_EQ(bytes[44 + 2], 4);
  EXPECT_EQ(bytes[44 + 3], 2);
  EXPECT_EQ(bytes[554 + 2], 0x34);
  EXPECT_EQ(bytes[554 + 3], 0x12);
}

TEST(InsertEvent, AtEndAppendsAtZeroShiftsEverythingWithDelays) {
  test::FakeShell shell;
  MacroStore store;
  Fill(store, 3);
  ASSERT_TRUE(InsertEvent(store, 0, 3, 240, kActionPress, shell));
  MacroSlot& s = store.userSlots[0];
  EXPECT_EQ(s.eventCount, 4);
  EXPECT_EQ(s.Event(3).code, 240);
  EXPECT_EQ(s.Event(3).delay, kDefaultEventDelay);
  EXPECT_EQ(s.Event(2).code, 12);  // nothing moved

  ASSERT_TRUE(InsertEvent(store, 0, 0, 241, kActionRelease, shell));
  EXPECT_EQ(s.eventCount, 5);
  EXPECT_EQ(s.Event(0).code, 241);
  EXPECT_EQ(s.Event(0).action, kActionRelease);
  // The literal pins the value of the default delay, which the first insert checked only through
  // its constant.
  EXPECT_EQ(s.Event(0).delay, 30);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s.Event(k + 1).code, 10 + k);
    EXPECT_EQ(s.Event(k + 1).delay, 100 + k);
  }
  EXPECT_EQ(s.Event(4).code, 240);
  EXPECT_TRUE(shell.messages.empty());
}

TEST(InsertEvent, RefusesFrom254EventsWithOverflowMessage) {
  struct Case {
    int count;
    bool accepted;
  };
  // 253 is the last count that accepts an insert, so inserting alone fills a slot to 254 events. A
  // slot that already holds 255 is refused as well, and a refusal must leave both the count and
  // the first event as they were.
  for (Case c : {Case{253, true}, Case{254, false}, Case{255, false}}) {
    test::FakeShell shell;
    MacroStore store;
    Fill(store, c.count);
    EXPECT_EQ(InsertEvent(store, 0, 0, 4, kActionPress, shell), c.accepted) << c.count;
    EXPECT_EQ(store.userSlots[0].eventCount, c.accepted ? c.count + 1 : c.count);
    EXPECT_EQ(store.userSlots[0].Event(0).code, c.accepted ? 4 : 10);
    EXPECT_EQ(shell.messages,
              c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"Overflow!!!"});
  }
}

TEST(InsertEvent, OutOfRangeSlotOrPositionChangesNothing) {
  test::FakeShell shell;
  MacroStore store;
  EXPECT_FALSE(InsertEvent(store, 13, 0, 4, 1, shell));
  EXPECT_FALSE(InsertEvent(store, -1, 0, 4, 1, shell));
  // A slot has room for 255 events, so 255 is one past the last index, 254.
  EXPECT_FALSE(InsertEvent(store, 0, 255, 4, 1, shell));
  EXPECT_FALSE(InsertEvent(store, 0, -1, 4, 1, shell));
  EXPECT_EQ(store.userSlots[0].eventCount, 0);
}

TEST(DeleteEvent, MovesLaterEventsDownAndLeavesStaleBytes) {
  MacroStore store;
  Fill(store, 3);
  DeleteEvent(store, 0, 0);
  MacroSlot& s = store.userSlots[0];
  ASSERT_EQ(s.eventCount, 2);
  EXPECT_EQ(s.Event(0).code, 11);
  EXPECT_EQ(s.Event(0).delay, 101);
  EXPECT_EQ(s.Event(1).code, 12);

  MacroStore one;
  Fill(one, 1);
  DeleteEvent(one, 0, 0);
  EXPECT_EQ(one.userSlots[0].eventCount, 0);
  EXPECT_EQ(one.userSlots[0].Event(0).code, 10);  // stale, ignored

  // Deleting from an empty slot must not step the count below zero, which in a single byte would
  // read as 255 events.
  MacroStore empty;
  DeleteEvent(empty, 0, 0);
  EXPECT_EQ(empty.userSlots[0].eventCount, 0);

  MacroStore last;
  Fill(last, 3);
  DeleteEvent(last, 0, 7);  // beyond the end: only the count drops
  EXPECT_EQ(last.userSlots[0].eventCount, 2);
  EXPECT_EQ(last.userSlots[0].Event(1).code, 11);
}

TEST(SetEventDelay, KeepsLow16Bits) {
  struct Case {
    int32_t value;
    uint16_t stored;
  };
  for (Case c :
       {Case{70000, 4464}, Case{65535, 65535}, Case{1000, 1000}, Case{0, 0}, Case{-1, 0x00FF}}) {
    MacroStore store;
    // Event 5 lies beyond the count of this empty slot, yet its delay is stored. 70000 does not
    // fit in 16 bits and becomes 70000 - 65536 = 4464.
    SetEventDelay(store, 0, 5, c.value);
    EXPECT_EQ(store.userSlots[0].Delay(5), c.stored) << c.value;
  }
}

TEST(MacroName, LongNamesAreCutTo19UnitsAndTailBytesStay) {
  MacroSlot slot{};
  // The filler shows which bytes get written: "AB" takes four and its terminator two, so byte 6
  // must still hold 0xEE.
  for (uint8_t& b : slot.name) b = 0xEE;
  SetMacroName(slot, u"AB");
  EXPECT_EQ(slot.name[0], 'A');
  EXPECT_EQ(slot.name[2], 'B');
  EXPECT_EQ(slot.name[4], 0);
  EXPECT_EQ(slot.name[5], 0);
  EXPECT_EQ(slot.name[6], 0xEE);
  EXPECT_EQ(MacroName(slot), u"AB");

  // The 40-byte field has room for 20 UTF-16 units; 19 go to the name and the last, bytes 38 and
  // 39, to the terminator.
  SetMacroName(slot, u"abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(MacroName(slot), u"abcdefghijklmnopqrs");
  EXPECT_EQ(slot.name[38], 0);
  EXPECT_EQ(slot.name[39], 0);

  // A surrogate pair straddling the cut is dropped whole.
  std::u16string withPair(18, u'x');
  // The pair needs units 19 and 20, but only 19 fit. Keeping its first half would leave an
  // unpaired surrogate in the name.
  withPair += u"\U0001F600";
  SetMacroName(slot, withPair);
  EXPECT_EQ(MacroName(slot), std::u16string(18, u'x'));

  // A file may leave no terminator: the name stops at the field's end.
  for (int i = 0; i < kNameBytes; i += 2) slot.name[i] = 'z', slot.name[i + 1] = 0;
  EXPECT_EQ(MacroName(slot).size(), 20u);
}

TEST(FindMacroByName, ExactCaseSensitiveMatchAmongUserMacros) {
  MacroStore store;
  store.macroNum = 3;
  SetMacroName(store.userSlots[0], u"Jump");
  SetMacroName(store.userSlots[1], u"Reload");
  SetMacroName(store.userSlots[2], u"Strafe");
  SetMacroName(store.userSlots[3], u"Hidden");  // beyond macroNum
  EXPECT_EQ(FindMacroByName(store, u"Strafe"), 2);
  // A miss returns macroNum, here 3, so a result is a match only when it is below macroNum. With
  // macroNum 0 even an empty name is a miss, and 0 is returned.
  EXPECT_EQ(FindMacroByName(store, u"strafe"), 3);
  EXPECT_EQ(FindMacroByName(store, u"Hidden"), 3);
  store.macroNum = 0;
  EXPECT_EQ(FindMacroByName(store, u""), 0);
}

TEST(MacroForCode, UserAndConstantRangesAndRepetitions) {
  MacroStore store;
  store.macroNum = 3;
  // A user code maps to slot code - 41, so 52 gives slot 11; a constant code maps to code - 31, so
  // 38 gives slot 7. Codes outside both ranges give a null slot, which a caller has to check for.
  EXPECT_EQ(MacroForCode(store, 41).slot, &store.userSlots[0]);
  EXPECT_EQ(MacroForCode(store, 45).slot, &store.userSlots[4]);  // no check against macroNum
  EXPECT_EQ(MacroForCode(store, 52).slot, &store.userSlots[11]);
  EXPECT_TRUE(MacroForCode(store, 52).user);
  EXPECT_EQ(MacroForCode(store, 31).slot, &store.constSlots[0]);
  EXPECT_EQ(MacroForCode(store, 38).slot, &store.constSlots[7]);
  EXPECT_FALSE(MacroForCode(store, 38).user);
  for (int code : {0, 30, 39, 40, 53, -1, 255}) EXPECT_EQ(MacroForCode(store, code).slot, nullptr);

  MacroSlot slot{};
  slot.repeatMode = 1;
  slot.SetRepeatCount(5);
  EXPECT_EQ(RepetitionsFor(slot, true, 0), 5);
  // Passing 1 as the last argument replaces the stored count of 5 with 10000, but only for a user
  // macro: the next line expects a single run although the slot has repeating on.
  EXPECT_EQ(RepetitionsFor(slot, true, 1), 10000);
  EXPECT_EQ(RepetitionsFor(slot, false, 1), 1);
  slot.repeatMode = 7;  // any non-zero value repeats
  EXPECT_EQ(RepetitionsFor(slot, true, 0), 5);
  // With repeating on, a stored count of 0 means no run at all; with repeating off the count is
  // ignored and the macro runs once.
  slot.SetRepeatCount(0);
  EXPECT_EQ(RepetitionsFor(slot, true, 0), 0);
  slot.repeatMode = 0;
  EXPECT_EQ(RepetitionsFor(slot, true, 0), 1);
}

}  // namespace
}  // namespace kestran
