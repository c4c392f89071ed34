/*
 * Reports the active window of an X11 session over its own xcb connection. Open connects, resolves
 * the atoms and asks for the X-Resource version; Start subscribes to the root window and does a
 * first Refresh. From then on the socket notifier runs Dispatch, which sifts property events and
 * calls Refresh when a relevant one came. Refresh reads everything afresh from the server, moves
 * the subscription to the new active window and hands a WindowIdentity to Report.
 * Connection::active ties the two together: it tells Dispatch whose events count.
 */
#include "focus/qt/X11FrontWindow.h"

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <array>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

enum AtomIndex {
  NetActiveWindow,
  NetWmName,
  Utf8String,
  NetWmPid,
  NetWmWindowType,
  TypeNotification,
  TypeDock,
  TypeDesktop,
  AtomCount
};
// In the order of AtomIndex, which indexes both this table and Connection::atoms. A name missing
// here would leave a null pointer at the end that Open passes to strlen.
constexpr std::array<const char*, AtomCount> kAtomNames = {
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
};

// X-Resource's question for a window's client ids (the window, the kinds of id wanted): the
// element type of xcb_res_query_client_ids' third argument.
template <class>
struct ThirdArgument;
// Matches a function type with three parameters: for R(A, B, const T*) it strips pointer and const
// and yields T.
template <class R, class A, class B, class C>
struct ThirdArgument<R(A, B, C)> {
  using type = std::remove_cv_t<std::remove_pointer_t<C>>;
};
using ClientIdQuery = ThirdArgument<decltype(xcb_res_query_client_ids)>::type;
// Owned replies of xcb.
template <class T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* reply) : p(reply) {}
  ~Reply() { std::free(p); }
  // A copy would free the same reply twice.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

struct X11FrontWindow::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_window_t active = 0;  // the window whose properties we follow
  std::array<xcb_atom_t, AtomCount> atoms{};
  bool hasRes = false;

  ~Connection() {
    if (c) xcb_disconnect(c);
  }

  // A property's bytes (up to 64 KiB), or nothing; errors (a window gone) are no fault.
  std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    // The length counts units of four bytes: 16384 of them are 65536 bytes. A property of another
    // type than asked for comes back with an empty value.
    Reply reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 16384),
                                       nullptr));
    if (!reply) return {};
    const int length = xcb_get_property_value_length(reply.p);
    if (length <= 0) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.p)),
                       static_cast<std::size_t>(length));
  }

  std::vector<uint32_t> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    const std::string bytes = Property(window, property, type);
    // Rounds down, so bytes that do not fill a value are dropped: 10 bytes give 2 values.
    std::vector<uint32_t> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = *reinterpret_cast<const uint32_t*>(bytes.data() + 4 * i);
    return values;
  }

  // The process of the client that made the window: from the server where it can tell.
  int Pid(xcb_window_t window) const {
    if (hasRes) {
      // Only the process id is asked for, so every value that comes back is one.
      const ClientIdQuery query{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      Reply reply(
          xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &query), nullptr));
      if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.p); it.rem;
             xcb_res_client_id_value_next(&it))
          if (xcb_res_client_id_value_value_length(it.data) >= 1)
            return static_cast<int>(*xcb_res_client_id_value_value(it.data));
      }
    }
    // Reached when the server named no process; 0 means the window does not tell either.
    const auto pid = Values(window, atoms[NetWmPid], XCB_ATOM_CARDINAL);
    return pid.empty() ? 0 : static_cast<int>(pid[0]);
  }

  // Replaces this connection's whole event mask on the window and leaves other clients' masks
  // alone. The request is unchecked: an error for a vanished window turns up in Dispatch's event
  // queue.
  void Watch(xcb_window_t window, uint32_t mask) const {
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  }
};

