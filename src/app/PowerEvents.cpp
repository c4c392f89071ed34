#include "app/PowerEvents.h"

#include <QDBusConnection>

namespace kestran {

PowerEvents::PowerEvents(std::function<void()> onPowerEvent, QObject* parent)
    : QObject(parent), onPowerEvent_(std::move(onPowerEvent)) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  listening_ = bus.connect(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
}

void PowerEvents::OnPrepareForSleep(bool /*sleeping*/) {
  if (onPowerEvent_) onPowerEvent_();
}

}  // namespace kestran
