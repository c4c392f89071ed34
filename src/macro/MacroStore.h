#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/SlotRanges.h"

namespace kestran {

class ShellServices;

// Limits of the store.
constexpr int kMaxUserMacros = 12;
constexpr int kBlankSlotIndex = 12;
constexpr int kConstMacroCodes = 8;  // codes 31..38 reach constant slots 0..7
constexpr int kEventPositions = 255;
constexpr int kMaxInsertedEvents = 254;
constexpr int kMaxRecordedEvents = 216;
constexpr int kMaxRecordedPresses = 108;
constexpr int kNameBytes = 40;
constexpr int kMaxNameChars = 19;  // UTF-16 units, plus a NUL unit
constexpr uint16_t kDefaultEventDelay = 30;
constexpr int kEndlessRepetitions = 10000;  // MACRO_MODE2: play while the button is held

// Event codes: HID keyboard usages below 240, mouse buttons from 240.
constexpr uint8_t kMouseLeft = 240;
constexpr uint8_t kMouseRight = 241;
constexpr uint8_t kMouseMiddle = 242;
constexpr uint8_t kActionPress = 1;
constexpr uint8_t kActionRelease = 2;

struct MacroEvent {
  uint8_t code = 0;
  uint8_t action = 0;
  uint16_t delay = 0;  // ms after the event
};

// The 1064-byte macro record, byte for byte as it is laid out in memory and, field by field,
// in the macro files. Every member is a byte array, so the struct has no padding.
struct MacroSlot {
  struct CodeAction {
    uint8_t code;
    uint8_t action;
  };
  uint8_t name[kNameBytes];  // UTF-16LE, NUL-terminated, at most 19 units
  uint8_t repeatMode;        // 0 once; non-zero: repeatCount times
  uint8_t repeatCountLow;
  uint8_t repeatCountHigh;
  uint8_t eventCount;  // used positions from 0
  CodeAction events[kEventPositions];
  uint8_t delays[kEventPositions][2];  // little-endian ms

  uint16_t RepeatCount() const { return uint16_t(repeatCountLow | (repeatCountHigh << 8)); }
  void SetRepeatCount(uint16_t count) {
    repeatCountLow = uint8_t(count & 0xFF);
    repeatCountHigh = uint8_t(count >> 8);
  }
  // position must be 0..254.
  uint16_t Delay(int position) const {
    return uint16_t(delays[position][0] | (delays[position][1] << 8));
  }
  void SetDelay(int position, uint16_t delay) {
    delays[position][0] = uint8_t(delay & 0xFF);
    delays[position][1] = uint8_t(delay >> 8);
  }
  MacroEvent Event(int position) const {
    return {events[position].code, events[position].action, Delay(position)};
  }
};

static_assert(sizeof(MacroSlot) == 1064);
static_assert(offsetof(MacroSlot, name) == 0);
static_assert(offsetof(MacroSlot, repeatMode) == 40);
static_assert(offsetof(MacroSlot, repeatCountLow) == 41);
static_assert(offsetof(MacroSlot, repeatCountHigh) == 42);
static_assert(offsetof(MacroSlot, eventCount) == 43);
static_assert(offsetof(MacroSlot, events) == 44);
static_assert(offsetof(MacroSlot, delays) == 44 + 2 * kEventPositions);

struct MacroStore;

// The store's mutex held for one change of the store; its end counts the change (see
// MacroStore::generation).
class MacroEditLock {
 public:
  explicit MacroEditLock(MacroStore& store);
  MacroEditLock(const MacroEditLock&) = delete;
  MacroEditLock& operator=(const MacroEditLock&) = delete;
  ~MacroEditLock() { unlock(); }
  // Ends the change before the end of the scope.
  void unlock();

 private:
  MacroStore& store_;
  std::unique_lock<std::mutex> lock_;
};

// The program's one macro store, zero at start.
//
// Threads: only the user-interface thread writes the store, and it holds `mutex` for every
// change of a slot (the operations below take it themselves; other writers use Edit()).
// The action thread holds it while it reads one step of the macro it plays, so it never sees
// a half-moved event list. Reads on the user-interface thread need no lock. Never hold the
// lock while showing a message box or sleeping.
struct MacroStore {
  int16_t macroNum = 0;
  std::array<MacroSlot, kStoreSlots> userSlots{};
  int16_t constMacroNum = 0;
  std::array<MacroSlot, kStoreSlots> constSlots{};
  int32_t currentMacro = 0;
  // The user macros as the user macro file holds them, as far as this run knows (set when that
  // file is read or written; see UserMacrosUnsaved). Empty until the first read.
  std::optional<std::string> userFileImage;
  // Counts the changes of the store: the end of every Edit() and every MarkUserMacrosSaved. A
  // write that bypasses both leaves UserMacrosUnsaved's answer stale. User-interface thread
  // only.
  uint64_t generation = 0;
  // UserMacrosUnsaved's answer and the generation it holds for.
  mutable std::optional<std::pair<uint64_t, bool>> unsavedAnswer;
  mutable std::mutex mutex;

  MacroEditLock Edit() { return MacroEditLock(*this); }
  const MacroSlot& BlankSlot() const { return userSlots[kBlankSlotIndex]; }
};

inline MacroEditLock::MacroEditLock(MacroStore& store) : store_(store), lock_(store.mutex) {}

inline void MacroEditLock::unlock() {
  if (!lock_.owns_lock()) return;
  ++store_.generation;
  lock_.unlock();
}

// The slot a ButtonFunctionCode plays: 41..52 user slots 0..11, 31..38 constant slots 0..7.
// No check against macroNum: an unused user slot plays whatever it holds.
struct MacroBinding {
  const MacroSlot* slot = nullptr;  // null: the code plays no macro
  bool user = false;
};
MacroBinding MacroForCode(const MacroStore& store, int code);
// Repetitions of a bound macro: constant macros once; user macros 10000 with MACRO_MODE2
// non-zero, else repeatCount when repeatMode is non-zero, else once.
int RepetitionsFor(const MacroSlot& slot, bool user, int32_t macroMode2);

// Event operations on user slot `slot` (0..12); all take the store's mutex.
// Refuses (false) when the slot holds 254 or more events, after showing "Overflow!!!", and
// silently for a slot or position outside the record.
bool InsertEvent(MacroStore& store, int slot, int position, uint8_t code, uint8_t action,
                 ShellServices& shell);
void DeleteEvent(MacroStore& store, int slot, int position);
// Stores value mod 65536 (low byte value mod 256, high byte (value div 256) mod 256).
void SetEventDelay(MacroStore& store, int slot, int position, int32_t value);

// Name text of a slot: the UTF-16 units up to the first NUL (at most 20 without one).
std::u16string MacroName(const MacroSlot& slot);
// Copies at most 19 units and a NUL unit into the start of `name` and leaves the bytes after
// them as they are. A longer name is cut (never splitting a surrogate pair). Caller holds the
// store's mutex when the slot is in the store.
void SetMacroName(MacroSlot& slot, std::u16string_view name);
// Index of the first user macro 0..macroNum-1 whose name equals `name` exactly, else macroNum.
int FindMacroByName(const MacroStore& store, std::u16string_view name);

}  // namespace kestran
