#pragma once

#include <QMetaType>
#include <QObject>

#include "focus/WindowIdentity.h"

namespace kestran {

// Tells which window is in front, as the desktop reports it: event-driven, never polled. Each
// desktop family has its own watcher; they all emit the same identities.
class FrontWindowWatcher : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Emits the window in front now, then every change. Call once, after connecting.
  virtual void Start() = 0;

 protected:
  // Emits `window` unless it is what was reported last: only what rules can match (its kind and
  // names) is news, not a new title. The first report always goes out.
  void Report(const WindowIdentity& window) {
    if (reported_ && window.kind == last_.kind && window.names == last_.names) return;
    reported_ = true;
    last_ = window;
    emit FrontWindowChanged(window);
  }
  bool reported() const { return reported_; }

 signals:
  // Emitted when the window in front or what is known of it changes (an X11 window's class
  // may arrive just after the window became active).
  void FrontWindowChanged(const kestran::WindowIdentity& window);

 private:
  WindowIdentity last_;
  bool reported_ = false;
};

}  // namespace kestran

Q_DECLARE_METATYPE(kestran::WindowIdentity)
