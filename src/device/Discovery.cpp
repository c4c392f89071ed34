/*
 * Finds the mouse among the HID collections present, opens its vendor collections, and later
 * decides whether a removal notification concerns it. FindDevice fills the shared DeviceLink:
 * identity first, then capabilities and handles, while OpenInto records refused nodes in the same
 * link. DiscoveryOutcome reads that record afterwards, so it has meaning only once FindDevice has
 * run, and the two message functions turn a refused node into text for the user.
 * HandleDeviceChange compares later removals with the devicePath that FindDevice left and clears
 * found on a match.
 */
#include "device/Discovery.h"

#include "settings/Diagnostics.h"
#include "settings/ProgramState.h"

namespace kestran {

namespace {

// Fills the four digits from the right, taking the low nibble and then shifting: 0x18F8 yields 8,
// F, 8, 1 into positions 3 to 0. Small values keep their leading zeros, and bits above the low 16
// are dropped.
std::string Hex4(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

// "USB 18F8:1086, usage FF01/0001, input 8, feature 8 bytes"
std::string CollectionText(const HidCollectionInfo& info) {
  return "USB " + Hex4(info.vendorId) + ":" + Hex4(info.productId) + ", usage " +
         Hex4(info.usagePage) + "/" + Hex4(info.usage) + ", input " +
         std::to_string(info.inputReportLength) + ", feature " +
         std::to_string(info.featureReportLength) + " bytes";
}

HidCaps CapsOf(const HidCollectionInfo& info) {
  return {info.usagePage, info.usage, info.inputReportLength, info.featureReportLength};
}

// Opens one vendor collection into its slot; a refused open is remembered by its node. False
// when the collection went away since its probe (the mouse was unplugged meanwhile).
bool OpenInto(LinkHandle& slot, DeviceLink& link, HidServices& services, const std::string& path,
              HidAccess access) {
  // The result goes into the slot even when the open failed, because FindDevice tells an attempted
  // slot from an Unset one when it decides whether to stop.
  slot.Set(services.Open(path, access));
  const char* use = access == HidAccess::Read ? "reading" : "writing";
  if (slot.State() == HandleState::Open) {
    DiagDebug(DiagArea::Discovery, "chose " + path + " for " + use);
    return true;
  }
  // Read before any further Open, since the services object keeps only the reason for the latest
  // one.
  const HidOpenError error = services.LastOpenError();
  // Cuts the collection index off, so "/dev/hidraw3#1" becomes "/dev/hidraw3", the name a user can
  // check permissions on. A path without '#' is kept whole, because rfind then returns npos.
  const std::string node = path.substr(0, path.rfind('#'));
  if (error == HidOpenError::Gone) {
    DiagWarning(DiagArea::Discovery, path + " went away while it was being opened");
    return false;
  }
  if (error == HidOpenError::AccessDenied) {
    // The first denied node is kept, so a later denial on another node does not change what the
    // user is told. The busy node below is overwritten instead.
    if (link.deniedPath.empty()) link.deniedPath = node;
  } else if (error == HidOpenError::Busy) {
    link.busyPath = node;
    DiagWarning(DiagArea::Discovery, "another process already drives the mouse through " + node);
  } else {
    DiagWarning(DiagArea::Discovery, "cannot open " + path + " for " + use);
  }
  // A denied, busy or otherwise failed open still returns true: the mouse is present, and
  // DiscoveryOutcome has to be able to report Denied or Busy rather than Absent.
  return true;
}

}  // namespace

bool RemovalConcerns(const std::string& removed, const std::string& path) {
  // Without this test an empty removal path would equal an empty devicePath and count as the
  // removal of a mouse that was never found.
  if (removed.empty()) return false;
  // Device paths are case-sensitive: compared as they are.
  const std::string& r = removed;
  const std::string& p = path;
  if (r == p) return true;
  // A removed node matches its collections only when '#' follows directly: "/dev/hidraw3" matches
  // "/dev/hidraw3#1" but not "/dev/hidraw30#0", where the next character is '0'. A removed path
  // that itself contains '#' names one collection and has to match exactly, so losing "#0" does
  // not concern "#1".
  return r.find('#') == std::string::npos && p.size() > r.size() &&
         p.compare(0, r.size(), r) == 0 && p[r.size()] == '#';
}

bool FindDevice(DeviceLink& link, HidServices& services) {
  const std::vector<HidCollectionInfo> present = services.Enumerate();
  bool unplugged = false;
  for (int index = 0; index < kDiscoveryIndices; ++index) {
    // Once the index passes the end of the list, the remaining rounds do nothing. Collections at
    // index 100 and above are not examined.
    if (index >= static_cast<int>(present.size()))
      continue;  // a missing index does not stop the walk
    const std::string& path = present[index].path;
    // Opened without read or write access, just to learn the identity. Vendor and product are then
    // taken from this handle, not from the enumerated entry, which supplies only the path.
    std::unique_ptr<HidHandle> probe = services.Open(path, HidAccess::None);
    if (!probe) continue;  // its attributes cannot be read: not the mouse
    const HidCollectionInfo info = probe->Info();
    if (DiagDebugEnabled(DiagArea::Discovery))
      DiagDebug(DiagArea::Discovery, "candidate " + path + ": " + CollectionText(info));
    if (info.vendorId != kMouseVendorId || info.productId != kMouseProductId) continue;

    link.found = true;
    // Each matching collection overwrites this, so the last one visited is the path that removals
    // are compared with.
    link.devicePath = path;
    // Registered before the read and write opens below, so that a removal during them can be
    // delivered.
    services.RegisterRemovalNotifications();
    if (info.usagePage == kReadUsagePage && info.usage == kVendorUsage) {
      link.readCaps = CapsOf(info);
      // The |= keeps a loss seen at either open, and the walk still goes on to the next
      // collection.
      unplugged |= !OpenInto(link.readHandle, link, services, path, HidAccess::Read);
    }
    if (info.usagePage == kWriteUsagePage && info.usage == kVendorUsage) {
      link.writeCaps = CapsOf(info);
      unplugged |= !OpenInto(link.writeHandle, link, services, path, HidAccess::Write);
    }
    // Probes of matching collections stay open in the link, including those that are neither the
    // read nor the write collection. Probes of other devices close at the end of their round.
    link.probeHandles.push_back(std::move(probe));
    if (link.readHandle.State() != HandleState::Unset &&
        link.writeHandle.State() != HandleState::Unset)
      break;
  }
  // Unplugged while it was being opened: as if it had not been there (its removal may have
  // gone out before the notifications were registered). The handles stay for Release: a
  // device thread may already wait on them.
  if (unplugged) link.found = false;
  // Unset here means that no collection matched the write page and usage. A write open that was
  // refused is not reported again, as OpenInto has already dealt with it.
  if (!link.found)
    DiagDebug(DiagArea::Discovery, "no Tavrin K510 (USB 18F8:1086) among the " +
                                       std::to_string(present.size()) + " HID collections");
  else if (link.writeHandle.State() == HandleState::Unset)
    DiagWarning(DiagArea::Discovery, "the mouse shows no vendor feature collection (FF01/1)");
  return link.found;
}

// The order of the tests sets the priority: absence hides any recorded refusal, and a denied node
// outranks a busy one, so with both recorded the user is told about permissions first.
DeviceAccess DiscoveryOutcome(const DeviceLink& link) {
  if (!link.found) return DeviceAccess::Absent;
  if (!link.deniedPath.empty()) return DeviceAccess::Denied;
  return link.busyPath.empty() ? DeviceAccess::Usable : DeviceAccess::Busy;
}

// The rule argument appears twice, once in the prose and once as the source of the cp command, so
// it should be a path that works when pasted into a shell. The shell commands are the same in both
// languages and have to be changed together.
std::string AccessDeniedMessage(LanguageMode mode, const std::string& node,
                                const std::string& rule) {
  if (IsEnglish(mode))
    return std::string("The ") + kDeviceDisplayName +
           " is plugged in, but this user may not open " + node +
           " (permission denied), so no setting could reach the mouse.\n\n"
           "Install the kestran-k510 package, or install the udev rule shipped with the program "
           "(" +
           rule +
           ") as root and reload udev:\n"
           "    sudo cp " +
           rule +
           " /etc/udev/rules.d/\n"
           "    sudo udevadm control --reload\n"
           "    sudo udevadm trigger --subsystem-match=hidraw\n"
           "Then start the program again.";
  // Every mode for which IsEnglish is false gets this text.
  return std::string("【") + kDeviceDisplayName + "】已插入，但当前用户无权打开 " + node +
         "（权限不足），设置无法写入鼠标。\n\n"
         "请安装 kestran-k510 软件包，或以 root 身份安装程序附带的 udev 规则（" +
         rule +
         "）并重新加载 udev：\n"
         "    sudo cp " +
         rule +
         " /etc/udev/rules.d/\n"
         "    sudo udevadm control --reload\n"
         "    sudo udevadm trigger --subsystem-match=hidraw\n"
         "然后重新启动本程序。";
}

std::string AlreadyDrivenMessage(LanguageMode mode, const std::string& node) {
  if (IsEnglish(mode))
    return std::string("The ") + kDeviceDisplayName +
           " is already driven by another running copy of this program (another login or "
           "session holds " +
           node + "). End that copy first, then start the program again.";
  return std::string("【") + kDeviceDisplayName +
         "】已由本程序的另一个运行副本驱动（另一个登录或会话占用了 " + node +
         "）。请先结束该副本，然后重新启动本程序。";
}

bool IsOurDeviceInterface(const DeviceNotification& n, const DeviceLink& link) {
  if (n.type != kDeviceInterfaceType) return false;
  return RemovalConcerns(n.path, link.devicePath);
}

// Only found changes here; handles and devicePath stay as they are, so a second removal notice for
// the same node returns true again.
bool HandleDeviceChange(DeviceLink& link, const DeviceNotification& n) {
  if (n.event != kDeviceRemoveComplete || !IsOurDeviceInterface(n, link)) return false;
  link.found = false;
  return true;
}

}  // namespace kestran
