/*
 * Brings a window forward on X11 by telling the window manager which launch it belongs to.
 * ActivateWithStartupId does this over Qt's own display connection: it stores the id on the
 * window, asks for activation with the time StartupIdTime reads from the id, then broadcasts the
 * end of the launch through SendStartupMessage.
 */
#include "app/X11Activation.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>

// After Qt's headers: Xlib defines macros (None, Bool, ...) that clash with them.
#include <X11/Xlib.h>

namespace kestran {

unsigned long StartupIdTime(const QByteArray& startupId) {
  // The last match counts, since the free text before it may contain _TIME as well.
  const qsizetype at = startupId.lastIndexOf("_TIME");
  if (at < 0) return 0;
  bool ok = false;
  const unsigned long time = startupId.mid(at + 5).toULong(&ok);
  // Trailing text spoils the number: _TIME12ab gives 0, not 12.
  return ok ? time : 0;
}

namespace {

// The startup notification message: ClientMessages of 20 bytes to the root window, the first of
// type _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, ending with a NUL.
void SendStartupMessage(Display* display, Window window, const QByteArray& text) {
  const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
  // The NUL is sent as well: 40 characters make 41 bytes, so a third message carries just the NUL.
  const QByteArray bytes = text + '\0';
  for (qsizetype offset = 0; offset < bytes.size(); offset += 20) {
    // Zeroed for each chunk, so the bytes after a short last one are 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = offset == 0 ? begin : more;
    event.xclient.format = 8;
    const QByteArray chunk = bytes.mid(offset, 20);
    for (qsizetype i = 0; i < chunk.size(); ++i) event.xclient.data.b[i] = chunk[i];
    XSendEvent(display, DefaultRootWindow(display), False, PropertyChangeMask, &event);
  }
}

// A value of the message, quoted: backslash before '"' and '\'.
QByteArray Quoted(const QByteArray& value) {
  QByteArray out = "\"";
  for (const char c : value) {
    // An unescaped quote would end the value early.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

bool ActivateWithStartupId(QWidget& window, const QByteArray& startupId) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (display == nullptr || startupId.isEmpty()) return false;
  // The window manager deals with top-level windows, so a child widget is replaced by its own;
  // winId creates the native window if there is none yet.
  const Window w = static_cast<Window>(window.window()->winId());
  // Set before the request below, so the id is already there when the window manager handles it.
  XChangeProperty(display, w, XInternAtom(display, "_NET_STARTUP_ID", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(startupId.constData()),
                  static_cast<int>(startupId.size()));
  XEvent activate{};
  activate.xclient.type = ClientMessage;
  activate.xclient.window = w;
  activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  activate.xclient.format = 32;
  activate.xclient.data.l[0] = 1;  // from an application
  activate.xclient.data.l[1] = static_cast<long>(StartupIdTime(startupId));
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &activate);
  SendStartupMessage(display, w, "remove: ID=" + Quoted(startupId));
  // Xlib buffers requests; without this they could wait until something else flushes the
  // connection.
  XFlush(display);
  // Tells that the requests were sent, not that the window manager granted them.
  return true;
}

}  // namespace kestran
