#pragma once

#include <string>

#include "device/DeviceLink.h"
#include "device/HidServices.h"

namespace kestran {

// How many enumeration indices FindDevice tries; it never stops early at a missing one.
inline constexpr int kDiscoveryIndices = 100;

// Walks the collections present (indices 0..99), recognises the mouse by vendor and product,
// opens its read collection (0xFF00/1) for reading and its write collection (0xFF01/1) for
// writing, and registers for removal notifications at every matching collection. Stops once
// both handles have been attempted. Returns found. User-interface thread, once per run.
bool FindDevice(DeviceLink& link, HidServices& services);

// A device-change notification as the removal monitor delivers it.
inline constexpr int kDeviceInterfaceType = 5;
inline constexpr int kDeviceArrival = 0x8000;
inline constexpr int kDeviceRemoveComplete = 0x8004;
struct DeviceNotification {
  int event = kDeviceRemoveComplete;
  int type = kDeviceInterfaceType;
  std::string path;  // a device node stands for every collection on it
};

// True for a device-interface notification whose path is devicePath, ignoring letter case (a
// node's path matches every collection path on that node).
bool IsOurDeviceInterface(const DeviceNotification& n, const DeviceLink& link);

// The device-change handler's decision: true when the notification is the removal of the
// mouse, in which case found has been cleared and the caller runs ExitDriver. Arrivals and
// other devices' removals return false and change nothing.
bool HandleDeviceChange(DeviceLink& link, const DeviceNotification& n);

}  // namespace kestran
