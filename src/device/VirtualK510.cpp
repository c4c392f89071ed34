/*
 * Emulates a mouse and an unrelated keyboard behind the HID service interface, with a folder in
 * place of the hardware. Input lines come from the FIFO thread or straight through Inject, are
 * checked against the mouse's parsed descriptor and are queued for each open reader that takes
 * their ID; feature reports sent to the mouse end up in the log. Handles share State with the
 * VirtualK510, so they may outlive it and then fail. State::mutex guards the readers, their queues
 * and the unplugged and closing flags, while the log and the removal handler have mutexes of their
 * own.
 */
#include "device/VirtualK510.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>

#include "device/HidDescriptor.h"
#include "settings/Diagnostics.h"

namespace kestran {

namespace {

constexpr const char* kOtherNode = "virtual/hidraw0";
constexpr const char* kMouseNode = "virtual/hidraw1";
constexpr uint16_t kOtherVendor = 0x1A2C;
constexpr uint16_t kOtherProduct = 0x2124;
constexpr uint16_t kK510Vendor = 0x18F8;
constexpr uint16_t kK510Product = 0x1086;
constexpr int kUnfinishedLineWaitMs = 200;

// Mouse (ID 1), keyboard (ID 2), vendor input (0xFF00/1, ID 6), vendor feature (0xFF01/1, ID 7).
constexpr uint8_t kMouseDescriptor[] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09,
    0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x16, 0x01,
    0x80, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, 0x81, 0x06, 0x09, 0x38, 0x15, 0x81,
    0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xC0, 0xC0,  // mouse
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x02, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
    0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0,  // keyboard
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x06, 0x09, 0x01, 0x15, 0x00, 0x26,
    0xFF, 0x00, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0xC0,  // vendor input
    0x06, 0x01, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07, 0x09, 0x01, 0x15, 0x00, 0x26,
    0xFF, 0x00, 0x75, 0x08, 0x95, 0x07, 0xB1, 0x02, 0xC0,  // vendor feature
};

// A boot keyboard without report IDs, from another vendor.
constexpr uint8_t kOtherDescriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

struct Device {
  std::string node;
  uint16_t vendorId;
  uint16_t productId;
  HidDescriptorInfo descriptor;
};

// Taking the array by reference lets N supply the descriptor's length. A descriptor that does not
// parse leaves a default HidDescriptorInfo instead of stopping the construction.
template <std::size_t N>
Device MakeDevice(const char* node, uint16_t vid, uint16_t pid, const uint8_t (&d)[N]) {
  auto parsed = ParseReportDescriptor(d, N);
  return Device{node, vid, pid, parsed ? std::move(*parsed) : HidDescriptorInfo{}};
}

}  // namespace

std::string ReportLogLine(long long microseconds, const uint8_t* data, std::size_t length) {
  return std::to_string(microseconds) + " " + HexBytes(data, length) + "\n";
}

// Runs on the FIFO thread for every input report, so on the way of each press: one pass over
// the characters, no stream and no allocation per token.
std::optional<std::vector<uint8_t>> ParseReportLine(const std::string& line) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  bytes.reserve(kMaxReportLength);
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A token: one or two hex digits up to the next white space or the end.
    int value = 0;
    std::size_t length = 0;
    for (; i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])); ++i, ++length) {
      const int d = digit(line[i]);
      // The length test comes before a third digit is added, so value stays within 0 to 255: "F5"
      // gives 15 * 16 + 5 = 245, a lone "6" gives 6, and "F51" refuses the whole line.
      if (d < 0 || length == 2) return std::nullopt;
      value = value * 16 + d;
    }
    // Tested before the push, so a line of exactly kMaxReportLength bytes passes and one more
    // token refuses it.
    if (bytes.size() == kMaxReportLength) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(value));
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// Shared by the VirtualK510 and its handles through shared_ptr, which keeps the mutexes and the
// condition variable valid for a handle closed last.
struct VirtualK510::State {
  std::mutex mutex;
  std::condition_variable arrived;
  bool unplugged = false;
  bool closing = false;
  // The input side of one read handle. The handle owns it, and Inject fills the queue under
  // State::mutex.
  struct Reader {
    std::vector<uint8_t> inputIds;
    std::size_t length = 0;
    std::deque<std::vector<uint8_t>> queue;
    int interrupts = 0;  // reads still to be cut short
  };
  // Weak, so that closing a handle ends its Reader; Inject passes over the expired entry.
  std::vector<std::weak_ptr<Reader>> readers;
  // Filled by the constructor and unchanged afterwards, which is why Inject and Open read it
  // without the mutex.
  std::vector<Device> devices;

  std::mutex logMutex;
  std::FILE* log = nullptr;
  bool writerLocked = false;  // this process holds the lock on the log
  int writers = 0;            // open write handles of the mouse

