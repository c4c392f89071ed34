#pragma once

#include <cstdint>
#include <string>

namespace kestran {

// Translations of macro event codes. Only the low 8 bits of an argument are used.

// Text of an event code in the event list ("A", "F1", "L-KEY", ... or "NON-AVAILABLE").
std::string KeyName(int code);
// Windows virtual-key code (as recorded and as stored in macro files) -> HID keyboard usage;
// codes outside the 120 known keys come back unchanged (mouse codes 240..242 among them).
uint8_t VkToUsage(int vk);
// The exact inverse of VkToUsage's 120 keys; other usages come back unchanged.
uint8_t UsageToVk(int usage);

// Virtual-key code of a Linux evdev key code (X keycode - 8) as a low-level keyboard hook
// reports it (left Shift 0xA0, right Control 0xA3, ...); 0 for keys outside the tables.
int EvdevToVk(int evdev);

// The 120 virtual keys VkToUsage translates, in ascending order (for tests and tools).
constexpr int kMappedKeyCount = 120;
const uint8_t* MappedVirtualKeys();

}  // namespace kestran
