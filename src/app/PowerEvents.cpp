/*
 * Subscribes to logind's sleep signal and keeps a sleep inhibitor as an owned file descriptor,
 * where -1 means none is held. The constructor takes the first one, OnPrepareForSleep gives it up
 * before a suspend and takes another after the resume, and the destructor closes whatever is left.
 */
#include "app/PowerEvents.h"

#include <fcntl.h>

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
}  // namespace

PowerEvents::PowerEvents(std::function<void()> onPowerEvent, QObject* parent,
                         InhibitorSource takeInhibitor)
    : QObject(parent),
      onPowerEvent_(std::move(onPowerEvent)),
      takeInhibitor_(std::move(takeInhibitor)) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected())
    listening_ =
        bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(OnPrepareForSleep(bool)));
  if (takeInhibitor_) inhibitor_ = takeInhibitor_();
}

PowerEvents::~PowerEvents() {
  Release();
}

int PowerEvents::LogindSleepDelay() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return -1;  // tests, containers: nothing to hold
  QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager,
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("kestran-k510")
       << QStringLiteral("Sending the current profile to the mouse") << QStringLiteral("delay");
  // Blocks the calling thread for at most 2000 ms, on a resume too, where OnPrepareForSleep asks
  // for the new inhibitor.
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
  if (!reply.isValid() || !reply.value().isValid()) {
    qCWarning(LogCategory(DiagArea::System))
        << "no sleep delay from logind; the mouse may sleep before it has its settings:"
        << reply.error().message();
    return -1;
  }
  // The reply closes its own copy. Close-on-exec: a program started by a button must not hold
  // the delay (every suspend would wait for it).
  return ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

// The reset to -1 makes a second call harmless: after a suspend the destructor would otherwise
// close the same number again, which may by then belong to another file.
void PowerEvents::Release() {
  if (inhibitor_ >= 0) ::close(inhibitor_);
  inhibitor_ = -1;
}

void PowerEvents::OnPrepareForSleep(bool sleeping) {
  if (onPowerEvent_) onPowerEvent_();
  if (sleeping) {
    Release();  // the upload is done: logind may go on
  } else if (inhibitor_ < 0 && takeInhibitor_) {
    // Taken only when none is held, so a repeated false signal does not overwrite, and so leak, an
    // open descriptor.
    inhibitor_ = takeInhibitor_();
  }
}

}  // namespace kestran
