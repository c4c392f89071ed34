#pragma once

#include <memory>
#include <string>

namespace kestran {

// The owner of an X screen's XEmbed tray selection (_NET_SYSTEM_TRAY_S<screen>), followed on a
// connection of its own so that the event masks of Qt's connection stay untouched. A new tray
// announces itself with a MANAGER message on the root window; a leaving one destroys its
// owner window.
class XEmbedTraySelection {
 public:
  // Nullptr when the display cannot be opened (no X11, Wayland without XWayland).
  static std::unique_ptr<XEmbedTraySelection> Open(const std::string& displayName);
  virtual ~XEmbedTraySelection() = default;

  // The connection's file descriptor: readable when events are waiting.
  virtual int Fd() const = 0;
  // Handles the waiting events; true when the owner came or went. Leaves nothing in Xlib's
  // queue, so the descriptor turns readable for the next event.
  virtual bool Dispatch() = 0;
  virtual bool OwnerPresent() const = 0;
};

}  // namespace kestran
