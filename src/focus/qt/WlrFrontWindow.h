#pragma once

#include <QByteArray>
#include <memory>
#include <string>

#include "focus/qt/FrontWindowWatcher.h"

class QSocketNotifier;

namespace kestran {

// The activated window of a wlroots compositor (sway, labwc, Wayfire, Hyprland), from its list
// of top-level windows (zwlr_foreign_toplevel_manager_v1) on a Wayland connection of our own.
// A window's changes count when the compositor marks them done. The protocol gives no process,
// so a window is known by its app id (sway puts an XWayland window's class there).
class WlrFrontWindow : public FrontWindowWatcher {
  Q_OBJECT
 public:
  // Nullptr when there is no Wayland display or the compositor does not offer the list.
  // `ownAppId`: windows with this app id are this program's.
  static std::unique_ptr<WlrFrontWindow> Open(const std::string& ownAppId,
                                              const QByteArray& displayName = {},
                                              QObject* parent = nullptr);
  ~WlrFrontWindow() override;

  void Start() override;

  struct Connection;
  // Called by the connection when a window's state is complete.
  void Update();

 private:
  WlrFrontWindow(std::unique_ptr<Connection> connection, QObject* parent);
  void Dispatch();

  std::unique_ptr<Connection> wl_;
  QSocketNotifier* notifier_ = nullptr;
  bool started_ = false;
};

}  // namespace kestran
