#pragma once

#include <QByteArray>
#include <memory>

#include "focus/qt/FrontWindowWatcher.h"

class QSocketNotifier;

namespace kestran {

// The active window of an X11 session: the root window's _NET_ACTIVE_WINDOW and the active
// window's WM_CLASS and title, followed through property changes on a connection of our own.
// The process comes from the X server (X-Resource client ids, which a sandbox cannot fake)
// and only where the server lacks the extension from the window's own _NET_WM_PID.
class X11FrontWindow : public FrontWindowWatcher {
  Q_OBJECT
 public:
  // Nullptr when the display cannot be opened. Without a window manager that names the active
  // window nothing is in front; one that starts later is noticed.
  static std::unique_ptr<X11FrontWindow> Open(const QByteArray& displayName = {},
                                              QObject* parent = nullptr);
  ~X11FrontWindow() override;

  void Start() override;

 private:
  struct Connection;
  explicit X11FrontWindow(std::unique_ptr<Connection> connection, QObject* parent);
  void Dispatch();
  void Refresh();

  std::unique_ptr<Connection> x_;
  QSocketNotifier* notifier_ = nullptr;
  bool started_ = false;
};

}  // namespace kestran
