#include "device/qt/SystemMouseSettingsFactory.h"

#include <QApplication>
#include <cstdlib>

#include "device/qt/GnomeMouseSettings.h"

namespace kestran {

namespace {

// `--apply` runs without a GUI application: then there is no application setting to follow.
bool GuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

class ApplicationFollows : public SystemMouseSettings {
 public:
  explicit ApplicationFollows(std::unique_ptr<SystemMouseSettings> backend)
      : backend_(std::move(backend)) {}

  std::optional<int> ReadPointerSpeed() override { return backend_->ReadPointerSpeed(); }
  bool WritePointerSpeed(int speed) override { return backend_->WritePointerSpeed(speed); }
  std::optional<int> ReadWheelLines() override {
    if (auto lines = backend_->ReadWheelLines()) return lines;
    if (!GuiApplication()) return std::nullopt;
    return QApplication::wheelScrollLines();
  }
  bool WriteWheelLines(int lines) override {
    if (GuiApplication()) QApplication::setWheelScrollLines(lines);
    // The backend keeps its own read-before-write rule.
    if (!backend_->ReadWheelLines()) return true;
    return backend_->WriteWheelLines(lines);
  }

 private:
  std::unique_ptr<SystemMouseSettings> backend_;
};

}  // namespace

std::unique_ptr<SystemMouseSettings> FollowedByApplication(
    std::unique_ptr<SystemMouseSettings> backend) {
  return std::make_unique<ApplicationFollows>(std::move(backend));
}

std::unique_ptr<SystemMouseSettings> CreateSystemMouseSettings() {
  std::unique_ptr<SystemMouseSettings> backend;
  switch (BackendForDesktop(std::getenv("XDG_CURRENT_DESKTOP"))) {
    case DesktopBackend::Gnome:
      backend = CreateGnomeMouseSettings();
      break;
    case DesktopBackend::Kde:
      backend = std::make_unique<KdeMouseSettings>(DefaultKdeglobalsPath());
      break;
    case DesktopBackend::None:
      break;
  }
  if (!backend) backend = std::make_unique<NullMouseSettings>();
  return FollowedByApplication(std::move(backend));
}

}  // namespace kestran
