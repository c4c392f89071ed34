/*
 * Follows whether the desktop can show a tray icon, from two sources: a StatusNotifierItem host on
 * the session bus and, when Qt runs on X11, the owner of the XEmbed tray selection. Each source
 * has its own flag and setter, and a setter emits Changed only when the answer of Present()
 * differs afterwards. The X state is known when the constructor returns, while the D-Bus answer
 * comes later through the event loop.
 */
#include "app/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "app/XEmbedTraySelection.h"
#include "settings/Diagnostics.h"

namespace kestran {

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// The X display Qt runs on, when it runs on X11.
std::string QtX11DisplayName() {
  // DISPLAY can be set in a Wayland session too, for XWayland, so the platform name decides and
  // not the variable.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  return qgetenv("DISPLAY").toStdString();
}
}  // namespace

// Members are destroyed in reverse order: the notifier goes first, before the selection whose
// descriptor it watches. Keep them in this order.
struct TrayHostWatcher::XEmbedTrack {
  std::unique_ptr<XEmbedTraySelection> selection;
  std::unique_ptr<QSocketNotifier> notifier;
};

TrayHostWatcher::TrayHostWatcher(QObject* parent) : QObject(parent) {
  // Comes before the early returns below, so the D-Bus source is followed without X11 as well.
  WatchStatusNotifier();
  const std::string display = QtX11DisplayName();
  if (display.empty()) return;
  auto selection = XEmbedTraySelection::Open(display);
  if (!selection) {
    DiagWarning(DiagArea::System,
                "tray: cannot open X display " + display + " to follow the XEmbed tray");
    return;
  }
  xembed_ = std::make_unique<XEmbedTrack>();
  // Fd() has to be read before the next statement moves the selection away.
  xembed_->notifier = std::make_unique<QSocketNotifier>(selection->Fd(), QSocketNotifier::Read);
  xembed_->selection = std::move(selection);
  connect(xembed_->notifier.get(), &QSocketNotifier::activated, this, [this] {
    if (xembed_->selection->Dispatch()) SetXEmbedOwner(xembed_->selection->OwnerPresent());
  });
  // Set directly, without the setter: nobody can be connected to Changed during construction, so
  // the starting state is read from Present().
  xembedOwner_ = xembed_->selection->OwnerPresent();
}

// Defaulted here because XEmbedTrack is a complete type only in this file, and deleting it needs
// that.
TrayHostWatcher::~TrayHostWatcher() = default;

void TrayHostWatcher::WatchStatusNotifier() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* services = new QDBusServiceWatcher(
      kWatcherService, bus,
      QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
      this);
  // A registered watcher may not have a host yet, so its arrival leads to a question rather than
  // to true.
  connect(services, &QDBusServiceWatcher::serviceRegistered, this,
          [this] { QueryStatusNotifierHost(); });
  connect(services, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { SetStatusNotifierHost(false); });
  // The watcher announces each host; a host that leaves is seen by the watcher alone, which
  // the StatusNotifierItem protocol does not announce, so only arrivals are followed here.
  bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
              QStringLiteral("StatusNotifierHostRegistered"), this,
              SLOT(OnStatusNotifierHostRegistered()));
  // Asked after the subscriptions are made, so a host that registers meanwhile is still noticed.
  QueryStatusNotifierHost();
}

void TrayHostWatcher::OnStatusNotifierHostRegistered() {
  SetStatusNotifierHost(true);
}

void TrayHostWatcher::QueryStatusNotifierHost() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
  // Asynchronous: a watcher that hangs must not stall the window.
  auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QDBusVariant> reply = *w;
    // Deleted later because the call object is still emitting the signal that runs this handler.
    w->deleteLater();
    if (reply.isError()) return;  // no watcher (yet): its registration is followed
    SetStatusNotifierHost(reply.value().variant().toBool());
  });
}

void TrayHostWatcher::SetStatusNotifierHost(bool present) {
  // Taken before the flag is written, as the comparison below needs the old combined answer. A
  // repeated value is logged again but emits nothing.
  const bool before = Present();
  statusNotifierHost_ = present;
  DiagDebug(DiagArea::System, present ? "tray: StatusNotifierItem host present"
                                      : "tray: StatusNotifierItem host gone");
  if (before != Present()) emit Changed(Present());
}

void TrayHostWatcher::SetXEmbedOwner(bool present) {
  const bool before = Present();
  xembedOwner_ = present;
  DiagDebug(DiagArea::System, present ? "tray: XEmbed tray present" : "tray: XEmbed tray gone");
  // Changed carries the combined answer, not this source's flag.
  if (before != Present()) emit Changed(Present());
}

}  // namespace kestran