std::unique_ptr<X11FrontWindow> X11FrontWindow::Open(const QByteArray& displayName,
                                                     QObject* parent) {
  auto x = std::make_unique<Connection>();
  int screenNumber = 0;
  x->c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
  // xcb_connect returns an object even on failure; ~Connection releases it.
  if (xcb_connection_has_error(x->c)) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
  // Steps to the screen the display name chose: ":0.1" gives screenNumber 1 and one step.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return nullptr;
  x->root = screens.data->root;
  std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
  // All requests go out before the first reply is awaited, which costs about one round trip
  // instead of one per atom.
  for (std::size_t i = 0; i < AtomCount; ++i)
    cookies[i] =
        xcb_intern_atom(x->c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
  for (std::size_t i = 0; i < AtomCount; ++i) {
    Reply reply(xcb_intern_atom_reply(x->c, cookies[i], nullptr));
    if (!reply) return nullptr;
    x->atoms[i] = reply->atom;
  }
  Reply version(xcb_res_query_version_reply(x->c, xcb_res_query_version(x->c, 1, 2), nullptr));
  // Client ids need version 1.2: 1.2 and 2.0 pass, 1.1 does not.
  x->hasRes = version && (version->server_major > 1 ||
                          (version->server_major == 1 && version->server_minor >= 2));
  return std::unique_ptr<X11FrontWindow>(new X11FrontWindow(std::move(x), parent));
}

X11FrontWindow::X11FrontWindow(std::unique_ptr<Connection> connection, QObject* parent)
    : FrontWindowWatcher(parent), x_(std::move(connection)) {}

X11FrontWindow::~X11FrontWindow() = default;

void X11FrontWindow::Start() {
  if (started_) return;
  started_ = true;
  // Subscribed before the first Refresh, so a change during the reading still arrives as an event.
  x_->Watch(x_->root, XCB_EVENT_MASK_PROPERTY_CHANGE);
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x_->c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &X11FrontWindow::Dispatch);
  Refresh();
}

void X11FrontWindow::Dispatch() {
  // Refresh's own round trips can queue further events without making the socket readable:
  // read until a pass finds nothing new.
  for (;;) {
    // Many relevant events in one pass lead to a single Refresh.
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->c)) {
      // The top bit marks events sent by another client; masking it off leaves the type.
      if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        // Late events of a window followed earlier match neither branch and are dropped.
        if (notify->window == x_->root && notify->atom == x_->atoms[NetActiveWindow])
          changed = true;
        else if (notify->window == x_->active &&
                 (notify->atom == XCB_ATOM_WM_CLASS || notify->atom == x_->atoms[NetWmPid] ||
                  notify->atom == x_->atoms[NetWmWindowType]))
          changed = true;
      }
      std::free(event);  // errors (a window that went away) need nothing
    }
    if (xcb_connection_has_error(x_->c)) {
      DiagWarning(DiagArea::Focus,
                  "the X server closed the connection; applications in front "
                  "are not followed any more");
      // The dead socket would otherwise keep waking this method.
      notifier_->setEnabled(false);
      return;
    }
    if (!changed) return;
    Refresh();
  }
}

void X11FrontWindow::Refresh() {
  const auto active = x_->Values(x_->root, x_->atoms[NetActiveWindow], XCB_ATOM_WINDOW);
  // A missing property and a value of 0 both mean that no window is active.
  const xcb_window_t window = active.empty() ? 0 : active[0];
  if (window != x_->active) {
    if (x_->active != 0) x_->Watch(x_->active, XCB_EVENT_MASK_NO_EVENT);
    // Watch before reading, so that a class set in between still arrives as an event.
    if (window != 0) x_->Watch(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    x_->active = window;
  }
  WindowIdentity identity;
  if (window != 0) {
    identity.kind = WindowIdentity::Kind::Application;
    // WM_CLASS: instance, NUL, class, NUL.
    const std::string wmClass = x_->Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // "term NUL Term NUL" gives instance "term" and class "Term". Without a NUL the whole text is
    // the instance and the class stays empty.
    const std::size_t nul = wmClass.find('\0');
    const std::string instance = wmClass.substr(0, nul);
    const std::string klass =
        nul == std::string::npos ? std::string() : std::string(wmClass.c_str() + nul + 1);
    AddNames(identity.names, {instance, klass});
    identity.title = x_->Property(window, x_->atoms[NetWmName], x_->atoms[Utf8String]);
    const int pid = x_->Pid(window);
    if (pid == ::getpid())
      identity.kind = WindowIdentity::Kind::Ours;
    else
      AddNames(identity.names, ReadProcessNames(pid));
    // Checked last, so that it overrides the kinds set above: a notification of our own is
    // Passing, not Ours. A window may list several types, and one match is enough.
    for (uint32_t type : x_->Values(window, x_->atoms[NetWmWindowType], XCB_ATOM_ATOM))
      if (type == x_->atoms[TypeNotification] || type == x_->atoms[TypeDock] ||
          type == x_->atoms[TypeDesktop])
        identity.kind = WindowIdentity::Kind::Passing;
  }
  // With no new active window nothing after the unsubscribe request waits for a reply, so it would
  // stay in the buffer.
  xcb_flush(x_->c);
  Report(identity);
}

}  // namespace kestran
