#include "device/HidrawServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "settings/FileAccess.h"

namespace kestran {

struct HidrawServices::Removals {
  // Each node counts its opens in generations: opens between two delivered removals share one
  // generation, and an open after a delivered removal starts the next. A removal is delivered
  // once per generation, however many handles and the monitor notice it, and a late notice
  // from a handle of an older generation is dropped.
  struct Node {
    uint64_t generation = 1;
    bool delivered = false;  // the current generation's removal went out
  };

  std::mutex mutex;
  RemovalHandler handler;
  bool registered = false;
  std::map<std::string, Node> nodes;

  // The generation a new handle on the node belongs to.
  uint64_t Opened(const std::string& nodePath) {
    std::lock_guard<std::mutex> lock(mutex);
    Node& node = nodes[nodePath];
    if (node.delivered) {
      ++node.generation;
      node.delivered = false;
    }
    return node.generation;
  }

  // generation 0: whatever is current (the monitor's notice).
  void Notify(const std::string& nodePath, uint64_t generation = 0) {
    RemovalHandler copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!registered) return;
      Node& node = nodes[nodePath];
      if (node.delivered || (generation != 0 && generation != node.generation)) return;
      node.delivered = true;
      copy = handler;
    }
    if (copy) copy(nodePath);
  }
};

namespace {

// How hidraw shows that its device is gone: every call on the descriptor fails with ENODEV
// (ioctl) or, for read(), EIO while poll() reports POLLHUP. A device that answers a feature
// report with an error also gives EIO, and that device is still there.
bool IsRemovalError(int error) {
  return error == ENODEV;
}

// The kernel never delivers more than this per hidraw read.
constexpr std::size_t kHidrawMaxRead = 16384;
constexpr std::size_t kMaxDescriptorSize = 65536;
constexpr const char* kNodePrefix = "hidraw";

std::optional<unsigned> NodeNumber(const std::string& name) {
  const std::string prefix = kNodePrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  unsigned n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000000) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return n;
}

std::optional<std::string> ReadFile(const std::string& path, std::size_t limit) {
  FileRead file = ReadRegularFile(path, limit);
  if (!file.ok()) return std::nullopt;
  return std::move(file.bytes);
}

class HidrawHandle : public HidHandle {
 public:
  HidrawHandle(int fd, HidAccess access, HidCollectionInfo info, std::vector<uint8_t> inputIds,
               bool numbered, const HidrawSyscalls& sys, std::string nodePath,
               std::shared_ptr<HidrawServices::Removals> removals, uint64_t generation)
      : fd_(fd),
        access_(access),
        info_(std::move(info)),
        inputIds_(std::move(inputIds)),
        numbered_(numbered),
        sys_(sys),
        nodePath_(std::move(nodePath)),
        removals_(std::move(removals)),
        generation_(generation) {
    if (access_ == HidAccess::Read) {
      wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
      readBuffer_.resize(kHidrawMaxRead);
    }
  }
  ~HidrawHandle() override {
    sys_.close(fd_);
    if (wake_ >= 0) ::close(wake_);
  }

  const HidCollectionInfo& Info() const override { return info_; }
  bool Gone() const override { return gone_; }

