/*
 * Learns from GNOME Shell over D-Bus which window is in front and reports it as a WindowIdentity.
 * Open subscribes to the signals, and Start reports an empty identity and asks for the current
 * window. The answer and each later focus signal from the shell take the same path: SetState
 * first, then ReportWindow. A change of the extension's state or of the shell's bus owner only
 * leads to asking again, so the answer alone tells whether the extension runs.
 */
#include "focus/qt/GnomeFrontWindow.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <utility>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

// The shell itself signals extension changes from here, so they are heard even while our extension
// does not run.
constexpr char kExtensionsPath[] = "/org/gnome/Shell";
constexpr char kExtensionsInterface[] = "org.gnome.Shell.Extensions";

}  // namespace

// Gives null without a usable bus or when FocusChanged cannot be subscribed to. The unique_ptr
// owns the watcher even if it has a parent; deleting it takes it off the parent's list of
// children.
std::unique_ptr<GnomeFrontWindow> GnomeFrontWindow::Open(QDBusConnection bus, QObject* parent) {
  if (!bus.isConnected() || !bus.interface()) return nullptr;
  std::unique_ptr<GnomeFrontWindow> watcher(new GnomeFrontWindow(bus, parent));
  const QString shell = QString::fromLatin1(kShell);
  // QtDBus fills a trailing QDBusMessage parameter with the message itself, which is not one of
  // the signal's arguments. The slots need it to check the sender.
  if (!bus.connect(
          shell, QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
          QStringLiteral("FocusChanged"), watcher.get(),
          SLOT(OnFocusChanged(QString, QString, QString, QString, int, bool, QDBusMessage))))
    return nullptr;
  // Enabling or disabling the extension, or a shell that restarts (X11's Alt+F2 r), changes
  // whether it runs: ask it again then.
  bus.connect(shell, QString::fromLatin1(kExtensionsPath),
              QString::fromLatin1(kExtensionsInterface), QStringLiteral("ExtensionStateChanged"),
              watcher.get(), SLOT(OnExtensionStateChanged(QString, QVariantMap, QDBusMessage)));
  auto* owner =
      new QDBusServiceWatcher(shell, bus, QDBusServiceWatcher::WatchForOwnerChange, watcher.get());
  // started_ holds the question back until Start, so that no answer comes ahead of its first
  // report.
  connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, watcher.get(), [w = watcher.get()] {
    if (w->started_) w->Ask();
  });
  return watcher;
}

GnomeFrontWindow::GnomeFrontWindow(QDBusConnection bus, QObject* parent)
    : FrontWindowWatcher(parent), bus_(std::move(bus)) {}

// The arguments must stay equal to those in Open, or the subscriptions are not found and removed.
GnomeFrontWindow::~GnomeFrontWindow() {
  const QString shell = QString::fromLatin1(kShell);
  bus_.disconnect(
      shell, QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
      QStringLiteral("FocusChanged"), this,
      SLOT(OnFocusChanged(QString, QString, QString, QString, int, bool, QDBusMessage)));
  bus_.disconnect(shell, QString::fromLatin1(kExtensionsPath),
                  QString::fromLatin1(kExtensionsInterface),
                  QStringLiteral("ExtensionStateChanged"), this,
                  SLOT(OnExtensionStateChanged(QString, QVariantMap, QDBusMessage)));
}

void GnomeFrontWindow::Start() {
  started_ = true;
  Report(WindowIdentity{});  // nothing known until the extension answers
  Ask();
}

// A received message carries its sender's unique name, such as ":1.42", so the well-known name has
// to be resolved to its owner first. Looking it up each time keeps this right after a shell
// restart. An empty owner is refused, or it would equal an empty sender.
bool GnomeFrontWindow::FromShell(const QDBusMessage& message) const {
  const QString owner = bus_.interface()->serviceOwner(QString::fromLatin1(kShell)).value();
  return !owner.isEmpty() && message.service() == owner;
}

