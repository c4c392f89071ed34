/*
 * Finds this process's logind session over D-Bus and turns changes of its Active property into
 * calls of one callback. The constructor does the whole set-up in order: look up the session,
 * subscribe to its property changes, then read the present value. That first read and the later
 * signals both end in Update, which keeps the last known state and drops repeats. Lookups and
 * reads block the calling thread.
 */
#include "app/SessionActivity.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kUser = QStringLiteral("org.freedesktop.login1.User");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Bounds each blocking call. If logind never answers, FindSession can use it up three times (by
// id, by process, by user), about 6 seconds, before it gives up.
constexpr int kCallTimeoutMs = 2000;

// An error, a timeout and an empty reply all give an empty path, so callers need only test for
// that to try the next lookup.
QString PathOf(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusObjectPath>().path();
}
}  // namespace

SessionActivity::SessionActivity(std::function<void(bool)> onChange, QDBusConnection bus,
                                 QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;  // tests, containers: always active
  path_ = FindSession();
  if (path_.isEmpty()) {
    qCDebug(LogCategory(DiagArea::System)) << "no logind session found; switching users is not"
                                              " watched";
    return;
  }
  // Subscribed before the first read, so a change between the two still arrives as a signal. The
  // slot is matched by its text at run time: renaming it or changing its parameters must be
  // repeated here.
  bus_.connect(kLogin1, path_, kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
  bool active = true;
  // active_ starts true, so a session already inactive calls onChange_ from inside this
  // constructor, while an active one or a failed read calls nothing.
  if (ReadActive(&active)) Update(active);
}

QString SessionActivity::FindSession() {
  auto call = [this](const QString& path, const QString& interface, const QString& method,
                     const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kLogin1, path, interface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, kCallTimeoutMs);
  };
  const QString id = qEnvironmentVariable("XDG_SESSION_ID");
  // An unset variable and an id logind does not know both fall through to the lookup by process.
  if (!id.isEmpty()) {
    const QString path = PathOf(call(kManagerPath, kManager, QStringLiteral("GetSession"), {id}));
    if (!path.isEmpty()) return path;
  }
  QString path = PathOf(call(kManagerPath, kManager, QStringLiteral("GetSessionByPID"),
                             {QVariant::fromValue(static_cast<uint>(::getpid()))}));
  if (!path.isEmpty()) return path;
  // Started by the user's service manager: the user's graphical session.
  const QString user = PathOf(call(kManagerPath, kManager, QStringLiteral("GetUser"),
                                   {QVariant::fromValue(static_cast<uint>(::getuid()))}));
  if (user.isEmpty()) return {};
  const QDBusMessage display =
      call(user, kProperties, QStringLiteral("Get"), {kUser, QStringLiteral("Display")});
  if (display.type() != QDBusMessage::ReplyMessage || display.arguments().isEmpty()) return {};
  // Display is (so): the session's id and path; "/" when the user has none.
  const QDBusArgument argument =
      display.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
  QString sessionId;
  QDBusObjectPath sessionPath;
  // A D-Bus struct has to be read field by field in the order of its signature, between begin and
  // end.
  argument.beginStructure();
  argument >> sessionId >> sessionPath;
  argument.endStructure();
  return sessionPath.path() == QLatin1String("/") ? QString() : sessionPath.path();
}

// Writes *active only on success, so after a failure the caller must not use it as the state.
bool SessionActivity::ReadActive(bool* active) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kLogin1, path_, kProperties, QStringLiteral("Get"));
  message << kSession << QStringLiteral("Active");
  const QDBusMessage reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    qCWarning(LogCategory(DiagArea::System))
        << "cannot read whether the session is active:" << reply.errorMessage();
    return false;
  }
  *active = reply.arguments().first().value<QDBusVariant>().variant().toBool();
  return true;
}

void SessionActivity::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                          const QStringList& invalidated) {
  // The signal is shared by the interfaces at this path, so changes to others are dropped here.
  if (interface != kSession) return;
  const auto it = changed.find(QStringLiteral("Active"));
  if (it != changed.end()) {
    Update(it->toBool());
  } else if (invalidated.contains(QStringLiteral("Active"))) {
    // An invalidated property is announced by name without its value, which therefore has to be
    // fetched.
    bool active = true;
    if (ReadActive(&active)) Update(active);
  }
}

void SessionActivity::Update(bool active) {
  if (active == active_) return;
  // Stored before the callback runs, so a callback that asks Active() gets the new state. Starting
  // from true, the values false, false, true make two calls.
  active_ = active;
  qCDebug(LogCategory(DiagArea::System)) << "session" << path_ << (active ? "active" : "inactive");
  if (onChange_) onChange_(active);
}

}  // namespace kestran
