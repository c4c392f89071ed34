// Kept apart from Qt's event headers: Xlib defines macros (KeyPress, None, ...) that clash.
#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace kestran {

bool EnableDetectableAutoRepeat() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  int supported = 0;  // Bool
  XkbSetDetectableAutoRepeat(display, 1, &supported);
  return supported != 0;
}

}  // namespace kestran
