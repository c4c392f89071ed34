// Kept apart from Qt's headers: Xlib defines macros (None, Bool, Status, ...) that clash.
#include "app/XEmbedTraySelection.h"

#include <X11/Xlib.h>

namespace kestran {

namespace {

class XlibTraySelection : public XEmbedTraySelection {
 public:
  explicit XlibTraySelection(Display* display) : display_(display) {
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    selection_ = XInternAtom(display_, name.c_str(), False);
    manager_ = XInternAtom(display_, "MANAGER", False);
    XSelectInput(display_, root_, StructureNotifyMask);
    FollowOwner();
    // FollowOwner's XSync may have read a tray's MANAGER message into Xlib's queue: the socket
    // is then drained and would never wake the caller for it.
    Dispatch();
  }
  ~XlibTraySelection() override { XCloseDisplay(display_); }

  int Fd() const override { return ConnectionNumber(display_); }
  bool OwnerPresent() const override { return owner_ != 0; }

  bool Dispatch() override {
    const bool before = owner_ != 0;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.message_type == manager_ &&
          static_cast<Atom>(event.xclient.data.l[1]) == selection_)
        FollowOwner();
      else if (event.type == DestroyNotify && owner_ != 0 && event.xdestroywindow.window == owner_)
        FollowOwner();
    }
    return before != (owner_ != 0);
  }

 private:
  // Reads the selection's owner and watches that window for its end; the server grab keeps the
  // owner from leaving between the two calls.
  void FollowOwner() {
    XGrabServer(display_);
    owner_ = XGetSelectionOwner(display_, selection_);
    if (owner_ != 0) XSelectInput(display_, owner_, StructureNotifyMask);
    XUngrabServer(display_);
    XSync(display_, False);
  }

  Display* display_;
  Window root_ = 0;
  Window owner_ = 0;
  Atom selection_ = 0;
  Atom manager_ = 0;
};

}  // namespace

std::unique_ptr<XEmbedTraySelection> XEmbedTraySelection::Open(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display) return nullptr;
  return std::make_unique<XlibTraySelection>(display);
}

}  // namespace kestran