  // One writer per folder, held while a write handle of the mouse is open (as the hidraw
  // services' lock goes with the node's descriptor). False when another process holds it.
  bool LockWriter() {
    std::lock_guard<std::mutex> lock(logMutex);
    if (!writerLocked && log != nullptr) {
      // LOCK_NB makes a second program fail at once instead of waiting. Only EWOULDBLOCK refuses
      // the open; without a log file there is nothing to lock and the writer is just counted.
      if (::flock(::fileno(log), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
      writerLocked = true;
    }
    ++writers;
    return true;
  }
  void UnlockWriter() {
    std::lock_guard<std::mutex> lock(logMutex);
    // The lock goes with the last writer: with two write handles open, closing one leaves writers
    // at 1 and keeps the lock, and closing the other releases it.
    if (--writers > 0 || !writerLocked) return;
    if (log != nullptr) ::flock(::fileno(log), LOCK_UN);
    writerLocked = false;
  }
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  std::mutex handlerMutex;
  RemovalHandler handler;
  bool registered = false;

  long long Microseconds() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }
  // The result becomes that of SendFeatureReport, so a report that cannot be flushed to the file
  // counts as not sent. It is false once the destructor has closed the log.
  bool LogText(const std::string& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (log == nullptr) return false;
    std::fputs(text.c_str(), log);
    return std::fflush(log) == 0;
  }
  bool Log(const uint8_t* data, std::size_t length) {
    return LogText(ReportLogLine(Microseconds(), data, length));
  }
};

namespace {

// One open collection. reader_ is set only for the mouse opened for reading; without it a read
// returns -1 at once and InterruptRead does nothing.
class VirtualHandle : public HidHandle {
 public:
  VirtualHandle(std::shared_ptr<VirtualK510::State> state, HidAccess access, HidCollectionInfo info,
                std::vector<uint8_t> featureIds, bool isMouse,
                std::shared_ptr<VirtualK510::State::Reader> reader)
      : state_(std::move(state)),
        access_(access),
        info_(std::move(info)),
        featureIds_(std::move(featureIds)),
        isMouse_(isMouse),
        reader_(std::move(reader)) {}
  // Pairs with the LockWriter call in Open, under the same condition, so the writer count stays
  // balanced.
  ~VirtualHandle() override {
    if (access_ == HidAccess::Write && isMouse_) state_->UnlockWriter();
  }
  VirtualHandle(const VirtualHandle&) = delete;
  VirtualHandle& operator=(const VirtualHandle&) = delete;

  const HidCollectionInfo& Info() const override { return info_; }

  int ReadInputReport(uint8_t* buffer, std::size_t capacity) override {
    if (!reader_ || buffer == nullptr || capacity == 0) return -1;
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Sleeps without a time limit until there is a report, an interrupt or the end of the device.
    // The condition is tested before sleeping, so an interrupt counted before the read began still
    // takes effect.
    state_->arrived.wait(
        lock, [&] { return !reader_->queue.empty() || reader_->interrupts > 0 || GoneLocked(); });
    // Interrupts go before reports: the call uses up one interrupt and leaves the queue as it is
    // for the next read.
    if (reader_->interrupts > 0) {
      --reader_->interrupts;
      return -1;
    }
    // Reports still queued when the mouse is unplugged are not delivered.
    if (GoneLocked()) return -1;
    const std::vector<uint8_t> report = std::move(reader_->queue.front());
    reader_->queue.pop_front();
    // The report has already left the queue, so bytes beyond the caller's capacity are lost, not
    // kept for the next read.
    const std::size_t copied = std::min(report.size(), capacity);
    std::copy_n(report.begin(), copied, buffer);
    return static_cast<int>(copied);
  }

  void InterruptRead() override {
    if (!reader_) return;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      ++reader_->interrupts;
    }
    // Readers share one condition variable, so all are woken; those with nothing to do test their
    // condition and sleep again.
    state_->arrived.notify_all();
  }

  bool Gone() const override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return GoneLocked();
  }

  bool SendFeatureReport(const uint8_t* data, std::size_t length) override {
    if (access_ != HidAccess::Write || data == nullptr || length == 0) return false;
    // The length must match exactly, and data[0] is the report ID. The binary search needs
    // featureIds_ in ascending order.
    if (length != info_.featureReportLength ||
        !std::binary_search(featureIds_.begin(), featureIds_.end(), data[0]))
      return false;
    {
      // Held only for the test, so that writing to the file does not hold up Inject or the
      // readers.
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (GoneLocked()) return false;
    }
    // Only the mouse's reports are logged; the other device takes them silently.
    return isMouse_ ? state_->Log(data, length) : true;
  }

