/*
 * Listens on a libudev monitor through a socket notifier and passes the node of each removed
 * hidraw device to onRemoved_. The constructor stops at the first step that fails, which leaves
 * notifier_ null and the object idle; the destructor releases whatever was made by then.
 */
#include "device/qt/UdevRemovalMonitor.h"

#include <libudev.h>

#include <cstring>

namespace kestran {

UdevRemovalMonitor::UdevRemovalMonitor(std::function<void(const std::string&)> onRemoved,
                                       QObject* parent)
    : QObject(parent), onRemoved_(std::move(onRemoved)) {
  udev_ = udev_new();
  if (udev_ == nullptr) return;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (monitor_ == nullptr) return;
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0)
    return;
  const int fd = udev_monitor_get_fd(monitor_);
  if (fd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &UdevRemovalMonitor::Receive);
}

UdevRemovalMonitor::~UdevRemovalMonitor() {
  // The notifier watches a descriptor that the monitor owns, so it has to go first.
  notifier_.reset();
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

void UdevRemovalMonitor::Receive() {
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (device == nullptr) return;
  const char* action = udev_device_get_action(device);
  const char* node = udev_device_get_devnode(device);
  std::string removed;
  // Copied because the strings belong to the device and end with the unref below.
  if (action && node && std::strcmp(action, "remove") == 0) removed = node;
  udev_device_unref(device);
  if (!removed.empty() && onRemoved_) onRemoved_(removed);
}

}  // namespace kestran
