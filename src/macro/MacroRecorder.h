#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "macro/MacroEditor.h"
#include "macro/MacroStore.h"

namespace kestran {

// Keyboard message kinds, with their Windows numbers (stored and compared as such).
inline constexpr uint32_t kKeyDown = 0x0100;
inline constexpr uint32_t kKeyUp = 0x0101;
inline constexpr uint32_t kSysKeyDown = 0x0104;  // a press with Alt held, and F10
inline constexpr uint32_t kSysKeyUp = 0x0105;

inline constexpr uint32_t kVkReturn = 13;
inline constexpr uint32_t kVkEscape = 27;
inline constexpr uint32_t kVkF10 = 121;
inline constexpr int kMaxHeldKeys = 9;
// Longest pause a delay can hold, in milliseconds.
inline constexpr int kMaxMeasuredPause = 65535;

struct KeyMessage {
  uint32_t message = 0;  // one of the four kinds above
  uint32_t vk = 0;       // Windows virtual-key code
  bool operator==(const KeyMessage&) const = default;
};

bool IsKeyDownKind(uint32_t message);
bool IsKeyMessage(uint32_t message);

// The main window's key filter: true when the message is consumed (a plain press of Escape or
// Return, any message of F10), so these keys never close or act on the window.
bool KeyFilterConsumes(const KeyMessage& message);

// Turns one keyboard's presses and releases, by Linux evdev code, into key messages. A press
// of a key that is already down is the keyboard's auto-repeat and gives nothing; releases are
// always passed on (the recorder drops those whose press it did not record). Keys without a
// virtual-key code in the key tables give nothing.
class KeyMessageSource {
 public:
  std::optional<KeyMessage> Press(int evdev);
  std::optional<KeyMessage> Release(int evdev);
  // Whether a key is down (a press of it now is auto-repeat).
  bool Held(int evdev) const { return evdev >= 0 && evdev <= 255 && held_[size_t(evdev)]; }
  // Forgets the keys held (start of a recording; focus lost, so releases may be missed).
  void Reset() { held_ = {}; }

 private:
  bool AltHeld() const;
  std::array<bool, 256> held_{};
};

// The keyboard capture while recording (a grab on X11): installed on start, removed on stop.
class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;
  // False when the keyboard cannot be captured (another program holds it); nothing is
  // installed then.
  virtual bool Install() = 0;
  virtual void Remove() = 0;
  virtual bool IsInstalled() const = 0;
};

// Records keystrokes into a user macro, on the user-interface thread. The measured pauses
// come from `clock`: any monotonic source of milliseconds.
class MacroRecorder {
 public:
  using Clock = std::function<int64_t()>;
  MacroRecorder(MacroStore& store, MacroEditor& editor, MacroEditorView& view, KeyboardHook& hook,
                Clock clock);

  // Record button: starts recording into the macro shown, or stops and keeps what was
  // recorded as its events. Nothing is saved. When the keyboard cannot be captured the
  // recording does not start and the page says why.
  void ToggleRecording();
  // Stops a running recording and shows `why` on the page; nothing otherwise.
  void StopRecording(PageNote why = PageNote::None);
  bool Recording() const { return editor_.Recording; }
  // One key message while recording. A virtual key above 0xFF has no macro code: its press
  // and its release are ignored alike. Once nothing more can be recorded (216 events, or 108
  // presses and no recorded key still held) the recording stops by itself.
  void RecordKeyMessage(const KeyMessage& message);
  // A key without a macro code was pressed while recording: withheld and not recorded.
  void KeyNotRecordable();
  // Milliseconds since the last call, at most 65535.
  int ElapsedMs();
  // Nothing more can be recorded.
  bool Full() const;

  // The user slot of the current (or last) recording.
  int RecordSlot() const { return recordSlot_; }
  // Events recorded so far.
  int RecordCount() const { return recordCount_; }
  // Presses refused because 9 keys were already held (diagnostics and tests).
  int RefusedHeldPresses() const { return refusedHeldPresses_; }

 private:
  int recordSlot_ = 0;
  int recordCount_ = 0;
  std::array<uint8_t, kMaxHeldKeys> recordHeldKeys_{};
  int recordHeldCount_ = 0;
  // Not reset when a recording starts.
  KeyMessage lastKeyMessage_;
  int64_t lastEventTime_ = 0;
  int refusedHeldPresses_ = 0;
  MacroStore& store_;
  MacroEditor& editor_;
  MacroEditorView& view_;
  KeyboardHook& hook_;
  Clock clock_;
};

// Milliseconds of std::chrono::steady_clock.
int64_t SteadyClockMs();

}  // namespace kestran
