#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace kestran {

// Whether the user's desktop session has the seat. With fast user switching another user's
// session takes the seat while ours lives on, inactive: then the mouse's presses are the other
// user's. Watched through logind's Session.Active on the system bus; the session is the one
// XDG_SESSION_ID names, else the one this process belongs to, else the user's display session
// (a program started by the user's service manager belongs to no session). Without a system
// bus or logind the session counts as always active.
class SessionActivity : public QObject {
  Q_OBJECT
 public:
  SessionActivity(std::function<void(bool active)> onChange, QDBusConnection bus,
                  QObject* parent = nullptr);
  // The session's object path, or empty when none was found (nothing is watched).
  const QString& SessionPath() const { return path_; }
  // The last known state; true when nothing is watched.
  bool Active() const { return active_; }

 private slots:
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

 private:
  QString FindSession();
  void Update(bool active);
  bool ReadActive(bool* active);

  std::function<void(bool)> onChange_;
  QDBusConnection bus_;
  QString path_;
  bool active_ = true;
};

}  // namespace kestran