  void InterruptRead() override {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

  int ReadInputReport(uint8_t* buffer, std::size_t capacity) override {
    if (access_ != HidAccess::Read || gone_ || buffer == nullptr || capacity == 0) return -1;
    for (;;) {
      // Sleeps in the kernel until a report, a removal or an interruption comes.
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (sys_.poll(fds, wake_ >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (wake_ >= 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t token = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &token, sizeof token);
        return -1;
      }
      // Readable, or an error or hang-up that the read itself reports.
      const bool hungUp = (fds[0].revents & POLLHUP) != 0;
      const ssize_t n = sys_.read(fd_, readBuffer_.data(), readBuffer_.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        if (IsRemovalError(errno) || hungUp) MarkGone();
        return -1;
      }
      if (n == 0) {  // the node went away
        MarkGone();
        return -1;
      }
      const auto size = static_cast<std::size_t>(n);
      if (numbered_) {
        // Every handle on a node sees every report: keep only this collection's own.
        if (!std::binary_search(inputIds_.begin(), inputIds_.end(), readBuffer_[0])) continue;
        const std::size_t copied = std::min(size, capacity);
        std::copy_n(readBuffer_.begin(), copied, buffer);
        return static_cast<int>(copied);
      }
      buffer[0] = 0;  // an unnumbered report gets report ID 0 in front
      const std::size_t copied = std::min(size, capacity - 1);
      std::copy_n(readBuffer_.begin(), copied, buffer + 1);
      return static_cast<int>(copied + 1);
    }
  }

  bool SendFeatureReport(const uint8_t* data, std::size_t length) override {
    if (access_ != HidAccess::Write || gone_ || data == nullptr || length == 0 ||
        length > kMaxReportLength)
      return false;
    std::vector<uint8_t> copy(data, data + length);
    if (sys_.ioctl(fd_, HIDIOCSFEATURE(length), copy.data()) < 0) {
      if (IsRemovalError(errno)) MarkGone();
      return false;
    }
    return true;
  }

 private:
  void MarkGone() {
    if (!gone_.exchange(true)) removals_->Notify(nodePath_, generation_);
  }

  int fd_;
  int wake_ = -1;  // eventfd counting interruptions of reads
  HidAccess access_;
  HidCollectionInfo info_;
  std::vector<uint8_t> inputIds_;
  bool numbered_;
  HidrawSyscalls sys_;
  std::string nodePath_;
  std::shared_ptr<HidrawServices::Removals> removals_;
  uint64_t generation_;
  std::atomic<bool> gone_{false};
  // Reused by every read: only the listener thread reads a handle, one read at a time.
  std::vector<uint8_t> readBuffer_;
};

}  // namespace

HidrawSyscalls HidrawSyscalls::Real() {
  HidrawSyscalls s;
  s.open = [](const char* path, int flags) { return ::open(path, flags); };
  s.read = [](int fd, void* buffer, size_t length) { return ::read(fd, buffer, length); };
  s.poll = [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); };
  s.ioctl = [](int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
  };
  s.close = [](int fd) { return ::close(fd); };
  s.flock = [](int fd, int operation) { return ::flock(fd, operation); };
  return s;
}

std::optional<std::pair<uint16_t, uint16_t>> ParseHidId(const std::string& uevent) {
  std::istringstream lines(uevent);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("HID_ID=", 0) != 0) continue;
    const std::string value = line.substr(7);
    const auto first = value.find(':');
    const auto second = value.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    auto hex = [](const std::string& text) -> std::optional<unsigned long> {
      if (text.empty() || text.size() > 8) return std::nullopt;
      char* end = nullptr;
      const unsigned long v = std::strtoul(text.c_str(), &end, 16);
      if (end == nullptr || *end != '\0') return std::nullopt;
      return v;
    };
    const auto vendor = hex(value.substr(first + 1, second - first - 1));
    std::string productText = value.substr(second + 1);
    while (!productText.empty() && (productText.back() == '\r' || productText.back() == ' '))
      productText.pop_back();
    const auto product = hex(productText);
    if (!vendor || !product) return std::nullopt;
    return std::make_pair(static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*product));
  }
  return std::nullopt;
}

HidrawServices::HidrawServices(std::string sysfsRoot, std::string devRoot, HidrawSyscalls syscalls)
    : sysfsRoot_(std::move(sysfsRoot)),
      devRoot_(std::move(devRoot)),
      sys_(std::move(syscalls)),
      removals_(std::make_shared<Removals>()) {}

std::optional<HidrawServices::NodeInfo> HidrawServices::ReadNode(const std::string& name) const {
  const std::string base = sysfsRoot_ + "/" + name + "/device/";
  const auto uevent = ReadFile(base + "uevent", 65536);
  if (!uevent) return std::nullopt;
  const auto ids = ParseHidId(*uevent);
  if (!ids) return std::nullopt;
  const auto descriptor = ReadFile(base + "report_descriptor", kMaxDescriptorSize);
  if (!descriptor) return std::nullopt;
  auto parsed = ParseReportDescriptor(reinterpret_cast<const uint8_t*>(descriptor->data()),
                                      descriptor->size());
  if (!parsed) return std::nullopt;
  return NodeInfo{ids->first, ids->second, std::move(*parsed)};
}