// Asynchronous, so a slow shell does not block the program; after kAnswerMs the call ends as an
// error. The pending call is a child of this object and goes away with it.
void GnomeFrontWindow::Ask() {
  const QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kShell), QString::fromLatin1(kObjectPath),
                                     QString::fromLatin1(kInterface), QStringLiteral("Current"));
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, &GnomeFrontWindow::OnAnswer);
}

// The call is still emitting its signal, hence deleteLater and not delete.
void GnomeFrontWindow::OnAnswer(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  // The types must be those Current returns: a reply with another signature counts as an error.
  // Any error, a timeout too, is taken to mean that the extension does not run.
  const QDBusPendingReply<QString, QString, QString, QString, int, bool> reply = *call;
  if (reply.isError()) {
    SetState(FollowState::NeedsExtension);
    return;
  }
  SetState(FollowState::Working);
  ReportWindow(reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>(),
               reply.argumentAt<3>(), reply.argumentAt<4>(), reply.argumentAt<5>());
}

void GnomeFrontWindow::OnFocusChanged(const QString& appId, const QString& gtkAppId,
                                      const QString& wmInstance, const QString& wmClass, int pid,
                                      bool passing, const QDBusMessage& message) {
  // Only the shell knows what is in front; another program's word is not taken.
  if (!FromShell(message)) {
    DiagDebug(DiagArea::Focus, "a focus change not sent by GNOME Shell was ignored");
    return;
  }
  // A focus change is itself proof that the extension runs, so there is no need to ask.
  SetState(FollowState::Working);
  ReportWindow(appId, gtkAppId, wmInstance, wmClass, pid, passing);
}

// The state map is ignored, since Ask finds out the same for enabling and disabling. FromShell
// comes last because it asks the bus, which other extensions' changes should not cost.
void GnomeFrontWindow::OnExtensionStateChanged(const QString& uuid, const QVariantMap&,
                                               const QDBusMessage& message) {
  if (started_ &&
      (uuid == QLatin1String(kExtensionUuid) || uuid == QLatin1String(kScriptExtensionUuid)) &&
      FromShell(message))
    Ask();
}

// known_ lets the first state go out even if it equals the initial value of state_.
void GnomeFrontWindow::SetState(FollowState state) {
  if (known_ && state == state_) return;
  // Must be read before state_ is overwritten below.
  const bool wasWorking = known_ && state_ == FollowState::Working;
  known_ = true;
  state_ = state;
  if (state == FollowState::NeedsExtension) {
    // Once per run: the shell also disables extensions while the screen is locked.
    const auto say = std::exchange(warned_, true) ? DiagDebug : DiagWarning;
    say(DiagArea::Focus,
        std::string("our GNOME Shell extension does not run, so applications in front "
                    "are not followed; enable it: gnome-extensions enable ") +
            kExtensionUuid + " (GNOME 45 and later) or " + kScriptExtensionUuid +
            " (GNOME 43, 44); the shell finds a newly installed one only after you log "
            "out and in");
    // What was reported last may be long gone: nothing known keeps the current profile.
    if (wasWorking) Report(WindowIdentity{});
  }
  // Sent after state_ is set, so status() already gives the new state to those who listen.
  emit StatusChanged(status());
}

// A passing window keeps the default kind and no names, whatever the other arguments hold.
void GnomeFrontWindow::ReportWindow(const QString& appId, const QString& gtkAppId,
                                    const QString& wmInstance, const QString& wmClass, int pid,
                                    bool passing) {
  WindowIdentity identity;
  if (!passing) {
    identity.kind = WindowIdentity::Kind::Application;
    // The order matters: DisplayName takes the first name, so wmClass is shown if it is not empty.
    // AddNames drops empty names and repeats: "Firefox" and "firefox" leave only the first.
    AddNames(identity.names, {wmClass.toStdString(), wmInstance.toStdString(), appId.toStdString(),
                              gtkAppId.toStdString()});
    // Our own window is known by its process id and needs no names from /proc. An id of 0 or below
    // adds none either, and the names from the desktop must do.
    if (pid == ::getpid())
      identity.kind = WindowIdentity::Kind::Ours;
    else if (pid > 0)
      AddNames(identity.names, ReadProcessNames(pid));
  }
  Report(identity);
}

}  // namespace kestran
