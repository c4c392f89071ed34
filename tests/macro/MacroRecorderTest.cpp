/*
 * Follows key input on its way into a macro, entering the chain at several points. Evdev codes
 * become key messages in a source that remembers held keys, and a recorder turns such messages
 * into slot events while the keyboard hook is installed. The recorder tests use a fake hook, a
 * fake view and a clock set by hand, so every pause is exact. Toggling starts a recording on the
 * selected macro and a second toggle ends it; the slot's event count is written only at the end.
 * The remaining tests cover the key filter and the key tables.
 */
#include "macro/MacroRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEditorView.h"
#include "macro/KeyNames.h"

namespace kestran {
namespace {

// Stands in for the keyboard grab. Each attempt is counted, refused ones included, so a test can
// tell "never tried" from "tried and failed".
class FakeHook : public KeyboardHook {
 public:
  bool Install() override {
    ++installs;
    installed = !busy;
    return installed;
  }
  void Remove() override { installed = false; }
  bool IsInstalled() const override { return installed; }
  bool installed = false;
  bool busy = false;  // another program holds the keyboard
  int installs = 0;
};

// Messages carry virtual keys while recorded events carry usages, so 'A' goes in and 4 comes out.
constexpr uint32_t kVkA = 'A', kVkB = 'B', kVkShiftLeft = 0xA0, kVk1 = '1';
constexpr uint8_t kUsageA = 4, kUsageB = 5;

// One step of a recording: at time `at` (ms), a key message.
struct Step {
  // Only differences between these times matter to the recorded delays, so a recording may start
  // at 0.
  int64_t at;
  uint32_t message;
  uint32_t vk;
};

using Recorded = test::SlotEvent;

// A page with two user macros, "first" selected; the clock is set by each step.
struct Recording {
  Recording() {
    SetMacroName(store.userSlots[0], u"first");
    SetMacroName(store.userSlots[1], u"second");
    store.userSlots[0].eventCount = 2;  // replaced by the recording
    store.userSlots[0].repeatMode = 1;
    store.macroNum = 2;
    // Fills the view and selects row 0; recording takes its slot from the view's selection.
    editor.RefreshMacroList();
  }
  void Play(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      // The clock must be set before the message is handed over, because the recorder reads it
      // through the callback.
      now = s.at;
      recorder.RecordKeyMessage({s.message, s.vk});
    }
  }
  // Gives an empty list while a recording runs, since the slot's event count is still 0 then.
  std::vector<Recorded> Events(int slot = 0) const {
    return test::EventsOf(store.userSlots[size_t(slot)]);
  }
  MacroStore store;
  test::FakeView view;
  MacroEditor editor{store, view};
  FakeHook hook;
  int64_t now = 1000;
  // The callback captures this object's address, so a Recording must not be copied or moved. The
  // members passed in must stay declared above the recorder, as they are built first.
  MacroRecorder recorder{store, editor, view, hook, [this] { return now; }};
};

TEST(MacroRecorder, RecordsKeyMessagesAsEventsWithMeasuredPauses) {
  // A delay belongs to the event before the pause. In the first case A is pressed at 5000 and
  // released at 5120, so the press gets 120; B follows at 5400, so the release gets 280. Nothing
  // follows the last event, which gets 30, except that a lone press keeps 0. Ignored repeats do
  // not split a pause: A held from 0 to 600 gives one delay of 600.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<Recorded> events;
  } cases[] = {
      {"A then B: four events, the newest with 30",
       {{5000, kKeyDown, kVkA}, {5120, kKeyUp, kVkA}, {5400, kKeyDown, kVkB}, {5410, kKeyUp, kVkB}},
       {{kUsageA, 1, 120}, {kUsageA, 2, 280}, {kUsageB, 1, 10}, {kUsageB, 2, 30}}},
      {"auto-repeat of a held key is recorded once",
       {{0, kKeyDown, kVkA}, {500, kKeyDown, kVkA}, {533, kKeyDown, kVkA}, {600, kKeyUp, kVkA}},
       {{kUsageA, 1, 600}, {kUsageA, 2, 30}}},
      {"a single press stopped before its release keeps delay 0",
       {{0, kKeyDown, kVkA}},
       {{kUsageA, 1, 0}}},
      {"a release whose press came before the recording is not recorded",
       {{0, kKeyUp, kVkB}, {10, kKeyDown, kVkA}, {30, kKeyUp, kVkA}},
       {{kUsageA, 1, 20}, {kUsageA, 2, 30}}},
      {"a pause of two minutes is stored as 65535",
       {{0, kKeyDown, kVkA}, {120000, kKeyUp, kVkA}},
       {{kUsageA, 1, 65535}, {kUsageA, 2, 30}}},
      {"left Shift and 1 keep the side of the modifier",
       {{0, kKeyDown, kVkShiftLeft},
        {40, kKeyDown, kVk1},
        {90, kKeyUp, kVk1},
        {95, kKeyUp, kVkShiftLeft}},
       {{225, 1, 40}, {30, 1, 50}, {30, 2, 5}, {225, 2, 30}}},
      {"Return and Escape are recorded like other keys",
       {{0, kKeyDown, kVkReturn},
        {5, kKeyUp, kVkReturn},
        {7, kKeyDown, kVkEscape},
        {8, kKeyUp, kVkEscape}},
       {{40, 1, 5}, {40, 2, 2}, {41, 1, 1}, {41, 2, 30}}},
      {"presses and releases with Alt held (system kinds) are recorded",
       {{0, kSysKeyDown, 0xA4}, {10, kSysKeyDown, kVkA}, {20, kSysKeyUp, kVkA}, {30, kKeyUp, 0xA4}},
       {{226, 1, 10}, {kUsageA, 1, 10}, {kUsageA, 2, 10}, {226, 2, 30}}},
      {"a virtual key above 0xFF is ignored, press and release alike, not taken as its low byte",
       {{0, kKeyDown, 0x100 + kVkA},
        {10, kKeyDown, kVkA},
        {20, kKeyUp, 0x100 + kVkA},
        {30, kKeyUp, kVkA}},
       {{kUsageA, 1, 20}, {kUsageA, 2, 30}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so that keys left held by one case cannot affect the next.
    Recording r;
    r.recorder.ToggleRecording();
    ASSERT_TRUE(r.recorder.Recording());
    r.Play(c.steps);
    EXPECT_EQ(r.store.userSlots[0].eventCount, 0) << "the count is set only at Stop";
    r.recorder.ToggleRecording();
    EXPECT_EQ(r.Events(), c.events);
    EXPECT_FALSE(r.hook.installed);
    // Stopping also refreshes the page: n events are shown as 2 * n - 1 rows.
    EXPECT_EQ(int(r.view.events.size()), c.events.empty() ? 0 : 2 * int(c.events.size()) - 1);
  }
}

TEST(MacroRecorder, StartClearsTheSelectedMacroAndDisablesItsRepeatCount) {
  Recording r;
  // Store and view disagree at this point: the store still points at macro 0. The view's row wins
  // and the store follows it.
  r.view.macroSel = 1;
  r.store.userSlots[1].eventCount = 4;
  r.store.userSlots[1].repeatMode = 1;
  // Mode 1, count 9 and four events all differ from the cleared state, so each reset is visible.
  // The name is the one part that stays.
  r.store.userSlots[1].SetRepeatCount(9);
  r.view.repeatEnabled = true;
  r.recorder.ToggleRecording();
  EXPECT_TRUE(r.hook.installed);
  EXPECT_EQ(r.recorder.RecordSlot(), 1);
  EXPECT_EQ(r.store.currentMacro, 1);
  const MacroSlot& s = r.store.userSlots[1];
  EXPECT_EQ(MacroName(s), u"second");
  EXPECT_EQ(s.eventCount, 0);
  EXPECT_EQ(s.repeatMode, 0);
  EXPECT_EQ(s.RepeatCount(), 1);
  EXPECT_EQ(r.view.repeat, "1");
  EXPECT_FALSE(r.view.repeatEnabled);
  EXPECT_TRUE(r.view.events.empty());
  EXPECT_GT(r.view.eventFocus, 0);

  // While recording, the newest row is selected.
  r.Play({{0, kKeyDown, kVkA}, {10, kKeyUp, kVkA}});
  // Two events make rows 0, 1 (the delay) and 2, and the newest event is the last of them.
  EXPECT_EQ(r.view.eventSel, 2);
  EXPECT_EQ(r.editor.DownCount, 1);
  EXPECT_EQ(r.editor.UpCount, 1);
}

TEST(MacroRecorder, RecordWithoutMacrosDoesNothing) {
  MacroStore store;
  test::FakeView view;
  MacroEditor editor{store, view};
  FakeHook hook;
  MacroRecorder recorder{store, editor, view, hook, [] { return int64_t{0}; }};
  recorder.ToggleRecording();
  EXPECT_FALSE(recorder.Recording());
  // Without a macro to record into, the keyboard is not even requested, yet the focus still moves
  // to the event list.
  EXPECT_EQ(hook.installs, 0);
  EXPECT_GT(view.eventFocus, 0);
  // Stopping when nothing runs must be harmless, because no slot was chosen.
  recorder.StopRecording();
  EXPECT_FALSE(recorder.Recording());
}

TEST(MacroRecorder, LimitsOf108PressesAnd216EventsAndNineHeldKeys) {
  Recording r;
  r.recorder.ToggleRecording();
  // 108 taps of A..Z and digits in turn: 216 events.
  const auto key = [](int i) { return uint32_t('A' + i % 26); };
  for (int i = 0; i < 108; ++i) r.Play({{i * 10, kKeyDown, key(i)}, {i * 10 + 5, kKeyUp, key(i)}});
  // The event limit is reached exactly: 108 presses and 108 releases make 216.
  EXPECT_EQ(r.recorder.RecordCount(), 216);
  // Full: it stopped by itself, gave the keyboard back and said why.
  EXPECT_FALSE(r.recorder.Recording());
  EXPECT_FALSE(r.hook.installed);
  EXPECT_EQ(r.view.note, PageNote::RecordingFull);
  // Stopping by itself stores the event count just as a second toggle would.
  EXPECT_EQ(r.store.userSlots[0].eventCount, 216);

  // 108 presses first: a 109th press and its release are ignored, earlier releases still count.
  Recording p;
  p.recorder.ToggleRecording();
  // Z, Y, X, W and D stay held.
  const auto held = [](int i) { return i == 25 || i == 50 || i == 75 || i == 100 || i == 107; };
  for (int i = 0; i < 108; ++i) {
    p.Play({{i, kKeyDown, key(i)}});
    if (!held(i)) p.Play({{i, kKeyUp, key(i)}});
  }
  const int before = p.recorder.RecordCount();
  // A digit is used because key() yields letters only, so this press cannot pass for the repeat of
  // a held letter.
  p.Play({{200, kKeyDown, '0'}, {201, kKeyUp, '0'}});
  EXPECT_EQ(p.recorder.RecordCount(), before);
  p.Play({{202, kKeyUp, key(107)}});
  EXPECT_EQ(p.recorder.RecordCount(), before + 1);
  EXPECT_EQ(p.editor.DownCount, 108);
  // Once the last key still held is released nothing more can be recorded: it stops.
  EXPECT_TRUE(p.recorder.Recording());
  for (int i : {25, 50, 75, 100}) p.Play({{300 + i, kKeyUp, key(i)}});
  EXPECT_FALSE(p.recorder.Recording());
  EXPECT_FALSE(p.hook.installed);
  EXPECT_EQ(p.view.note, PageNote::RecordingFull);
  EXPECT_EQ(p.store.userSlots[0].eventCount, before + 5);

  // Nine keys down at once: a tenth press is refused, its release is not recorded.
  Recording h;
  h.recorder.ToggleRecording();
  // Keys A to J go down without a release. The first nine are recorded; J is refused and counted
  // as such.
  for (int i = 0; i < 10; ++i) h.Play({{i, kKeyDown, key(i)}});
  EXPECT_EQ(h.recorder.RecordCount(), 9);
  EXPECT_EQ(h.recorder.RefusedHeldPresses(), 1);
  // The release of J is dropped because its press was. Releasing A is event 10 and frees a place,
  // so the new press of J is accepted as event 11.
  h.Play({{20, kKeyUp, key(9)}, {21, kKeyUp, key(0)}, {22, kKeyDown, key(9)}});
  EXPECT_EQ(h.recorder.RecordCount(), 11);
  EXPECT_EQ(h.Events().size(), 0u);  // not stopped yet
  h.recorder.ToggleRecording();
  // Index 9 is the release of A at 21; J follows at 22, hence the delay of 1.
  EXPECT_EQ(h.Events()[9], (Recorded{kUsageA, 2, 1}));
  EXPECT_EQ(h.Events()[10].code, VkToUsage(key(9)));
}

TEST(MacroRecorder, AKeyboardHeldByAnotherProgramLeavesTheMacroAndTheRecorderIdle) {
  Recording r;
  r.store.userSlots[0].eventCount = 2;
  // The keyboard has to be obtained before the macro is cleared; in the other order a failed start
  // would destroy the old recording.
  r.hook.busy = true;
  r.recorder.ToggleRecording();
  EXPECT_FALSE(r.recorder.Recording());
  EXPECT_EQ(r.view.note, PageNote::KeyboardBusy);
  EXPECT_EQ(r.store.userSlots[0].eventCount, 2) << "the macro is not cleared";
  EXPECT_EQ(r.store.userSlots[0].repeatMode, 1);
  // Later, with the keyboard free, Record starts.
  r.hook.busy = false;
  r.recorder.ToggleRecording();
  EXPECT_TRUE(r.recorder.Recording());
  // A successful start also removes the note left by the failed one.
  EXPECT_EQ(r.view.note, PageNote::None);
}

TEST(KeyFilter, ConsumesPlainEscapeAndReturnPressesAndEveryF10Message) {
  // Escape and Return are consumed only as plain presses; their releases and a press with Alt pass
  // on. F10 is consumed in all four key kinds, but a message of another kind passes even with the
  // F10 code. Consuming does not decide what is recorded: the recorder accepts Return and Escape
  // like other keys.
  const struct {
    KeyMessage message;
    bool consumed;
  } cases[] = {
      {{kKeyDown, kVkEscape}, true},     {{kKeyDown, kVkReturn}, true},
      {{kKeyUp, kVkEscape}, false},      {{kKeyUp, kVkReturn}, false},
      {{kSysKeyDown, kVkReturn}, false}, {{kKeyDown, kVkF10}, true},
      {{kKeyUp, kVkF10}, true},          {{kSysKeyDown, kVkF10}, true},
      {{kSysKeyUp, kVkF10}, true},       {{kKeyDown, kVkA}, false},
      {{0x0200, kVkF10}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeyFilterConsumes(c.message), c.consumed)
        << std::hex << c.message.message << " " << c.message.vk;
}

TEST(KeyMessageSource, GivesSideSpecificKeysOnePressPerHoldAndSystemKindsWithAlt) {
  // One object is used throughout because the results depend on its memory: which keys are down
  // and whether Alt is held. The order of the calls below is therefore part of the test.
  KeyMessageSource keys;
  constexpr int kEvA = 30, kEvLeftShift = 42, kEvRightCtrl = 97, kEvLeftAlt = 56, kEvF10 = 68,
                kEvEnter = 28, kEvKpEnter = 96, kEvGrave = 41, kEvUnknown = 240;
  using M = std::optional<KeyMessage>;
  EXPECT_EQ(keys.Press(kEvLeftShift), (M{{kKeyDown, 0xA0}}));
  EXPECT_EQ(keys.Press(kEvLeftShift), std::nullopt);  // auto-repeat
  EXPECT_EQ(keys.Press(kEvA), (M{{kKeyDown, 'A'}}));
  EXPECT_EQ(keys.Release(kEvA), (M{{kKeyUp, 'A'}}));
  EXPECT_EQ(keys.Press(kEvA), (M{{kKeyDown, 'A'}}));  // a new press after the release
  EXPECT_EQ(keys.Release(kEvLeftShift), (M{{kKeyUp, 0xA0}}));
  EXPECT_EQ(keys.Press(kEvRightCtrl), (M{{kKeyDown, 0xA3}}));
  // F10 gives system kinds even though Alt is not held.
  EXPECT_EQ(keys.Press(kEvF10), (M{{kSysKeyDown, kVkF10}}));
  EXPECT_EQ(keys.Release(kEvF10), (M{{kSysKeyUp, kVkF10}}));
  // The press of Alt is already a system kind, and so is Enter while Alt stays down.
  EXPECT_EQ(keys.Press(kEvLeftAlt), (M{{kSysKeyDown, 0xA4}}));
  EXPECT_EQ(keys.Press(kEvEnter), (M{{kSysKeyDown, kVkReturn}}));
  // Alt is no longer down when its own release is reported, so that message is plain. Enter was
  // pressed with Alt but is released after it, so its release is plain too: the kind follows the
  // state at that moment, not at the press.
  EXPECT_EQ(keys.Release(kEvLeftAlt), (M{{kKeyUp, 0xA4}}));
  EXPECT_EQ(keys.Release(kEvEnter), (M{{kKeyUp, kVkReturn}}));
  // Both Enter keys give the same virtual key, so a recording cannot tell them apart.
  EXPECT_EQ(keys.Press(kEvKpEnter), (M{{kKeyDown, kVkReturn}}));
  EXPECT_EQ(keys.Press(kEvGrave), (M{{kKeyDown, 0xC0}}));
  // A code without a mapping gives no message, and a negative one is rejected in the same way.
  EXPECT_EQ(keys.Press(kEvUnknown), std::nullopt);
  EXPECT_EQ(keys.Press(-1), std::nullopt);
  // A was pressed a second time above and never released. Without the reset the next press would
  // count as auto-repeat and give nothing.
  keys.Reset();  // a lost release no longer swallows the next press
  EXPECT_EQ(keys.Press(kEvA), (M{{kKeyDown, 'A'}}));
}

TEST(KeyMessageSource, EachModifierKeepsItsSideAndAltGrGivesSystemKindsLikeLeftAlt) {
  const struct {
    int evdev;
    uint32_t vk;
  } modifiers[] = {{29, 0xA2}, {97, 0xA3},  {42, 0xA0},  {54, 0xA1},
                   {56, 0xA4}, {100, 0xA5}, {125, 0x5B}, {126, 0x5C}};
  for (const auto& m : modifiers) {
    // A new source for each modifier keeps an Alt held in one round from changing the next.
    KeyMessageSource keys;
    const std::optional<KeyMessage> press = keys.Press(m.evdev);
    // Stops here when there is no message, since the following line reads through the optional.
    ASSERT_TRUE(press) << m.evdev;
    EXPECT_EQ(press->vk, m.vk) << "evdev " << m.evdev;
    EXPECT_EQ(keys.Release(m.evdev)->vk, m.vk) << "evdev " << m.evdev;
  }
  constexpr int kEvA = 30, kEvLeftAlt = 56, kEvAltGr = 100;
  // Either Alt key must switch a letter to the system kinds and, once released, back to the plain
  // ones.
  for (int alt : {kEvLeftAlt, kEvAltGr}) {
    SCOPED_TRACE(alt);
    KeyMessageSource keys;
    EXPECT_EQ(keys.Press(alt)->message, kSysKeyDown);
    EXPECT_EQ(keys.Press(kEvA), (std::optional<KeyMessage>{{kSysKeyDown, 'A'}}));
    EXPECT_EQ(keys.Release(kEvA), (std::optional<KeyMessage>{{kSysKeyUp, 'A'}}));
    EXPECT_EQ(keys.Release(alt)->message, kKeyUp);
    EXPECT_EQ(keys.Press(kEvA)->message, kKeyDown);
  }
}

TEST(KeyNames, EveryCapturedKeyHasAUsageAndANameAndLettersFollowTheLayout) {
  int known = 0;
  for (int evdev = 0; evdev < 256; ++evdev) {
    const int vk = EvdevToVk(evdev);
    // 0 means that the code has no virtual key; such codes are skipped, not treated as failures.
    if (vk == 0) continue;
    ++known;
    // Getting the same number back counts as having no usage here, so a mapped key must come out
    // changed.
    EXPECT_NE(VkToUsage(vk), vk) << "evdev " << evdev;
    EXPECT_NE(KeyName(VkToUsage(vk)), "NON-AVAILABLE") << "evdev " << evdev;
  }
  // Unmapped codes are skipped, so a nearly empty table would pass the loop; this lower bound
  // prevents that.
  EXPECT_GT(known, 100);
  // The top letter row of a PC keyboard, evdev 16..25.
  std::string row;
  // Virtual keys of letters equal their capital ASCII codes, so the ten results can be read as
  // text.
  for (int evdev = 16; evdev <= 25; ++evdev) row += char(EvdevToVk(evdev));
  EXPECT_EQ(row, "QWERTYUIOP");
  // A code far beyond the range looped over above also has to give 0.
  EXPECT_EQ(EvdevToVk(999), 0);
}

}  // namespace
}  // namespace kestran
