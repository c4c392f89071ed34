/*
 * Publishes the mouse's read and write handles to the device threads and moves reports through
 * them. Setting or resetting a slot swaps an atomic pointer and wakes its sleepers. Sending uses
 * the write handle and the shared report buffer; reading blocks on the read handle, then copies
 * into inputBuffer.
 */
#include "device/DeviceLink.h"

#include <algorithm>

#include "settings/Diagnostics.h"

namespace kestran {

void LinkHandle::Set(std::unique_ptr<HidHandle> handle) {
  HidHandle* raw = handle.get();
  // Earlier handles stay in owned_, so a pointer a thread already fetched remains valid after a
  // replacement.
  if (handle) owned_.push_back(std::move(handle));
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    handle_.store(raw, std::memory_order_release);
    state_.store(raw ? HandleState::Open : HandleState::Invalid, std::memory_order_release);
  }
  changed_.notify_all();
}

void LinkHandle::WaitForChange(const HidHandle* seen, const std::function<bool()>& done) const {
  std::unique_lock<std::mutex> lock(waitMutex_);
  // done() runs with waitMutex_ held, so it must not call Set, Wake or Reset on this slot.
  changed_.wait(lock, [&] { return Get() != seen || done(); });
}

// Taking the mutex, even briefly, keeps the notification from falling between a waiter's check of
// done() and its sleep.
void LinkHandle::Wake() const {
  { std::lock_guard<std::mutex> lock(waitMutex_); }
  changed_.notify_all();
}

void LinkHandle::Reset() {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    handle_.store(nullptr, std::memory_order_release);
    state_.store(HandleState::Unset, std::memory_order_release);
  }
  owned_.clear();
  changed_.notify_all();
}

void DeviceLink::Release() {
  // Waits for a ReportUnit in progress; a caller holding one itself would deadlock.
  std::lock_guard<std::mutex> lock(reportMutex);
  readHandle.Reset();
  writeHandle.Reset();
  probeHandles.clear();
  found = false;
  devicePath.clear();
  deniedPath.clear();
  busyPath.clear();
}

bool ReportUnit::Send() {
  HidHandle* handle = link_.writeHandle.Get();
  if (handle == nullptr) return false;
  const std::size_t length = handle->Info().featureReportLength;
  if (length == 0 || length > kMaxReportLength) return false;
  const bool sent = handle->SendFeatureReport(link_.reportBuffer.data(), length);
  if (DiagDebugEnabled(DiagArea::Device))
    DiagDebug(DiagArea::Device, "feature report " + HexBytes(link_.reportBuffer.data(), length) +
                                    (sent ? ": sent" : ": failed"));
  return sent;
}

int ReadInputReport(DeviceLink& link) {
  HidHandle* handle = link.readHandle.Get();
  if (handle == nullptr) return -1;
  std::array<uint8_t, kMaxReportLength> local{};
  const std::size_t length = std::min<std::size_t>(handle->Info().inputReportLength, local.size());
  if (length == 0) return -1;
  const int n = handle->ReadInputReport(local.data(), length);
  if (n <= 0) return -1;
  // Bytes from n onward keep the previous report's values.
  for (int i = 0; i < n; ++i) link.inputBuffer[i] = local[i];
  return n;
}

}  // namespace kestran