HidCollectionInfo HidrawServices::Describe(const std::string& name, const NodeInfo& node,
                                           std::size_t i) const {
  const HidTopCollection& c = node.descriptor.collections[i];
  HidCollectionInfo info;
  info.path = devRoot_ + "/" + name + "#" + std::to_string(i);
  info.vendorId = node.vendorId;
  info.productId = node.productId;
  info.usagePage = c.usagePage;
  info.usage = c.usage;
  // Lengths above 65535 only occur in refused collections; keep them visibly too long.
  auto clamp16 = [](uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); };
  info.inputReportLength = clamp16(c.inputReportLength);
  info.featureReportLength = clamp16(c.featureReportLength);
  return info;
}

std::vector<HidCollectionInfo> HidrawServices::Enumerate() {
  std::vector<std::pair<unsigned, std::string>> nodes;
  if (DIR* dir = opendir(sysfsRoot_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (const auto n = NodeNumber(name)) nodes.emplace_back(*n, name);
    }
    closedir(dir);
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<HidCollectionInfo> result;
  for (const auto& [number, name] : nodes) {
    const auto node = ReadNode(name);
    if (!node) continue;
    for (std::size_t i = 0; i < node->descriptor.collections.size(); ++i)
      result.push_back(Describe(name, *node, i));
  }
  return result;
}

std::unique_ptr<HidHandle> HidrawServices::Open(const std::string& path, HidAccess access) {
  lastOpenError_ = HidOpenError::Gone;
  const auto hash = path.rfind('#');
  if (hash == std::string::npos) return nullptr;
  const std::string nodePath = path.substr(0, hash);
  const std::string indexText = path.substr(hash + 1);
  if (indexText.empty() || indexText.size() > 6 ||
      !std::all_of(indexText.begin(), indexText.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return nullptr;
  const std::size_t index = std::stoul(indexText);
  const std::string prefix = devRoot_ + "/";
  if (nodePath.compare(0, prefix.size(), prefix) != 0) return nullptr;
  const std::string name = nodePath.substr(prefix.size());
  if (!NodeNumber(name)) return nullptr;

  const auto node = ReadNode(name);
  if (!node || index >= node->descriptor.collections.size()) return nullptr;
  const HidTopCollection& c = node->descriptor.collections[index];
  // Reports longer than the program's 260-byte buffers are not supported: such a collection
  // is refused rather than read or written in part.
  if (c.inputReportLength > kMaxReportLength || c.outputReportLength > kMaxReportLength ||
      c.featureReportLength > kMaxReportLength) {
    lastOpenError_ = HidOpenError::Refused;
    return nullptr;
  }

  int flags = O_CLOEXEC;
  switch (access) {
    case HidAccess::None:
      flags |= O_PATH;
      break;
    case HidAccess::Read:
      flags |= O_RDONLY;
      break;
    case HidAccess::Write:
      flags |= O_WRONLY;
      break;
  }
  const int fd = sys_.open(nodePath.c_str(), flags);
  if (fd < 0) {
    const int error = errno;
    lastOpenError_ = (error == EACCES || error == EPERM) ? HidOpenError::AccessDenied
                     : (error == ENOENT || error == ENODEV || error == ENXIO)
                         ? HidOpenError::Gone
                         : HidOpenError::Failed;
    return nullptr;
  }
  // One writer per mouse: a second copy of the program (another login, another runtime folder,
  // so its single-instance lock is elsewhere) must not interleave its reports with ours. The
  // lock ends with the descriptor.
  if (access == HidAccess::Write && sys_.flock(fd, LOCK_EX | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    sys_.close(fd);
    lastOpenError_ = HidOpenError::Busy;
    return nullptr;
  }
  lastOpenError_ = HidOpenError::None;
  return std::make_unique<HidrawHandle>(fd, access, Describe(name, *node, index), c.inputReportIds,
                                        node->descriptor.usesReportIds, sys_, nodePath, removals_,
                                        removals_->Opened(nodePath));
}

void HidrawServices::SetRemovalHandler(RemovalHandler handler) {
  std::lock_guard<std::mutex> lock(removals_->mutex);
  removals_->handler = std::move(handler);
}

void HidrawServices::RegisterRemovalNotifications() {
  std::lock_guard<std::mutex> lock(removals_->mutex);
  removals_->registered = true;
}

bool HidrawServices::RemovalsRegistered() const {
  std::lock_guard<std::mutex> lock(removals_->mutex);
  return removals_->registered;
}

void HidrawServices::NotifyRemoved(const std::string& nodePath) {
  removals_->Notify(nodePath);
}

}  // namespace kestran
