/*
 * Edits fixed-size macro slots in place and answers what a button code plays and how often. Codes
 * and actions sit in one array and delays in a parallel one, so inserting or deleting moves both
 * under a single edit lock. The operations that take a slot number lock for themselves; the
 * lookups and name functions do not.
 */
#include "macro/MacroStore.h"

#include <cstring>

#include "settings/FunctionCodes.h"
#include "settings/ShellServices.h"

namespace kestran {

namespace {
bool ValidPosition(int position) {
  return position >= 0 && position < kEventPositions;
}
}  // namespace

MacroBinding MacroForCode(const MacroStore& store, int code) {
  if (code >= FunctionCode::FirstUserMacro && code <= FunctionCode::LastUserMacro)
    return {&store.userSlots[code - FunctionCode::FirstUserMacro], true};
  // The slot index is the distance from the range's first code: user code 45 gives 45 - 41 = 4.
  if (code >= FunctionCode::FirstConstMacro && code <= FunctionCode::LastConstMacro)
    return {&store.constSlots[code - FunctionCode::FirstConstMacro], false};
  return {};
}

int RepetitionsFor(const MacroSlot& slot, bool user, int32_t macroMode2) {
  if (!user) return 1;
  if (macroMode2 != 0) return kEndlessRepetitions;
  // A stored count of 0 with repeatMode set yields 0 repetitions, not 1.
  if (slot.repeatMode != 0) return slot.RepeatCount();
  return 1;
}

bool InsertEvent(MacroStore& store, int slot, int position, uint8_t code, uint8_t action,
                 ShellServices& shell) {
  if (!IsMacroSlot(slot)) return false;
  // Only this thread writes the store, so the count can be checked before taking the lock
  // and the message box shown without holding it.
  if (store.userSlots[slot].eventCount + 1 > kMaxInsertedEvents) {
    shell.ShowMessage(Messages::kOverflow);
    return false;
  }
  if (!ValidPosition(position)) return false;
  auto lock = store.Edit();
  MacroSlot& s = store.userSlots[slot];
  const int n = s.eventCount;
  // At most 253 events are present here, so the new count fits its byte and the shift stays inside
  // the arrays.
  s.eventCount = uint8_t(n + 1);
  // Last first, so nothing is overwritten before it is copied.
  for (int k = n - 1; k >= position; --k) {
    s.events[k + 1] = s.events[k];
    s.SetDelay(k + 1, s.Delay(k));
  }
  s.events[position] = {code, action};
  s.SetDelay(position, kDefaultEventDelay);
  return true;
}

void DeleteEvent(MacroStore& store, int slot, int position) {
  if (!IsMacroSlot(slot) || position < 0) return;
  auto lock = store.Edit();
  MacroSlot& s = store.userSlots[slot];
  // An empty slot stays at 0 instead of wrapping to 255.
  const int m = s.eventCount == 0 ? 0 : s.eventCount - 1;
  s.eventCount = uint8_t(m);
  // With 4 events and position 1, m is 3: event 2 moves to 1 and 3 to 2. Deleting the last event
  // copies nothing; the lower count drops it.
  for (int k = position; k < m; ++k) {
    s.events[k] = s.events[k + 1];
    s.SetDelay(k, s.Delay(k + 1));
  }
}

void SetEventDelay(MacroStore& store, int slot, int position, int32_t value) {
  if (!IsMacroSlot(slot) || !ValidPosition(position)) return;
  auto lock = store.Edit();
  // C++ division truncates toward zero; the byte conversions keep the low 8 bits.
  MacroSlot& s = store.userSlots[slot];
  // 70000 stores 112 here and 273 % 256 = 17 below, which reads back as 4464.
  s.delays[position][0] = uint8_t(value % 256);
  s.delays[position][1] = uint8_t((value / 256) % 256);
}

std::u16string MacroName(const MacroSlot& slot) {
  std::u16string name;
  for (int i = 0; i + 1 < kNameBytes; i += 2) {
    const char16_t unit = char16_t(slot.name[i] | (slot.name[i + 1] << 8));
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

void SetMacroName(MacroSlot& slot, std::u16string_view name) {
  size_t length = name.size() < size_t(kMaxNameChars) ? name.size() : size_t(kMaxNameChars);
  if (length < name.size() && length > 0 && name[length - 1] >= 0xD800 &&
      name[length - 1] <= 0xDBFF)
    --length;  // do not keep half of a surrogate pair
  for (size_t i = 0; i < length; ++i) {
    slot.name[2 * i] = uint8_t(name[i] & 0xFF);
    slot.name[2 * i + 1] = uint8_t(name[i] >> 8);
  }
  // With the full 19 units the terminator takes bytes 38 and 39, the last two of the field.
  slot.name[2 * length] = 0;
  slot.name[2 * length + 1] = 0;
}

int FindMacroByName(const MacroStore& store, std::u16string_view name) {
  // The clamp keeps the search inside the array; a miss still returns macroNum unclamped.
  const int count =
      store.macroNum < 0 ? 0 : (store.macroNum > kStoreSlots ? kStoreSlots : store.macroNum);
  for (int i = 0; i < count; ++i)
    if (MacroName(store.userSlots[i]) == name) return i;
  return store.macroNum;
}

}  // namespace kestran