 private:
  // The caller must hold state_->mutex. Unplugging ends only the mouse's handles, closing ends
  // those of both devices.
  bool GoneLocked() const { return state_->closing || (isMouse_ && state_->unplugged); }

  std::shared_ptr<VirtualK510::State> state_;
  HidAccess access_;
  HidCollectionInfo info_;
  std::vector<uint8_t> featureIds_;
  bool isMouse_;
  std::shared_ptr<VirtualK510::State::Reader> reader_;
};

}  // namespace

const char* VirtualK510::MouseNode() {
  return kMouseNode;
}
std::vector<uint8_t> VirtualK510::MouseReportDescriptor() {
  return {std::begin(kMouseDescriptor), std::end(kMouseDescriptor)};
}
std::vector<uint8_t> VirtualK510::OtherReportDescriptor() {
  return {std::begin(kOtherDescriptor), std::end(kOtherDescriptor)};
}

VirtualK510::VirtualK510(const std::string& dir) : state_(std::make_shared<State>()) {
  // The order matters: Inject and Open take the mouse from devices[1], and Open takes the keyboard
  // from devices[0].
  state_->devices.push_back(MakeDevice(kOtherNode, kOtherVendor, kOtherProduct, kOtherDescriptor));
  state_->devices.push_back(MakeDevice(kMouseNode, kK510Vendor, kK510Product, kMouseDescriptor));
  state_->log = std::fopen((dir + "/reports.log").c_str(), "ae");  // e: close-on-exec

  fifoPath_ = dir + "/input";
  struct stat st {};
  // Anything at this path that is not a FIFO is removed first, and a FIFO left from an earlier run
  // is used again (EEXIST). If a later step fails, the constructor returns without a thread, and
  // Inject is still usable.
  if (::lstat(fifoPath_.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) ::unlink(fifoPath_.c_str());
  if (::mkfifo(fifoPath_.c_str(), 0600) != 0 && errno != EEXIST) return;
  // Read-write, so the FIFO never reports end-of-file between writers.
  fifoFd_ = ::open(fifoPath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // The pipe lets the destructor wake the thread out of poll. The thread starts last, when the
  // devices, the log and both descriptors are in place.
  if (fifoFd_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  fifoThread_ = std::thread([this] { ReadFifo(); });
}

// The FIFO thread ends first, since it uses the descriptors and State. Then closing wakes the
// blocked reads, and the log is closed under its mutex so that no write is cut in two.
VirtualK510::~VirtualK510() {
  if (fifoThread_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
    fifoThread_.join();
  }
  for (int fd : {fifoFd_, stopPipe_[0], stopPipe_[1]})
    if (fd >= 0) ::close(fd);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closing = true;
  }
  state_->arrived.notify_all();
  std::lock_guard<std::mutex> lock(state_->logMutex);
  if (state_->log) std::fclose(state_->log);
  // Handles may outlive this object; the null makes their later log calls fail instead of using a
  // closed file.
  state_->log = nullptr;
}

// Gathers chunks until a newline completes a line. If "06 F5" arrives and then " 01\n06", it
// injects "06 F5 01" and keeps "06" for the next round.
void VirtualK510::ReadFifo() {
  std::string pending;
  char chunk[512];
  for (;;) {
    pollfd fds[2] = {{fifoFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // A last line without its newline ("printf unplug > input") counts once the writer pauses.
    const int ready = ::poll(fds, 2, pending.empty() ? -1 : kUnfinishedLineWaitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Only reached with text pending, because the wait has no limit while pending is empty.
    if (ready == 0) {
      Inject(pending);
      pending.clear();
      continue;
    }
    // Tested before the FIFO, so a steady stream of input cannot delay the stop.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const ssize_t n = ::read(fifoFd_, chunk, sizeof chunk);
    if (n <= 0) continue;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      Inject(pending.substr(0, newline));
      pending.erase(0, newline + 1);
    }
    if (pending.size() > 65536) pending.clear();  // no line is that long
  }
}

void VirtualK510::Inject(const std::string& rawLine) {
  std::string line = rawLine;
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  // For an empty line find_first_not_of returns npos, which min turns into 0, so nothing is
  // erased.
  line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
  if (line == "unplug") {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      // A second "unplug" ends here, so the handler is called at most once.
      if (state_->unplugged) return;
      state_->unplugged = true;
    }
    state_->arrived.notify_all();
    // Copied under handlerMutex and called with no lock held, so the handler may call back into
    // this object, for example Enumerate, without a deadlock.
    RemovalHandler handler;
    {
      std::lock_guard<std::mutex> lock(state_->handlerMutex);
      if (state_->registered) handler = state_->handler;
    }
    if (handler) handler(kMouseNode);
    return;
  }
  const auto bytes = ParseReportLine(line);
  // A line that is neither "unplug" nor valid hex is dropped without a note.
  if (!bytes) return;
  // The length the descriptor gives the report's ID; a shorter report never reaches a reader.
  std::size_t expected = 0;
  for (const HidTopCollection& c : state_->devices[1].descriptor.collections)
    if (std::binary_search(c.inputReportIds.begin(), c.inputReportIds.end(), (*bytes)[0]))
      expected = c.inputReportLength;
  // With an expected length of 8, a line of 3 bytes is dropped here and one of 10 is cut to 8
  // below. An ID that no collection has leaves expected at 0; it passes this test but matches no
  // reader.
  if (bytes->size() < expected) {
    std::string note = std::to_string(state_->Microseconds()) + " dropped input report " +
                       HexBytes(bytes->data(), bytes->size()) + ": " +
                       std::to_string(bytes->size()) + " bytes, report " +
                       std::to_string((*bytes)[0]) + " is " + std::to_string(expected) +
                       " bytes long\n";
    state_->LogText(note);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->unplugged) return;
    for (const auto& weak : state_->readers) {
      const auto reader = weak.lock();
      if (!reader ||
          !std::binary_search(reader->inputIds.begin(), reader->inputIds.end(), (*bytes)[0]))
        continue;
      // Each matching reader gets its own copy, so one handle's reads take nothing from another.
      std::vector<uint8_t> report(
          bytes->begin(), bytes->begin() + std::ptrdiff_t(std::min(bytes->size(), reader->length)));
      reader->queue.push_back(std::move(report));
    }
  }
  state_->arrived.notify_all();
}

std::vector<HidCollectionInfo> VirtualK510::Enumerate() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<HidCollectionInfo> result;
  for (const Device& d : state_->devices) {
    // Once unplugged, the mouse is no longer listed, and since Open searches this list it cannot
    // be opened either.
    if (d.node == kMouseNode && state_->unplugged) continue;
    for (std::size_t i = 0; i < d.descriptor.collections.size(); ++i) {
      const HidTopCollection& c = d.descriptor.collections[i];
      HidCollectionInfo info;
      // The collection's index makes the path unique within the node, as in "virtual/hidraw1#2";
      // Open reads the index back from the part after '#'.
      info.path = d.node + "#" + std::to_string(i);
      info.vendorId = d.vendorId;
      info.productId = d.productId;
      info.usagePage = c.usagePage;
      info.usage = c.usage;
      info.inputReportLength = static_cast<uint16_t>(c.inputReportLength);
      info.featureReportLength = static_cast<uint16_t>(c.featureReportLength);
      result.push_back(std::move(info));
    }
  }
  return result;
}

std::unique_ptr<HidHandle> VirtualK510::Open(const std::string& path, HidAccess access) {
  for (const HidCollectionInfo& info : Enumerate()) {
    if (info.path != path) continue;
    const bool isMouse = path.rfind(std::string(kMouseNode) + "#", 0) == 0;
    const Device& device = state_->devices[isMouse ? 1 : 0];
    // The path equals one built by Enumerate, so the number is there and within range.
    const std::size_t index = std::stoul(path.substr(path.rfind('#') + 1));
    const HidTopCollection& c = device.descriptor.collections[index];
    // Taken before the handle exists, as the handle's destructor gives it back.
    if (access == HidAccess::Write && isMouse && !state_->LockWriter()) {
      lastOpenError_ = HidOpenError::Busy;
      return nullptr;
    }
    lastOpenError_ = HidOpenError::None;
    std::shared_ptr<State::Reader> reader;
    if (access == HidAccess::Read && isMouse) {
      reader = std::make_shared<State::Reader>();
      reader->inputIds = c.inputReportIds;
      reader->length = c.inputReportLength;
      std::lock_guard<std::mutex> lock(state_->mutex);
      // Only reports injected from here on reach this handle; nothing earlier is replayed.
      state_->readers.push_back(reader);
    }
    return std::make_unique<VirtualHandle>(state_, access, info, c.featureReportIds, isMouse,
                                           std::move(reader));
  }
  // An unknown path and a path of the unplugged mouse end here alike.
  lastOpenError_ = HidOpenError::Gone;
  return nullptr;
}

void VirtualK510::SetRemovalHandler(RemovalHandler handler) {
  std::lock_guard<std::mutex> lock(state_->handlerMutex);
  state_->handler = std::move(handler);
}

// Setting a handler is not enough: an unplug before this call is not notified, then or later. The
// two calls may come in either order.
void VirtualK510::RegisterRemovalNotifications() {
  std::lock_guard<std::mutex> lock(state_->handlerMutex);
  state_->registered = true;
}

}  // namespace kestran
