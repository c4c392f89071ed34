#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "focus/FollowStatus.h"
#include "focus/qt/FrontWindowWatcher.h"

class QDBusPendingCallWatcher;

namespace kestran {

// The focused window of GNOME Shell (Wayland). The shell tells no other program, so we ship a
// small shell extension (data/gnome-shell/) that the user enables once; it exports an object
// inside the shell and emits FocusChanged on every focus change and once when enabled. Only
// signals from the owner of org.gnome.Shell count: any program of the session may emit one.
//
// The contract with the extension (both of its formats):
//   service org.gnome.Shell, object kObjectPath, interface kInterface
//   signal FocusChanged(s appId, s gtkAppId, s wmInstance, s wmClass, i pid, b passing)
//   method Current() -> the same six values for the window focused now
// appId is the shell's desktop file id without ".desktop" (empty for a window without one);
// passing is true for an empty focus and windows that are no application's (desktop, dock,
// menus, windows kept out of the task bar).
class GnomeFrontWindow : public FrontWindowWatcher {
  Q_OBJECT
 public:
  // One extension per module format: GNOME 45 and later; GNOME 43 and 44.
  static constexpr char kExtensionUuid[] = "kestran-k510@kestran-k510.example.org";
  static constexpr char kScriptExtensionUuid[] = "kestran-k510-gnome43@kestran-k510.example.org";
  static constexpr char kObjectPath[] = "/org/example/kestran_k510/FocusReporter";
  static constexpr char kInterface[] = "org.example.kestran_k510.FocusReporter";
  static constexpr char kShell[] = "org.gnome.Shell";
  // How long the extension may take to answer before it counts as not running.
  static constexpr int kAnswerMs = 5000;

  // Nullptr without a session bus.
  static std::unique_ptr<GnomeFrontWindow> Open(QDBusConnection bus = QDBusConnection::sessionBus(),
                                                QObject* parent = nullptr);
  ~GnomeFrontWindow() override;

  // Reports nothing known, then asks the extension for the window in front.
  void Start() override;
  // Working once the extension answered or reported; NeedsAction while it does not run (not
  // enabled, or installed since the last login).
  FollowStatus status() const { return {FollowDesktop::Gnome, state_}; }

 signals:
  void StatusChanged(kestran::FollowStatus status);

 private slots:
  void OnFocusChanged(const QString& appId, const QString& gtkAppId, const QString& wmInstance,
                      const QString& wmClass, int pid, bool passing, const QDBusMessage& message);
  void OnExtensionStateChanged(const QString& uuid, const QVariantMap& state,
                               const QDBusMessage& message);

 private:
  GnomeFrontWindow(QDBusConnection bus, QObject* parent);
  bool FromShell(const QDBusMessage& message) const;
  // Asks the extension for the window focused now; its answer (or silence) sets the state.
  void Ask();
  void OnAnswer(QDBusPendingCallWatcher* call);
  void SetState(FollowState state);
  void ReportWindow(const QString& appId, const QString& gtkAppId, const QString& wmInstance,
                    const QString& wmClass, int pid, bool passing);

  QDBusConnection bus_;
  FollowState state_ = FollowState::NeedsExtension;
  bool known_ = false;  // whether state_ comes from an answer or a report yet
  bool warned_ = false;
  bool started_ = false;
};

}  // namespace kestran
