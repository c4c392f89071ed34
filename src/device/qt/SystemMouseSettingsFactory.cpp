/*
 * Builds the mouse settings for the running desktop and ties the program's own wheel scrolling to
 * them. CreateSystemMouseSettings picks a backend and wraps it in ApplicationFollows, which passes
 * pointer speed straight through but also applies wheel lines to QApplication. The KDE backend is
 * handed two helpers from here, one that runs work under a lock file and one that tells running
 * programs of a change.
 */
#include "device/qt/SystemMouseSettingsFactory.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QHash>
#include <QLockFile>
#include <cstdlib>

#include "device/qt/GnomeMouseSettings.h"
#include "settings/Diagnostics.h"

namespace kestran {

namespace {

// `--apply` runs without a GUI application: then there is no application setting to follow.
bool GuiApplication() {
  // The cast also gives null when there is no application object at all.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

class ApplicationFollows : public SystemMouseSettings {
 public:
  explicit ApplicationFollows(std::unique_ptr<SystemMouseSettings> backend)
      : backend_(std::move(backend)) {}

  std::optional<int> ReadPointerSpeed() override { return backend_->ReadPointerSpeed(); }
  bool WritePointerSpeed(int speed) override { return backend_->WritePointerSpeed(speed); }
  std::optional<int> ReadWheelLines() override {
    // The desktop's value wins; the application's own is the fallback where the backend has none.
    if (auto lines = backend_->ReadWheelLines()) return lines;
    if (!GuiApplication()) return std::nullopt;
    return QApplication::wheelScrollLines();
  }
  bool WriteWheelLines(int lines) override {
    // Done before the backend is asked, so the program scrolls by the new value even where the
    // desktop has no such setting; that case counts as success.
    if (GuiApplication()) QApplication::setWheelScrollLines(lines);
    // The backend keeps its own read-before-write rule.
    if (!backend_->ReadWheelLines()) return true;
    return backend_->WriteWheelLines(lines);
  }
  Restorer CapturePointerSpeed() override { return backend_->CapturePointerSpeed(); }
  Restorer CaptureWheelLines() override {
    Restorer desktop = backend_->CaptureWheelLines();
    // The application's wheel lines are a QApplication setting: no GUI, nothing to put back.
    if (!GuiApplication()) return desktop;
    // The application's value is taken now, at capture, and put back before the desktop's. An
    // empty desktop restorer cannot be called, so it counts as success.
    return [application = QApplication::wheelScrollLines(), desktop] {
      QApplication::setWheelScrollLines(application);
      return desktop ? desktop() : true;
    };
  }

 private:
  std::unique_ptr<SystemMouseSettings> backend_;
};

}  // namespace

void NotifyKdeSettingsChanged() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    DiagWarning(DiagArea::System,
                "no session bus: KDE programs see the new wheel scroll lines only when they start");
    return;
  }
  // KConfigWatcher: which keys of which group changed in kdeglobals.
  QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/kdeglobals"),
                                                    QStringLiteral("org.kde.kconfig.notify"),
                                                    QStringLiteral("ConfigChanged"));
  // Both types must be registered before the hash is sent in a message, or Qt D-Bus cannot marshal
  // it.
  qDBusRegisterMetaType<QByteArrayList>();
  qDBusRegisterMetaType<QHash<QString, QByteArrayList>>();
  QHash<QString, QByteArrayList> keys;
  keys.insert(QStringLiteral("KDE"), {QByteArrayLiteral("WheelScrollLines")});
  changed << QVariant::fromValue(keys);
  // KGlobalSettings: SettingsChanged (3) of the mouse settings (0), which Qt programs under
  // Plasma re-read the wheel lines on.
  QDBusMessage global = QDBusMessage::createSignal(QStringLiteral("/KGlobalSettings"),
                                                   QStringLiteral("org.kde.KGlobalSettings"),
                                                   QStringLiteral("notifyChange"));
  global << 3 << 0;
  if (!bus.send(changed) || !bus.send(global))
    DiagWarning(DiagArea::System, "cannot send KDE's settings-changed notification");
}

FileLocker KdeFileLocker(std::chrono::milliseconds wait) {
  return [wait](const std::string& path, const std::function<bool()>& work) -> std::optional<bool> {
    QLockFile lock(QString::fromStdString(path) + QStringLiteral(".lock"));
    // The wait bounds getting the lock, not the work. No value means that the work never ran,
    // while false comes from the work itself; the lock is released when `lock` goes out of scope,
    // after the work.
    if (!lock.tryLock(static_cast<int>(wait.count()))) return std::nullopt;
    return work();
  };
}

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
      backend = std::make_unique<KdeMouseSettings>(DefaultKdeglobalsPath(),
                                                   NotifyKdeSettingsChanged, KdeFileLocker());
      break;
    case DesktopBackend::None:
      break;
  }
  // Covers a desktop without a backend and a null result from CreateGnomeMouseSettings, since
  // ApplicationFollows calls its backend without a null check.
  if (!backend) backend = std::make_unique<NullMouseSettings>();
  return FollowedByApplication(std::move(backend));
}

}  // namespace kestran
