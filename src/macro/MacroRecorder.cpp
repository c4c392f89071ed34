#include "macro/MacroRecorder.h"

#include <algorithm>
#include <chrono>

#include "macro/KeyNames.h"
#include "settings/Diagnostics.h"

namespace kestran {

namespace {
constexpr int kEvdevLeftAlt = 56;
constexpr int kEvdevRightAlt = 100;
}  // namespace

bool IsKeyDownKind(uint32_t message) {
  return message == kKeyDown || message == kSysKeyDown;
}

bool IsKeyMessage(uint32_t message) {
  return message == kKeyDown || message == kKeyUp || message == kSysKeyDown || message == kSysKeyUp;
}

bool KeyFilterConsumes(const KeyMessage& m) {
  if (m.message == kKeyDown && (m.vk == kVkEscape || m.vk == kVkReturn)) return true;
  return IsKeyMessage(m.message) && m.vk == kVkF10;
}

bool KeyMessageSource::AltHeld() const {
  return held_[kEvdevLeftAlt] || held_[kEvdevRightAlt];
}

std::optional<KeyMessage> KeyMessageSource::Press(int evdev) {
  if (evdev < 0 || evdev > 255) return std::nullopt;
  if (held_[size_t(evdev)]) return std::nullopt;  // auto-repeat
  held_[size_t(evdev)] = true;
  const int vk = EvdevToVk(evdev);
  if (vk == 0) return std::nullopt;
  const bool system = AltHeld() || uint32_t(vk) == kVkF10;
  return KeyMessage{system ? kSysKeyDown : kKeyDown, uint32_t(vk)};
}

std::optional<KeyMessage> KeyMessageSource::Release(int evdev) {
  if (evdev < 0 || evdev > 255) return std::nullopt;
  held_[size_t(evdev)] = false;
  const int vk = EvdevToVk(evdev);
  if (vk == 0) return std::nullopt;
  const bool system = AltHeld() || uint32_t(vk) == kVkF10;
  return KeyMessage{system ? kSysKeyUp : kKeyUp, uint32_t(vk)};
}

int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

MacroRecorder::MacroRecorder(MacroStore& store, MacroEditor& editor, MacroEditorView& view,
                             KeyboardHook& hook, Clock clock)
    : store_(store), editor_(editor), view_(view), hook_(hook), clock_(std::move(clock)) {}

void MacroRecorder::ToggleRecording() {
  view_.FocusEventList();
  if (view_.MacroRowCount() == 0) return;
  if (editor_.Recording) {
    StopRecording();
    return;
  }
  // The macro on screen, also when a click on empty list space took the selection away.
  const int row = std::max(editor_.ShownMacro(), 0);
  if (!hook_.IsInstalled() && !hook_.Install()) {
    // Recording without the keyboard would clear the macro and capture nothing.
    DiagWarning(DiagArea::Macro,
                "recorder: the keyboard is held by another program; not recording");
    view_.ShowNote(PageNote::KeyboardBusy);
    return;
  }
  editor_.Recording = true;
  editor_.RecordedEvents = 0;
  view_.ShowNote(PageNote::None);
  recordHeldKeys_ = {};
  recordHeldCount_ = 0;
  refusedHeldPresses_ = 0;
  // A macro list row is a user slot 0..11.
  recordSlot_ = std::min(row, kMaxUserMacros - 1);
  editor_.RecordingSlot = recordSlot_;
  editor_.UpCount = 0;
  editor_.DownCount = 0;
  recordCount_ = 0;
  {
    auto lock = store_.Edit();
    MacroSlot& slot = store_.userSlots[size_t(recordSlot_)];
    slot = store_.BlankSlot();
    SetMacroName(slot, view_.MacroRowText(recordSlot_));
    store_.currentMacro = recordSlot_;
    slot.repeatMode = 0;
    slot.SetRepeatCount(1);
  }
  view_.SetRepeatText("1");
  view_.SetRepeatEnabled(false);
  view_.ClearEventList();
  view_.SelectMacroRow(recordSlot_);
  view_.Invalidate();
}

void MacroRecorder::StopRecording(PageNote why) {
  if (!editor_.Recording) return;
  editor_.Recording = false;
  {
    auto lock = store_.Edit();
    store_.userSlots[size_t(recordSlot_)].eventCount = uint8_t(recordCount_);
  }
  // The keyboard is the user's again at once, whatever ended the recording.
  if (hook_.IsInstalled()) hook_.Remove();
  // The list is built anew from the stored macro, its last event selected, so that every row
  // names the event the context commands act on.
  editor_.SelectedRow = recordCount_ > 0 ? 2 * recordCount_ - 2 : 0;
  if (editor_.ShownMacro() == recordSlot_) editor_.RefreshEventList(recordSlot_);
  if (why != PageNote::None) view_.ShowNote(why);
  view_.Invalidate();
}

void MacroRecorder::KeyNotRecordable() {
  if (editor_.Recording) view_.ShowNote(PageNote::KeyNotRecordable);
}

bool MacroRecorder::Full() const {
  return recordCount_ >= kMaxRecordedEvents ||
         (editor_.DownCount >= kMaxRecordedPresses && recordHeldCount_ == 0);
}

void MacroRecorder::RecordKeyMessage(const KeyMessage& m) {
  if (m.vk > 0xFF) return;  // no macro code; the held list keeps one byte per key
  if (m == lastKeyMessage_ || recordCount_ >= kMaxRecordedEvents) {
    lastKeyMessage_ = m;
    if (Full()) StopRecording(PageNote::RecordingFull);
    return;
  }
  const bool down = IsKeyDownKind(m.message);
  // Refused messages leave the last key message as it was.
  if (down && editor_.DownCount >= kMaxRecordedPresses) {
    if (Full()) StopRecording(PageNote::RecordingFull);
    return;  // releases of the keys still held are recorded until the last one
  }
  if (down && recordHeldCount_ >= kMaxHeldKeys) {
    // Nine keys are already down: the held list has no room for a tenth.
    if (refusedHeldPresses_++ == 0)
      DiagWarning(DiagArea::Macro, "recorder: a tenth key held at once is not recorded");
    return;
  }
  const int vk = int(m.vk);
  MacroSlot& slot = store_.userSlots[size_t(recordSlot_)];
  auto lock = store_.Edit();
  MacroSlot::CodeAction& e = slot.events[size_t(recordCount_)];
  if (down) {
    e.action = kActionPress;
    recordHeldKeys_[size_t(recordHeldCount_++)] = uint8_t(vk);
  } else {
    const auto held = recordHeldKeys_.begin();
    const auto end = held + recordHeldCount_;
    const auto found = std::find(held, end, uint8_t(vk));
    if (found == end) return;  // its press was not recorded
    std::copy(found + 1, end, found);
    *(end - 1) = 0;
    --recordHeldCount_;
    e.action = kActionRelease;
  }
  e.code = VkToUsage(vk);
  const int t = ElapsedMs();
  if (recordCount_ > 0) {
    slot.SetDelay(recordCount_ - 1, uint16_t(t));
    slot.SetDelay(recordCount_, kDefaultEventDelay);
  }
  lock.unlock();
  editor_.AppendEventRows(recordSlot_, recordCount_);
  ++recordCount_;
  editor_.RecordedEvents = recordCount_;
  lastKeyMessage_ = m;
  if (Full()) StopRecording(PageNote::RecordingFull);
}

int MacroRecorder::ElapsedMs() {
  const int64_t now = clock_();
  int64_t d = now - lastEventTime_;
  lastEventTime_ = now;
  // A monotonic clock never goes back; the first call after start measures from 0.
  if (d < 0) d = 0;
  return int(std::min<int64_t>(d, kMaxMeasuredPause));
}

}  // namespace kestran
