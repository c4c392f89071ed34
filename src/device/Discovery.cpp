#include "device/Discovery.h"

#include <algorithm>
#include <cctype>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

HidCaps CapsOf(const HidCollectionInfo& info) {
  return {info.usagePage, info.usage, info.inputReportLength, info.featureReportLength};
}

}  // namespace

bool RemovalConcerns(const std::string& removed, const std::string& path) {
  if (removed.empty()) return false;
  const std::string r = Lower(removed);
  const std::string p = Lower(path);
  if (r == p) return true;
  return r.find('#') == std::string::npos && p.size() > r.size() &&
         p.compare(0, r.size(), r) == 0 && p[r.size()] == '#';
}

bool FindDevice(DeviceLink& link, HidServices& services) {
  const std::vector<HidCollectionInfo> present = services.Enumerate();
  for (int index = 0; index < kDiscoveryIndices; ++index) {
    if (index >= static_cast<int>(present.size()))
      continue;  // a missing index does not stop the walk
    const std::string& path = present[index].path;
    std::unique_ptr<HidHandle> probe = services.Open(path, HidAccess::None);
    if (!probe) continue;  // its attributes cannot be read: not the mouse
    const HidCollectionInfo info = probe->Info();
    if (info.vendorId != kMouseVendorId || info.productId != kMouseProductId) continue;

    link.found = true;
    link.devicePath = path;
    services.RegisterRemovalNotifications();
    if (info.usagePage == kReadUsagePage && info.usage == kVendorUsage) {
      link.readCaps = CapsOf(info);
      link.readHandle.Set(services.Open(path, HidAccess::Read));
      if (!link.readHandle.Get()) DiagWarning(DiagArea::Device, "cannot open for reading: " + path);
    }
    if (info.usagePage == kWriteUsagePage && info.usage == kVendorUsage) {
      link.writeCaps = CapsOf(info);
      link.writeHandle.Set(services.Open(path, HidAccess::Write));
      if (!link.writeHandle.Get())
        DiagWarning(DiagArea::Device, "cannot open for writing: " + path);
    }
    link.probeHandles.push_back(std::move(probe));
    if (link.readHandle.State() != HandleState::Unset &&
        link.writeHandle.State() != HandleState::Unset)
      break;
  }
  if (!link.found)
    DiagDebug(DiagArea::Discovery, "no Tavrin K510 (USB 18F8:1086) among the " +
                                       std::to_string(present.size()) + " HID collections");
  else if (link.writeHandle.State() == HandleState::Unset)
    DiagWarning(DiagArea::Discovery, "the mouse shows no vendor feature collection (FF01/1)");
  return link.found;
}

bool IsOurDeviceInterface(const DeviceNotification& n, const DeviceLink& link) {
  if (n.type != kDeviceInterfaceType) return false;
  return RemovalConcerns(n.path, link.devicePath);
}

bool HandleDeviceChange(DeviceLink& link, const DeviceNotification& n) {
  if (n.event != kDeviceRemoveComplete || !IsOurDeviceInterface(n, link)) return false;
  link.found = false;
  return true;
}

}  // namespace kestran
