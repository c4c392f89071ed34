#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/HidDescriptor.h"
#include "device/HidServices.h"

namespace kestran {

// The system calls the hidraw layer makes, replaceable so tests can feed reads and watch
// feature sends. Each follows its POSIX namesake (errno on failure).
struct HidrawSyscalls {
  std::function<int(const char* path, int flags)> open;
  std::function<ssize_t(int fd, void* buffer, size_t length)> read;
  std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> poll;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::function<int(int fd)> close;
  std::function<int(int fd, int operation)> flock;
  static HidrawSyscalls Real();
};

// HID collections over Linux hidraw nodes. Each node's report descriptor (from sysfs) is split
// into top-level collections, and each collection gets the path "<devRoot>/hidrawN#<index>".
// The roots are arguments so tests run on a fake tree.
class HidrawServices : public HidServices {
 public:
  explicit HidrawServices(std::string sysfsRoot = "/sys/class/hidraw", std::string devRoot = "/dev",
                          HidrawSyscalls syscalls = HidrawSyscalls::Real());

  // Nodes in numeric order, collections in descriptor order. A node whose uevent or
  // descriptor cannot be read or parsed lists nothing.
  std::vector<HidCollectionInfo> Enumerate() override;
  // None opens the node with O_PATH (no permission needed), Read with O_RDONLY, Write with
  // O_WRONLY. Refuses a collection that declares a report longer than kMaxReportLength bytes.
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override;
  HidOpenError LastOpenError() const override { return lastOpenError_; }
  void SetRemovalHandler(RemovalHandler handler) override;
  void RegisterRemovalNotifications() override;

  // Called by the removal monitor with the removed node ("/dev/hidraw3"); forwarded to the
  // handler once notifications are registered. A call on an open handle that shows its node
  // is gone (ENODEV from any call, a failed read while poll() reports POLLHUP, end of file)
  // notifies its node the same way, from the thread that saw it, so a removal is noticed
  // without udev too. A feature report the device refuses (EIO) is only a failed send. A removal
  // is delivered once for the opens of a node, whichever way it was noticed first; a node
  // opened again after that (the mouse back on the same node) is reported again when it goes.
  void NotifyRemoved(const std::string& nodePath);
  bool RemovalsRegistered() const;

  struct Removals;

 private:
  struct NodeInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    HidDescriptorInfo descriptor;
  };
  std::optional<NodeInfo> ReadNode(const std::string& name) const;
  HidCollectionInfo Describe(const std::string& name, const NodeInfo& node, std::size_t i) const;

  std::string sysfsRoot_;
  std::string devRoot_;
  HidrawSyscalls sys_;
  HidOpenError lastOpenError_ = HidOpenError::None;
  std::shared_ptr<Removals> removals_;  // shared with the open handles
};

// "HID_ID=0003:000018F8:00001086" in a uevent text -> vendor and product.
std::optional<std::pair<uint16_t, uint16_t>> ParseHidId(const std::string& uevent);

}  // namespace kestran
