#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/HidServices.h"
#include "settings/Shared.h"

namespace kestran {

// Identity of the mouse and of its two vendor collections.
inline constexpr uint32_t kMouseVendorId = 0x18F8;
inline constexpr uint32_t kMouseProductId = 0x1086;
inline constexpr uint16_t kReadUsagePage = 0xFF00;   // input reports from the mouse
inline constexpr uint16_t kWriteUsagePage = 0xFF01;  // feature reports to the mouse
inline constexpr uint16_t kVendorUsage = 1;

using ReportBuffer = std::array<uint8_t, kMaxReportLength>;

enum class HandleState : uint8_t { Unset, Invalid, Open };

// A read or write handle of the link. Set by FindDevice on the user-interface thread and
// read by the device threads without a lock: the handle is published with one release store,
// and its capabilities travel inside it (HidHandle::Info), so a reader that sees it open also
// sees them. Handles stay open until DeviceLink::Release, which runs only while no device
// thread does.
class LinkHandle {
 public:
  HandleState State() const { return state_.load(std::memory_order_acquire); }
  // The open handle, or nullptr while unset or invalid.
  HidHandle* Get() const { return handle_.load(std::memory_order_acquire); }
  // An open attempt's result: nullptr makes the slot invalid. User-interface thread only.
  void Set(std::unique_ptr<HidHandle> handle);
  // Sleeps until Get() is no longer `seen` or `done()` holds (checked again after each Set and
  // each Wake). For a thread with nothing to read yet.
  void WaitForChange(const HidHandle* seen, const std::function<bool()>& done) const;
  // Makes waiters check `done` again; call after changing what it looks at.
  void Wake() const;
  // Back to Unset, closing every handle this slot opened. Only while no device thread runs.
  void Reset();

 private:
  std::atomic<HidHandle*> handle_{nullptr};
  std::atomic<HandleState> state_{HandleState::Unset};
  std::vector<std::unique_ptr<HidHandle>> owned_;
  mutable std::mutex waitMutex_;
  mutable std::condition_variable changed_;
};

// Usage page, usage and report lengths of a collection (bytes, report ID included).
struct HidCaps {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t inputReportLength = 0;
  uint16_t featureReportLength = 0;
};

// The mouse as the program holds it for the whole run.
struct DeviceLink {
  std::atomic<bool> found{false};
  std::string devicePath;  // user-interface thread only
  LinkHandle readHandle;
  HidCaps readCaps;  // user-interface thread; readers use readHandle.Get()->Info()
  LinkHandle writeHandle;
  HidCaps writeCaps;
  // Last input report read by the listener; the action thread reads byte 2 of it.
  std::array<Shared<uint8_t>, kMaxReportLength> inputBuffer{};

  // The one feature report buffer. Only a ReportUnit touches it.
  std::mutex reportMutex;
  ReportBuffer reportBuffer{};

  // The node of a vendor collection that is present but that this user may not open (empty
  // when every open was allowed). User-interface thread only.
  std::string deniedPath;
  // The node of the write collection when another process holds it for writing (empty
  // otherwise). User-interface thread only.
  std::string busyPath;

  // Probe handles of matching collections, kept open like the others.
  std::vector<std::unique_ptr<HidHandle>> probeHandles;

  // Closes the mouse (every handle, so its write lock goes too) and forgets what discovery
  // found, so that FindDevice can run again. Only while no device thread runs; user-interface
  // thread.
  void Release();
};

// Building and sending one feature report is one unit: the UI thread (upload, exit) and the
// action thread (playback) each hold a ReportUnit while they fill the buffer and send it, so
// their reports never interleave. Bytes not written keep what the previous report left.
class ReportUnit {
 public:
  explicit ReportUnit(DeviceLink& link) : link_(link), lock_(link.reportMutex) {}
  ReportUnit(const ReportUnit&) = delete;
  ReportUnit& operator=(const ReportUnit&) = delete;
  ReportBuffer& Buffer() { return link_.reportBuffer; }
  // Sends the buffer with the write collection's feature report length. False when the write
  // collection is not open or the send failed; callers ignore it.
  bool Send();

 private:
  DeviceLink& link_;
  std::lock_guard<std::mutex> lock_;
};

// Blocks for one input report on the read collection and stores it in inputBuffer. Returns
// the bytes read, or -1 at once when the read collection is not open, or on failure.
// Listener thread.
int ReadInputReport(DeviceLink& link);

}  // namespace kestran
