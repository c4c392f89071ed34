#pragma once

#include <memory>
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
//   ID first, missing bytes 0, extra bytes dropped) or "unplug": the mouse disappears, the
//   removal is notified (on the FIFO's thread) and its reads and sends fail from then on.
//   A last line without its newline is taken once the writer has paused for 200 ms.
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
