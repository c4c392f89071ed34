#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestran {

// Reports of any collection are at most this long (report ID included); a collection that
// declares a longer report is refused when opened.
inline constexpr std::size_t kMaxReportLength = 260;

// One HID top-level collection as the host sees it. Lengths are in bytes and include the
// report ID byte (0 on a device without report IDs); 0 means the collection has no report of
// that kind.
struct HidCollectionInfo {
  std::string path;  // "<node>#<collection index>", e.g. "/dev/hidraw3#1"
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t inputReportLength = 0;
  uint16_t featureReportLength = 0;
};

enum class HidAccess { None, Read, Write };

// Why an open failed. AccessDenied means the collection is there but this user may not open
// it with the access asked for (EACCES, EPERM): not the same as absent. Busy means another
// process already holds the collection for writing: one program drives the mouse at a time.
enum class HidOpenError { None, Gone, AccessDenied, Busy, Refused, Failed };

// An open collection. Handles are used from several threads: reads on one thread, sends on
// another; an implementation makes each call safe against the others.
class HidHandle {
 public:
  virtual ~HidHandle() = default;
  // Identity and capabilities of the collection, as known when it was opened.
  virtual const HidCollectionInfo& Info() const = 0;
  // Blocks until one input report of this collection arrives and copies at most `capacity`
  // bytes of it; byte 0 is the report ID. Returns the bytes copied, or -1 when the handle was
  // not opened for reading or the device is gone (every later read fails too).
  virtual int ReadInputReport(uint8_t* buffer, std::size_t capacity) = 0;
  // Makes the read blocked now, or else the next read, return -1 at once; one read per call.
  // Callable from any thread. The listener uses it to stop without waiting for a report.
  virtual void InterruptRead() {}
  // True once the device is gone: reads and sends fail from then on and nothing brings it
  // back. A failed read of a handle that is not gone may succeed when tried again.
  virtual bool Gone() const { return false; }
  // Sends one feature report; data[0] is the report ID. False when it could not be sent.
  virtual bool SendFeatureReport(const uint8_t* data, std::size_t length) = 0;
};

// The host's HID services. Enumerate and Open are called on the user-interface thread.
class HidServices {
 public:
  using RemovalHandler = std::function<void(const std::string& path)>;

  virtual ~HidServices() = default;
  // The collections present now, in a stable order.
  virtual std::vector<HidCollectionInfo> Enumerate() = 0;
  // Opens a collection by path; nullptr when it is gone or cannot be opened.
  virtual std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) = 0;
  // Why the last Open failed (None after a success). User-interface thread, like Open.
  virtual HidOpenError LastOpenError() const { return HidOpenError::Failed; }
  // Where removals go. The path is a device node ("/dev/hidraw3"), which stands for every
  // collection on it, or a collection path. Nothing is delivered before
  // RegisterRemovalNotifications.
  virtual void SetRemovalHandler(RemovalHandler handler) = 0;
  // Starts delivering removals; repeated calls are harmless.
  virtual void RegisterRemovalNotifications() = 0;
};

// True when a removal of `removed` (a node or a collection path) concerns the collection at
// `path`. Letter case is ignored.
bool RemovalConcerns(const std::string& removed, const std::string& path);

}  // namespace kestran
