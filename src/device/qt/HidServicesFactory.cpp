/*
 * Picks the virtual mouse or hidraw and wraps either one so that removals are reported on the
 * thread that built the wrapper. The inner services call the lambda set in the constructor, which
 * posts an event to context_; the event loop later runs it and calls the current handler_. With
 * hidraw, the udev monitor tells the inner services which node has gone.
 */
#include "device/qt/HidServicesFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <cstdlib>
#include <mutex>

#include "device/HidrawServices.h"
#include "device/VirtualK510.h"
#include "device/qt/UdevRemovalMonitor.h"

namespace kestran {

namespace {

constexpr const char* kVirtualMouseVariable = "KESTRAN_VIRTUAL_MOUSE";

// Passes everything to the real services and moves removal notifications into the Qt event
// loop of the thread that created it.
class QueuedRemovalServices : public HidServices {
 public:
  explicit QueuedRemovalServices(std::unique_ptr<HidServices> inner) : inner_(std::move(inner)) {
    QPointer<QObject> context = &context_;
    inner_->SetRemovalHandler([this, context](const std::string& path) {
      if (!context) return;
      // Queued even when already on the right thread, so a handler never runs inside the inner
      // services' call; an event still pending when context_ is destroyed is dropped with it.
      QMetaObject::invokeMethod(
          context.data(),
          [this, path] {
            RemovalHandler handler;
            {
              // Copied out under the lock and called after it, so that a handler may call
              // SetRemovalHandler without blocking on itself.
              std::lock_guard<std::mutex> lock(mutex_);
              handler = handler_;
            }
            if (handler) handler(path);
          },
          Qt::QueuedConnection);
    });
  }
  ~QueuedRemovalServices() override {
    inner_->SetRemovalHandler(nullptr);
    // The monitor's callback holds a raw pointer to the hidraw services, so it must go before
    // inner_.
    monitor_.reset();
    inner_.reset();  // stops the virtual mouse's FIFO thread before context_ goes
  }

  std::vector<HidCollectionInfo> Enumerate() override { return inner_->Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override {
    return inner_->Open(path, access);
  }
  HidOpenError LastOpenError() const override { return inner_->LastOpenError(); }
  void SetRemovalHandler(RemovalHandler handler) override {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  void RegisterRemovalNotifications() override { inner_->RegisterRemovalNotifications(); }

  void SetMonitor(std::unique_ptr<UdevRemovalMonitor> monitor) { monitor_ = std::move(monitor); }

 private:
  QObject context_;
  std::unique_ptr<HidServices> inner_;
  std::unique_ptr<UdevRemovalMonitor> monitor_;
  std::mutex mutex_;
  RemovalHandler handler_;
};

}  // namespace

bool VirtualMouseRequested() {
  const char* dir = std::getenv(kVirtualMouseVariable);
  // QDir takes an empty path as the working folder, which exists, so an empty variable has to be
  // ruled out first.
  return dir != nullptr && dir[0] != '\0' && QDir(QString::fromLocal8Bit(dir)).exists();
}

std::unique_ptr<HidServices> CreateHidServices() {
  if (VirtualMouseRequested())
    return std::make_unique<QueuedRemovalServices>(
        std::make_unique<VirtualK510>(std::getenv(kVirtualMouseVariable)));
  auto hidraw = std::make_unique<HidrawServices>();
  HidrawServices* raw = hidraw.get();
  auto services = std::make_unique<QueuedRemovalServices>(std::move(hidraw));
  // Already on the event loop's thread: the monitor calls the hidraw layer directly.
  services->SetMonitor(std::make_unique<UdevRemovalMonitor>(
      [raw](const std::string& node) { raw->NotifyRemoved(node); }));
  return services;
}

}  // namespace kestran
