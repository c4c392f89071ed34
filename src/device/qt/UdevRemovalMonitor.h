#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

struct udev;
struct udev_monitor;

namespace kestran {

// Watches subsystem "hidraw" through libudev on the Qt event loop and reports each removed
// node ("/dev/hidraw3"). Does nothing when udev is unavailable.
class UdevRemovalMonitor : public QObject {
  Q_OBJECT
 public:
  explicit UdevRemovalMonitor(std::function<void(const std::string& node)> onRemoved,
                              QObject* parent = nullptr);
  ~UdevRemovalMonitor() override;
  bool Active() const { return notifier_ != nullptr; }

 private:
  void Receive();

  std::function<void(const std::string&)> onRemoved_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestran
