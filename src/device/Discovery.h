#pragma once

#include <string>

#include "device/DeviceLink.h"
#include "device/HidServices.h"
#include "settings/ProgramState.h"

namespace kestran {

// How many enumeration indices FindDevice tries; it never stops early at a missing one.
inline constexpr int kDiscoveryIndices = 100;

// Walks the collections present (indices 0..99), recognises the mouse by vendor and product,
// opens its read collection (0xFF00/1) for reading and its write collection (0xFF01/1) for
// writing, and registers for removal notifications at every matching collection. Stops once
// both handles have been attempted. Returns found. User-interface thread, once per run.
bool FindDevice(DeviceLink& link, HidServices& services);

// What start-up makes of FindDevice: no mouse, a mouse whose vendor collections this user may
// not open (the program must not run with it: every send would fail unseen), a mouse that
// another copy of the program already drives, or a usable one.
enum class DeviceAccess { Absent, Denied, Busy, Usable };
DeviceAccess DiscoveryOutcome(const DeviceLink& link);

// The udev rule shipped with the program, which gives the user at the seat the mouse's nodes.
inline constexpr const char* kUdevRuleName = "70-kestran-k510.rules";
// Why the program cannot run with an inaccessible mouse and how to fix it, in the interface
// language; `node` is the refused device node, `rule` where the shipped rule file lies (or its
// bare name when it is not found).
std::string AccessDeniedMessage(LanguageMode mode, const std::string& node,
                                const std::string& rule);
// Why a second copy of the program (one whose single-instance lock lives elsewhere, as in
// another login) does not run: `node` is the mouse's node that the first copy holds.
std::string AlreadyDrivenMessage(LanguageMode mode, const std::string& node);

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
