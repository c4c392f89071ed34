/*
 * Asks the RealtimeKit service over D-Bus to give one thread real-time scheduling.
 * MakeThreadRealtime reads two limits from the service, fits the priority and this process's
 * RLIMIT_RTTIME to them, and only then sends the request; a step that fails ends it with a reason.
 * MakeCallingThreadRealtime does this for its own thread on the system bus and reports the outcome
 * as a debug line.
 */
#include "device/qt/RealtimeKit.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <optional>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
constexpr int kCallTimeoutMs = 1000;

std::string ErrorOf(const QDBusMessage& reply) {
  return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

}  // namespace

RealtimeKit::RealtimeKit(QDBusConnection bus) : bus_(std::move(bus)) {}

bool RealtimeKit::MakeThreadRealtime(uint64_t tid, uint32_t priority, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (!bus_.isConnected()) return fail("no system bus");
  // Get returns the value inside a D-Bus variant, which is unwrapped before the number is taken. A
  // value that is no number counts as a failure with its reason in `why`, not as 0.
  auto property = [&](const QString& name, std::string& why) -> std::optional<qlonglong> {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kService << name;
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      why = ErrorOf(reply);
      return std::nullopt;
    }
    bool ok = false;
    const qlonglong value =
        reply.arguments().first().value<QDBusVariant>().variant().toLongLong(&ok);
    if (!ok) why = name.toStdString() + " is no number";
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
  };
  std::string why;
  const auto maxPriority = property(QStringLiteral("MaxRealtimePriority"), why);
  if (!maxPriority) return fail(why);
  const auto maxRtTime = property(QStringLiteral("RTTimeUSecMax"), why);
  if (!maxRtTime) return fail(why);
  // Clamped before the cast, as a negative value would become a huge unsigned one. A wish for 5
  // stays 5 under a maximum of 20, becomes 3 under 3, and 0 under -1, which the next line refuses.
  priority = std::min<uint32_t>(priority, uint32_t(std::clamp<qlonglong>(*maxPriority, 0, 99)));
  if (priority == 0 || *maxRtTime <= 0) return fail("the service grants no real-time priority");

  rlimit limit{};
  if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) return fail("RLIMIT_RTTIME cannot be read");
  const auto allowed = static_cast<rlim_t>(*maxRtTime);
  // Only ever lowered: with no limit set and an allowance of 200000 microseconds, both limits
  // become 200000, while a hard limit of 100000 is left alone. The soft limit is cut too because
  // setrlimit refuses one above the hard limit.
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > allowed) {
    limit.rlim_max = allowed;
    limit.rlim_cur = std::min(limit.rlim_cur, allowed);
    if (::setrlimit(RLIMIT_RTTIME, &limit) != 0) return fail("RLIMIT_RTTIME cannot be set");
  }

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                     QStringLiteral("MakeThreadRealtime"));
  // D-Bus does not convert argument types: the thread id goes as a 64-bit and the priority as a
  // 32-bit unsigned integer.
  call << QVariant::fromValue<qulonglong>(tid) << QVariant::fromValue<uint>(priority);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return fail(ErrorOf(reply));
  return true;
}

bool MakeCallingThreadRealtime(DeviceThread thread) {
  // This is the kernel's thread id, not the pthread_t that pthread_self returns.
  const auto tid = static_cast<uint64_t>(::syscall(SYS_gettid));
  const std::string name = std::string("the ") + DeviceThreadName(thread) + " thread";
  std::string error;
  RealtimeKit kit(QDBusConnection::systemBus());
  if (kit.MakeThreadRealtime(tid, kDeviceThreadRealtimePriority, &error)) {
    DiagDebug(DiagArea::Device, name + " runs real-time (SCHED_RR " +
                                    std::to_string(kDeviceThreadRealtimePriority) +
                                    ") through RealtimeKit");
    return true;
  }
  DiagDebug(DiagArea::Device, "RealtimeKit gave " + name + " no real-time priority (" + error +
                                  "); it asks for a raised nice value instead");
  return false;
}

}  // namespace kestran
