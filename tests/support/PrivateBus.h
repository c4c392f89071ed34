#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestran::test {

// A dbus-daemon of the test's own, session style. Connections made through Connect are closed,
// and the daemon ended, with the object.
class PrivateBus {
 public:
  PrivateBus() = default;
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }

  // Starts the daemon; false with `why` set when it cannot be started or gives no address.
  bool Start(QString* why = nullptr) {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000)) return Fail(why, "dbus-daemon did not start");
    while (!daemon_.canReadLine())
      if (!daemon_.waitForReadyRead(10000)) return Fail(why, "dbus-daemon gave no address");
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return !address_.isEmpty() || Fail(why, "dbus-daemon gave an empty address");
  }

  const QString& address() const { return address_; }

  // A connection of its own under `name`; a name used again gives the same connection.
  QDBusConnection Connect(const QString& name) {
    if (!names_.contains(name)) names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  static bool Fail(QString* why, const char* text) {
    if (why) *why = QString::fromLatin1(text);
    return false;
  }

  QProcess daemon_;
  QString address_;
  QStringList names_;
};

}  // namespace kestran::test
