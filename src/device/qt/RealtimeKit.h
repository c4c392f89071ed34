#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <string>

#include "device/DeviceThreads.h"

namespace kestran {

// The device threads' real-time priority, the same for both (the listener hands each press to
// the action thread, so neither may wait for the other): modest, far below audio servers' usual
// 20, and never above what the service allows.
inline constexpr uint32_t kDeviceThreadRealtimePriority = 5;

// A client of RealtimeKit (org.freedesktop.RealtimeKit1), through which desktop programs get
// real-time scheduling for one thread without privileges.
class RealtimeKit {
 public:
  explicit RealtimeKit(QDBusConnection bus);

  // Makes thread `tid` of this process SCHED_RR at `priority` (lowered to the service's
  // MaxRealtimePriority). The service only grants a process whose RLIMIT_RTTIME hard limit is
  // at most its RTTimeUSecMax, so this lowers the process's limit to that first (a thread
  // that would run that long without sleeping is stopped by the kernel). False, with the
  // reason in `error`, when the bus or the service is missing or refuses. Blocks for at most
  // about three bus round trips; callable from any thread.
  bool MakeThreadRealtime(uint64_t tid, uint32_t priority, std::string* error = nullptr);

 private:
  QDBusConnection bus_;
};

// For DeviceThreadsContext::makeRealtime: the calling thread, on the system bus's RealtimeKit,
// at kDeviceThreadRealtimePriority. One debug line either way, naming `thread`.
bool MakeCallingThreadRealtime(DeviceThread thread);

}  // namespace kestran
