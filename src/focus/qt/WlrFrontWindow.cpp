/*
 * Keeps a list of the compositor's top-level windows on its own Wayland connection and reports the
 * activated one. Open connects and binds the manager; Start attaches the watcher, makes a round
 * trip that brings in the windows already there, then lets a socket notifier drive Dispatch.
 * libwayland calls the static handlers from within those calls: they gather title, app id and
 * state as pending values, OnDone makes them count, and Update turns the active entry into a
 * WindowIdentity.
 */
#include "focus/qt/WlrFrontWindow.h"

#include <wayland-client.h>

#include <QSocketNotifier>
#include <cstring>
#include <list>

#include "settings/Diagnostics.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace kestran {

namespace {
// The state value of an activated window.
constexpr uint32_t kStateActivated = 2;
}  // namespace

// Its address is the data of the registry and manager listeners, so it lives on the heap and must
// not move; handing over the unique_ptr leaves it in place.
struct WlrFrontWindow::Connection {
  struct Toplevel {
    // The handlers of a window receive only its Toplevel; this leads them back to the list and the
    // watcher.
    Connection* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // What arrived since the last done, and what counts.
    std::string pendingTitle, pendingAppId, title, appId;
    bool pendingActivated = false, activated = false;
  };

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  std::list<Toplevel> toplevels;  // stable addresses: each is a listener's data
  std::string ownAppId;
  // Null until Start and again during destruction, so handlers test it before calling.
  WlrFrontWindow* watcher = nullptr;

  // Objects go before the display they belong to. The flush sends the queued destroy requests,
  // which disconnecting alone would not do. Members may be null, since Open can give up halfway.
  ~Connection() {
    for (auto& t : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    if (manager) zwlr_foreign_toplevel_manager_v1_stop(manager);
    if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
    if (registry) wl_registry_destroy(registry);
    if (display) {
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }

  // The window in front, or nullptr.
  const Toplevel* Active() const {
    // Each window has its own done, so while the focus moves, none or two entries may be activated
    // for a moment; the first in the list then wins.
    for (const auto& t : toplevels)
      if (t.activated) return &t;
    return nullptr;
  }

  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    if (self->manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name))
      return;
    // Version 3 is the highest the handlers below cover: an offer of 5 is bound as 3, an offer of
    // 1 as 1.
    self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
    // Static because libwayland keeps the pointer and does not copy the table.
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {OnToplevel, OnFinished};
    zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &listener, self);
  }
  static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

  static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<Connection*>(data);
    Toplevel& t = self->toplevels.emplace_back();
    t.owner = self;
    t.handle = handle;
    // The entries follow the protocol's event order, with one empty handler for output enter and
    // leave. None may be null: libwayland aborts when an event has no handler.
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        OnTitle, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent};
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, &t);
  }
  static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto* self = static_cast<Connection*>(data);
    DiagWarning(DiagArea::Focus, "the compositor stopped telling which window is in front");
    // Finished is the manager's last event. Clearing the pointer keeps the destructor from
    // stopping and destroying it a second time.
    zwlr_foreign_toplevel_manager_v1_destroy(self->manager);
    self->manager = nullptr;
  }

  static void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<Toplevel*>(data)->pendingTitle = title ? title : "";
  }
  static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Toplevel*>(data)->pendingAppId = appId ? appId : "";
  }
  static void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
  static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto* t = static_cast<Toplevel*>(data);
    // The event carries the full set of states, so a missing value means no longer activated: {0,
    // 2} sets the flag, {0} clears it. The array's size is in bytes.
    t->pendingActivated = false;
    const auto* values = static_cast<const uint32_t*>(state->data);
    for (std::size_t i = 0; i < state->size / sizeof(uint32_t); ++i)
      if (values[i] == kStateActivated) t->pendingActivated = true;
  }
  static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* t = static_cast<Toplevel*>(data);
    // Copied, not moved: the compositor sends only what changed, so the pending values must
    // survive for the next done.
    t->title = t->pendingTitle;
    t->appId = t->pendingAppId;
    t->activated = t->pendingActivated;
    if (t->owner->watcher) t->owner->watcher->Update();
  }
  static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* t = static_cast<Toplevel*>(data);
    // Read before the entry is removed, since t dangles after remove_if.
    Connection* self = t->owner;
    zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
    self->toplevels.remove_if([t](const Toplevel& x) { return &x == t; });
    if (self->watcher) self->watcher->Update();
  }
};

std::unique_ptr<WlrFrontWindow> WlrFrontWindow::Open(const std::string& ownAppId,
                                                     const QByteArray& displayName,
                                                     QObject* parent) {
  auto wl = std::make_unique<Connection>();
  wl->ownAppId = ownAppId;
  wl->display = wl_display_connect(displayName.isEmpty() ? nullptr : displayName.constData());
  if (!wl->display) return nullptr;
  wl->registry = wl_display_get_registry(wl->display);
  static const wl_registry_listener listener = {Connection::OnGlobal, Connection::OnGlobalRemove};
  wl_registry_add_listener(wl->registry, &listener, wl.get());
  // The round trip delivers the globals, so a manager still null afterwards means the compositor
  // has none to offer. Returning here frees everything through ~Connection.
  if (wl_display_roundtrip(wl->display) < 0 || !wl->manager) return nullptr;
  return std::unique_ptr<WlrFrontWindow>(new WlrFrontWindow(std::move(wl), parent));
}

WlrFrontWindow::WlrFrontWindow(std::unique_ptr<Connection> connection, QObject* parent)
    : FrontWindowWatcher(parent), wl_(std::move(connection)) {}

WlrFrontWindow::~WlrFrontWindow() {
  if (wl_) wl_->watcher = nullptr;
}

void WlrFrontWindow::Start() {
  if (started_) return;
  // Set before the round trip, because Update ignores calls until then.
  started_ = true;
  wl_->watcher = this;
  // The windows there now, each with its first done.
  wl_display_roundtrip(wl_->display);
  notifier_ = new QSocketNotifier(wl_display_get_fd(wl_->display), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &WlrFrontWindow::Dispatch);
  // With no window open no done arrives, so the first report is made here.
  if (!reported()) Update();
}

void WlrFrontWindow::Dispatch() {
  // prepare_read fails while events are queued, so those are dispatched first. Once it succeeds, a
  // read must follow.
  wl_display* d = wl_->display;
  while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
  wl_display_flush(d);
  // The notifier said the socket is readable: this read does not block.
  if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) {
    DiagWarning(DiagArea::Focus,
                "the Wayland connection ended; applications in front are not "
                "followed any more");
    // A closed socket stays readable and would fire the notifier without end.
    notifier_->setEnabled(false);
    return;
  }
  // Sends what the handlers queued, such as the destroy request of OnClosed.
  wl_display_flush(d);
}

void WlrFrontWindow::Update() {
  if (!started_) return;
  WindowIdentity identity;
  // Without an active window the identity goes out as constructed, with no names and no title.
  if (const auto* active = wl_->Active()) {
    identity.kind = active->appId == wl_->ownAppId ? WindowIdentity::Kind::Ours
                                                   : WindowIdentity::Kind::Application;
    AddNames(identity.names, {active->appId});
    identity.title = active->title;
  }
  Report(identity);
}

}  // namespace kestran
