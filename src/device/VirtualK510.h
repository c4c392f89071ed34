#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/HidServices.h"

namespace kestran {

// A K510 that lives in a folder, for running the program and its tests without the mouse.
// It lists an unrelated keyboard first, then the mouse's four collections (mouse, keyboard,
// vendor input 0xFF00/1 with report ID 6, vendor feature 0xFF01/1 with report ID 7), all
// described by real report descriptors that go through ParseReportDescriptor.
// - DIR/reports.log: one line per feature report the mouse takes,
//   "<microseconds since start> <bytes as two-digit upper-case hex, space-separated>",
//   flushed per line; the file is appended to.
// - DIR/input: a FIFO created here. Each line is an input report in the same hex form (report
//   ID first) or "unplug": the mouse disappears, the removal is notified (on the FIFO's
//   thread) and its reads and sends fail from then on. As the kernel's HID core does, a report
//   shorter than its ID's length in the descriptor is dropped (with a line in reports.log that
//   says so); bytes beyond that length are cut off.
//   A last line without its newline is taken once the writer has paused for 200 ms.
// One reports.log line with its newline: "<microseconds> <bytes as upper-case hex>". The uhid
// K510 of the kernel tests writes the same lines.
std::string ReportLogLine(long long microseconds, const uint8_t* data, std::size_t length);
// A line of hex bytes ("06 F5 01", case ignored) -> the bytes; nullopt when a token is not one
// or two hex digits, the line is empty or longer than kMaxReportLength bytes.
std::optional<std::vector<uint8_t>> ParseReportLine(const std::string& line);

class VirtualK510 : public HidServices {
 public:
  explicit VirtualK510(const std::string& dir);
  ~VirtualK510() override;
  VirtualK510(const VirtualK510&) = delete;
  VirtualK510& operator=(const VirtualK510&) = delete;

  std::vector<HidCollectionInfo> Enumerate() override;
  // Opening the mouse's collections for writing takes an exclusive lock on DIR/reports.log, as
  // the hidraw services lock the node: a second program on the same folder gets Busy.
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override;
  HidOpenError LastOpenError() const override { return lastOpenError_; }
  void SetRemovalHandler(RemovalHandler handler) override;
  void RegisterRemovalNotifications() override;

  // Takes one line as if it came through DIR/input.
  void Inject(const std::string& line);

  // The node path of the mouse; removal is notified with it.
  static const char* MouseNode();
  static std::vector<uint8_t> MouseReportDescriptor();
  static std::vector<uint8_t> OtherReportDescriptor();

  struct State;

 private:
  void ReadFifo();

  std::shared_ptr<State> state_;
  std::string fifoPath_;
  int fifoFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread fifoThread_;
  HidOpenError lastOpenError_ = HidOpenError::None;
};

}  // namespace kestran
