#pragma once

#include "settings/FunctionCodes.h"

namespace kestran {

// Macro store slots per kind (user and constant): user slots 0..11 and the blank one at 12.
constexpr int kStoreSlots = 13;

// A button slot K0..K5 of a profile.
constexpr bool IsButtonSlot(int slot) {
  return slot >= 0 && slot < kButtonSlots;
}

// A slot of one kind in the macro store.
constexpr bool IsMacroSlot(int slot) {
  return slot >= 0 && slot < kStoreSlots;
}

}  // namespace kestran
