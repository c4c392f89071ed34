#include "device/HidrawServices.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "device/DeviceLink.h"
#include "device/DeviceTestSupport.h"
#include "device/Discovery.h"
#include "device/VirtualK510.h"

namespace kestran {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;
using testing::Pair;

const Bytes kK510 = VirtualK510::MouseReportDescriptor();
const Bytes kKeyboard = VirtualK510::OtherReportDescriptor();  // unnumbered, one collection
const Bytes kK510WithoutFeature(kK510.begin(), kK510.end() - 23);

using test::FakeTree;

// Records every open on the way to the real services.
class SpyServices : public HidServices {
 public:
  explicit SpyServices(HidServices& inner) : inner_(inner) {}
  std::vector<HidCollectionInfo> Enumerate() override { return inner_.Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override {
    opens.emplace_back(path, access);
    return inner_.Open(path, access);
  }
  void SetRemovalHandler(RemovalHandler h) override { inner_.SetRemovalHandler(std::move(h)); }
  void RegisterRemovalNotifications() override {
    ++registrations;
    inner_.RegisterRemovalNotifications();
  }
  std::vector<std::pair<std::string, HidAccess>> opens;
  int registrations = 0;

 private:
  HidServices& inner_;
};

TEST(HidrawTest, EnumeratesCollectionsOfReadableNodesInNodeOrder) {
  FakeTree tree;
  tree.Add("hidraw10", 0x18F8, 0x1086, kK510);
  tree.Add("hidraw2", 0x1A2C, 0x2124, kKeyboard);
  tree.Add("hidraw3", 0x1111, 0x2222, {0x05, 0x01, 0xA1, 0x01});  // truncated descriptor
  tree.Add("hidraw4", 0x1111, 0x2222, kKeyboard);
  test::WriteText(tree.Sys() + "/hidraw4/device/uevent", "HID_NAME=no id\n");
  tree.Add("hidraw5", 0x1111, 0x2222, kKeyboard);
  std::filesystem::remove(tree.Sys() + "/hidraw5/device/uevent");
  test::WriteText(tree.Sys() + "/notes", "not a node");

  HidrawServices hid(tree.Sys(), tree.Dev());
  const auto all = hid.Enumerate();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].path, tree.Dev() + "/hidraw2#0");
  EXPECT_EQ(all[0].vendorId, 0x1A2C);
  EXPECT_EQ(all[0].inputReportLength, 9);
  EXPECT_EQ(all[3].path, tree.Dev() + "/hidraw10#2");
  EXPECT_EQ(all[3].usagePage, 0xFF00);
  EXPECT_EQ(all[4].path, tree.Dev() + "/hidraw10#3");
  EXPECT_EQ(all[4].productId, 0x1086);
  EXPECT_EQ(all[4].usagePage, 0xFF01);
  EXPECT_EQ(all[4].featureReportLength, 8);

  EXPECT_EQ(HidrawServices(tree.Sys() + "/missing", tree.Dev()).Enumerate().size(), 0u);
}

TEST(HidrawTest, OpenFailsForVanishedTooLongAndUnknownCollections) {
  FakeTree tree;
  tree.Add("hidraw0", 0x18F8, 0x1086, kK510);
  // Input reports of 301 bytes: listed, but never opened.
  tree.Add(
      "hidraw1", 0x18F8, 0x1086,
      {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x96, 0x2C, 0x01, 0x81, 0x02, 0xC0});
  HidrawServices hid(tree.Sys(), tree.Dev());
  ASSERT_EQ(hid.Enumerate().size(), 5u);
  EXPECT_EQ(hid.Open(tree.Dev() + "/hidraw1#0", HidAccess::None), nullptr);
  const auto probe = hid.Open(tree.Dev() + "/hidraw0#3", HidAccess::None);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Info().vendorId, 0x18F8);
  for (const std::string bad :
       {"/hidraw0#4", "/hidraw0", "/hidraw0#", "/hidraw0#x", "/hidraw9#0", "/other0#0"})
    EXPECT_EQ(hid.Open(tree.Dev() + bad, HidAccess::None), nullptr) << bad;
  tree.Remove("hidraw0");  // unplugged between enumeration and open
  EXPECT_EQ(hid.Open(tree.Dev() + "/hidraw0#3", HidAccess::Write), nullptr);
}

TEST(HidrawTest, FindDeviceWithNothingPresent) {
  FakeTree tree;
  HidrawServices hid(tree.Sys(), tree.Dev());
  SpyServices spy(hid);
  DeviceLink link;
  EXPECT_FALSE(FindDevice(link, spy));
  EXPECT_TRUE(spy.opens.empty());
  EXPECT_EQ(link.readHandle.State(), HandleState::Unset);
  EXPECT_EQ(link.writeHandle.State(), HandleState::Unset);
  EXPECT_EQ(spy.registrations, 0);
}

TEST(HidrawTest, FindDeviceStopsRightAfterOpeningBothCollections) {
  FakeTree tree;
  tree.Add("hidraw0", 0x1A2C, 0x2124, kKeyboard);
  tree.Add("hidraw1", 0x18F8, 0x1086, kK510);
  tree.Add("hidraw2", 0x046D, 0xC52B, kKeyboard);  // after the mouse: never examined
  HidrawServices hid(tree.Sys(), tree.Dev());
  SpyServices spy(hid);
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, spy));
  const std::string m = tree.Dev() + "/hidraw1#";
  EXPECT_THAT(spy.opens,
              ElementsAre(Pair(tree.Dev() + "/hidraw0#0", HidAccess::None),
                          Pair(m + "0", HidAccess::None), Pair(m + "1", HidAccess::None),
                          Pair(m + "2", HidAccess::None), Pair(m + "2", HidAccess::Read),
                          Pair(m + "3", HidAccess::None), Pair(m + "3", HidAccess::Write)));
  EXPECT_EQ(link.devicePath, m + "3");
  EXPECT_EQ(link.readHandle.State(), HandleState::Open);
  EXPECT_EQ(link.writeHandle.State(), HandleState::Open);
  EXPECT_EQ(link.readCaps.inputReportLength, 8);
  EXPECT_EQ(link.writeCaps.featureReportLength, 8);
  EXPECT_EQ(spy.registrations, 4);  // once per matching collection
}

TEST(HidrawTest, FindDeviceTakesTheUsageOneCollectionsWhenOthersOfTheirPagesComeFirst) {
  // Vendor pages 0xFF00 and 0xFF01 with usage 2 (reports 9 and 10) ahead of the mouse's own.
  Bytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x09, 0x75, 0x08,
                      0x95, 0x07, 0x81, 0x02, 0xC0, 0x06, 0x01, 0xFF, 0x09, 0x02, 0xA1,
                      0x01, 0x85, 0x0A, 0x75, 0x08, 0x95, 0x07, 0xB1, 0x02, 0xC0};
  descriptor.insert(descriptor.end(), kK510.begin(), kK510.end());
  FakeTree tree;
  tree.Add("hidraw0", 0x18F8, 0x1086, descriptor);
  HidrawServices hid(tree.Sys(), tree.Dev());
  SpyServices spy(hid);
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, spy));
  const std::string m = tree.Dev() + "/hidraw0#";
  std::vector<std::pair<std::string, HidAccess>> used;
  for (const auto& open : spy.opens)
    if (open.second != HidAccess::None) used.push_back(open);
  EXPECT_THAT(used, ElementsAre(Pair(m + "4", HidAccess::Read), Pair(m + "5", HidAccess::Write)));
  EXPECT_EQ(link.devicePath, m + "5");
  EXPECT_EQ(link.readHandle.State(), HandleState::Open);
  EXPECT_EQ(link.writeHandle.State(), HandleState::Open);
}

TEST(HidrawTest, FindDeviceWithoutWriteCollectionWalksAllHundredIndices) {
  FakeTree tree;
  tree.Add("hidraw0", 0x18F8, 0x1086, kK510WithoutFeature);  // indices 0..2
  // 40 receivers of 3 collections each: indices 3..122, of which only up to 99 are examined.
  const Bytes receiver = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0x06, 0x00, 0xFF, 0x09,
                          0x02, 0xA1, 0x01, 0xC0, 0x06, 0x00, 0xFF, 0x09, 0x04, 0xA1, 0x01, 0xC0};
  for (int n = 1; n <= 40; ++n) tree.Add("hidraw" + std::to_string(n), 0x046D, 0xC52B, receiver);
  HidrawServices hid(tree.Sys(), tree.Dev());
  ASSERT_EQ(hid.Enumerate().size(), 123u);
  SpyServices spy(hid);
  DeviceLink link;
  EXPECT_TRUE(FindDevice(link, spy));  // other devices after the mouse leave it found
  const auto probes = std::count_if(spy.opens.begin(), spy.opens.end(),
                                    [](const auto& o) { return o.second == HidAccess::None; });
  EXPECT_EQ(probes, 100);
  EXPECT_EQ(spy.opens.back().first, hid.Enumerate()[99].path);
  EXPECT_EQ(link.readHandle.State(), HandleState::Open);
  EXPECT_EQ(link.writeHandle.State(), HandleState::Unset);
  EXPECT_EQ(link.devicePath, tree.Dev() + "/hidraw0#2");
  // Every send fails quietly.
  EXPECT_FALSE(ReportUnit(link).Send());
}

TEST(HidrawTest, FailedOpenMakesAnInvalidHandleAndStillStops) {
  FakeTree tree;
  tree.Add("hidraw0", 0x18F8, 0x1086, kK510);
  tree.Add("hidraw1", 0x1A2C, 0x2124, kKeyboard);
  HidrawSyscalls sys = HidrawSyscalls::Real();
  sys.open = [](const char* path, int flags) {
    if ((flags & O_ACCMODE) == O_WRONLY && !(flags & O_PATH)) {
      errno = EACCES;
      return -1;
    }
    return ::open(path, flags);
  };
  HidrawServices hid(tree.Sys(), tree.Dev(), sys);
  SpyServices spy(hid);
  DeviceLink link;
  EXPECT_TRUE(FindDevice(link, spy));
  EXPECT_EQ(link.writeHandle.State(), HandleState::Invalid);
  EXPECT_EQ(link.readHandle.State(), HandleState::Open);
  EXPECT_EQ(spy.opens.back(), std::make_pair(tree.Dev() + "/hidraw0#3", HidAccess::Write));
}

// Access is decided per node as a non-root user sees it: a node this user may not open is
// "denied", never "absent", and a denied open is told apart from a vanished one. A mouse
// unplugged between its probe and the open of its collections is absent, not a usable mouse
// with handles that never work (its removal may have gone out before discovery registered).
TEST(HidrawTest, FindDeviceTellsAnInaccessibleMouseFromAnAbsentOne) {
  const struct {
    const char* name;
    mode_t mode;
    bool removeNode;
    bool unplugAfterProbe;
    bool found;
    DeviceAccess outcome;
    HidOpenError lastError;
  } cases[] = {
      {"readable and writable", 0666, false, false, true, DeviceAccess::Usable, HidOpenError::None},
      {"readable by nobody", 0000, false, false, true, DeviceAccess::Denied,
       HidOpenError::AccessDenied},
      {"read-only", 0444, false, false, true, DeviceAccess::Denied, HidOpenError::AccessDenied},
      {"listed in sysfs, node gone", 0666, true, false, false, DeviceAccess::Absent,
       HidOpenError::Gone},
      {"unplugged after the probe", 0666, false, true, false, DeviceAccess::Absent,
       HidOpenError::Gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTree tree;
    tree.Add("hidraw0", 0x1A2C, 0x2124, kKeyboard);
    tree.Add("hidraw1", 0x18F8, 0x1086, kK510);
    tree.Chmod("hidraw1", c.mode);
    if (c.removeNode) std::filesystem::remove(tree.Dev() + "/hidraw1");
    HidrawSyscalls sys = HidrawSyscalls::Real();
    sys.open = test::OpenAsOtherUser;
    if (c.unplugAfterProbe)
      sys.open = [](const char* path, int flags) {
        if (flags & O_PATH) return ::open(path, flags);
        errno = ENODEV;
        return -1;
      };
    HidrawServices hid(tree.Sys(), tree.Dev(), sys);
    DeviceLink link;
    EXPECT_EQ(FindDevice(link, hid), c.found);
    EXPECT_EQ(DiscoveryOutcome(link), c.outcome);
    EXPECT_EQ(hid.LastOpenError(), c.lastError);
    if (c.outcome == DeviceAccess::Denied) {
      EXPECT_EQ(link.deniedPath, tree.Dev() + "/hidraw1");
      EXPECT_EQ(link.writeHandle.State(), HandleState::Invalid);
    } else {
      EXPECT_EQ(link.deniedPath, "");
    }
    if (c.outcome == DeviceAccess::Usable) {
      EXPECT_EQ(link.readHandle.State(), HandleState::Open);
      EXPECT_EQ(link.writeHandle.State(), HandleState::Open);
    }
  }
}

// A second copy of the program (its single-instance lock elsewhere, as in another login) finds
// the mouse taken: only one process writes it; the node is free again once the first is gone.
TEST(HidrawTest, OnlyOneProcessDrivesTheMouse) {
  FakeTree tree;
  tree.Add("hidraw1", 0x18F8, 0x1086, kK510);
  HidrawServices first(tree.Sys(), tree.Dev());
  auto firstLink = std::make_unique<DeviceLink>();
  ASSERT_TRUE(FindDevice(*firstLink, first));
  ASSERT_EQ(DiscoveryOutcome(*firstLink), DeviceAccess::Usable);

  HidrawServices second(tree.Sys(), tree.Dev());
  DeviceLink secondLink;
  EXPECT_TRUE(FindDevice(secondLink, second));
  EXPECT_EQ(DiscoveryOutcome(secondLink), DeviceAccess::Busy);
  EXPECT_EQ(second.LastOpenError(), HidOpenError::Busy);
  EXPECT_EQ(secondLink.busyPath, tree.Dev() + "/hidraw1");
  EXPECT_NE(secondLink.writeHandle.State(), HandleState::Open);

  firstLink.reset();
  DeviceLink third;
  EXPECT_TRUE(FindDevice(third, second));
  EXPECT_EQ(DiscoveryOutcome(third), DeviceAccess::Usable);
}

TEST(HidrawTest, AlreadyDrivenMessageNamesTheNodeInBothLanguages) {
  for (LanguageMode mode : {LanguageMode::English, LanguageMode::Chinese}) {
    const std::string text = AlreadyDrivenMessage(mode, "/dev/hidraw7");
    EXPECT_THAT(text, testing::HasSubstr("/dev/hidraw7"));
    EXPECT_THAT(text,
                testing::HasSubstr(IsEnglish(mode) ? "another running copy" : "另一个运行副本"));
  }
}

TEST(HidrawTest, AccessMessageNamesTheNodeTheRuleAndBothUdevadmCommands) {
  for (LanguageMode mode : {LanguageMode::English, LanguageMode::Chinese}) {
    const std::string text =
        AccessDeniedMessage(mode, "/dev/hidraw7", "/opt/k/70-kestran-k510.rules");
    EXPECT_THAT(text, testing::HasSubstr("/dev/hidraw7"));
    EXPECT_THAT(text,
                testing::HasSubstr("sudo cp /opt/k/70-kestran-k510.rules /etc/udev/rules.d/"));
    EXPECT_THAT(text, testing::HasSubstr("udevadm control --reload"));
    EXPECT_THAT(text, testing::HasSubstr("udevadm trigger"));
    EXPECT_THAT(text, testing::HasSubstr(IsEnglish(mode) ? "Install the kestran-k510 package"
                                                         : "请安装 kestran-k510 软件包"));
  }
}

TEST(HidrawTest, RemovalNotificationsMatchTheMouseOnly) {
  DeviceLink link;
  link.devicePath = "/dev/hidraw3#3";
  const std::vector<std::pair<DeviceNotification, bool>> cases = {
      {{kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/hidraw3#3"}, true},
      {{kDeviceRemoveComplete, kDeviceInterfaceType, "/DEV/HIDRAW3#3"}, false},  // case counts
      {{kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/hidraw3"}, true},     // the whole node
      {{kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/hidraw3#2"}, false},
      {{kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/hidraw33"}, false},
      {{kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/hidraw"}, false},
      {{kDeviceRemoveComplete, kDeviceInterfaceType, ""}, false},
      {{kDeviceRemoveComplete, 3, "/dev/hidraw3#3"}, false},  // not a device interface
  };
  for (const auto& [n, ours] : cases) EXPECT_EQ(IsOurDeviceInterface(n, link), ours) << n.path;

  link.found = true;
  EXPECT_FALSE(HandleDeviceChange(link, {kDeviceArrival, kDeviceInterfaceType, "/dev/hidraw3"}));
  EXPECT_FALSE(HandleDeviceChange(link, {kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/x"}));
  EXPECT_TRUE(link.found);
  EXPECT_TRUE(
      HandleDeviceChange(link, {kDeviceRemoveComplete, kDeviceInterfaceType, "/dev/hidraw3"}));
  EXPECT_FALSE(link.found);
}

TEST(HidrawTest, RemovalsReachTheHandlerOnlyAfterRegistration) {
  HidrawServices hid("/nonexistent", "/dev");
  std::vector<std::string> removed;
  hid.SetRemovalHandler([&](const std::string& path) { removed.push_back(path); });
  hid.NotifyRemoved("/dev/hidraw1");
  hid.RegisterRemovalNotifications();
  hid.NotifyRemoved("/dev/hidraw2");
  EXPECT_THAT(removed, ElementsAre("/dev/hidraw2"));
}

// Reads through a SEQPACKET socket pair, which keeps report boundaries like a hidraw node.
class HidrawReadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    tree_.Add("hidraw0", 0x18F8, 0x1086, kK510);
    tree_.Add("hidraw1", 0x1A2C, 0x2124, kKeyboard);
    sys_ = HidrawSyscalls::Real();
    sys_.open = [this](const char*, int) { return ::dup(fds_[0]); };
    sys_.read = [this](int fd, void* buffer, size_t length) -> ssize_t {
      ++reads_;
      if (readError_ != 0) {
        errno = readError_;
        return -1;
      }
      return ::read(fd, buffer, length);
    };
    // The kernel's poll shows a removed node as POLLHUP (and POLLERR) beside whatever woke it.
    sys_.poll = [this](pollfd* fds, nfds_t count, int timeoutMs) {
      const int ready = ::poll(fds, count, timeoutMs);
      if (ready > 0 && (fds[0].revents & POLLIN) != 0) fds[0].revents |= extraRevents_;
      return ready;
    };
    sys_.ioctl = [this](int, unsigned long request, void* argument) {
      requests_.push_back(request);
      const auto* p = static_cast<const uint8_t*>(argument);
      sent_.emplace_back(p, p + _IOC_SIZE(request));
      if (ioctlError_ != 0) {
        errno = ioctlError_;
        return -1;
      }
      return 0;
    };
  }
  void TearDown() override {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Feed(const Bytes& report) {
    ASSERT_EQ(::send(fds_[1], report.data(), report.size(), 0), ssize_t(report.size()));
  }
  std::unique_ptr<HidHandle> Open(const std::string& collection, HidAccess access) {
    hid_ = std::make_unique<HidrawServices>(tree_.Sys(), tree_.Dev(), sys_);
    return hid_->Open(tree_.Dev() + "/" + collection, access);
  }

  FakeTree tree_;
  int fds_[2] = {-1, -1};
  HidrawSyscalls sys_;
  std::unique_ptr<HidrawServices> hid_;
  int reads_ = 0;
  int readError_ = 0;
  short extraRevents_ = 0;
  int ioctlError_ = 0;
  std::vector<unsigned long> requests_;
  std::vector<Bytes> sent_;
};

TEST_F(HidrawReadTest, DeliversOnlyTheCollectionsOwnReportsCutToTheBuffer) {
  const auto vendor = Open("hidraw0#2", HidAccess::Read);
  ASSERT_NE(vendor, nullptr);
  Feed({0x01, 0x01, 0x10, 0x00, 0x10, 0x00, 0x00});     // mouse motion: another collection's
  Feed({0x07, 1, 2, 3, 4, 5, 6, 7});                    // feature ID, never an input here
  Feed({0x06, 0xF5, 0x00, 0, 0, 0, 0, 0, 0xAA, 0xBB});  // longer than the 8 asked for
  Bytes buffer(8, 0xEE);
  ASSERT_EQ(vendor->ReadInputReport(buffer.data(), buffer.size()), 8);
  EXPECT_EQ(buffer, (Bytes{0x06, 0xF5, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reads_, 3);

  Feed({0x06, 0xF2, 0x80});
  DeviceLink link;
  link.readHandle.Set(Open("hidraw0#2", HidAccess::Read));
  EXPECT_EQ(ReadInputReport(link), 3);
  EXPECT_EQ(link.inputBuffer[1], 0xF2);
  EXPECT_EQ(link.inputBuffer[2], 0x80);
}

TEST_F(HidrawReadTest, ReadsReuseTheHandlesOwnBuffer) {
  std::vector<const void*> buffers;
  const auto read = sys_.read;
  sys_.read = [&](int fd, void* buffer, size_t length) {
    buffers.push_back(buffer);
    return read(fd, buffer, length);
  };
  const auto vendor = Open("hidraw0#2", HidAccess::Read);
  ASSERT_NE(vendor, nullptr);
  Feed({0x06, 0xF5});
  Feed({0x06, 0xF2});
  Bytes buffer(8, 0);
  ASSERT_EQ(vendor->ReadInputReport(buffer.data(), buffer.size()), 2);
  ASSERT_EQ(vendor->ReadInputReport(buffer.data(), buffer.size()), 2);
  EXPECT_EQ(buffer[1], 0xF2);
  ASSERT_EQ(buffers.size(), 2u);
  EXPECT_EQ(buffers[0], buffers[1]);
}

// The one-writer lock goes through the syscall seam like every other call: a writer that
// finds it held is refused as busy and its descriptor closed; readers take no lock.
TEST_F(HidrawReadTest, TheWriterLockGoesThroughTheSeam) {
  std::vector<int> locked, closed;
  sys_.flock = [&](int fd, int operation) {
    locked.push_back(fd);
    EXPECT_EQ(operation, LOCK_EX | LOCK_NB);
    errno = EWOULDBLOCK;
    return -1;
  };
  sys_.close = [&](int fd) {
    closed.push_back(fd);
    return ::close(fd);
  };
  EXPECT_NE(Open("hidraw0#2", HidAccess::Read), nullptr);
  EXPECT_TRUE(locked.empty());
  EXPECT_EQ(Open("hidraw0#3", HidAccess::Write), nullptr);
  EXPECT_EQ(hid_->LastOpenError(), HidOpenError::Busy);
  ASSERT_EQ(locked.size(), 1u);
  EXPECT_EQ(closed.back(), locked[0]);
  hid_.reset();  // its seam refers to this test's locals
}

TEST_F(HidrawReadTest, UnnumberedReportsGetIdZeroInFront) {
  const auto keyboard = Open("hidraw1#0", HidAccess::Read);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->Info().inputReportLength, 9);
  Feed({0x02, 0x00, 0x04, 0, 0, 0, 0, 0});
  Bytes buffer(9, 0xEE);
  ASSERT_EQ(keyboard->ReadInputReport(buffer.data(), buffer.size()), 9);
  EXPECT_EQ(buffer, (Bytes{0x00, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0}));
}

TEST_F(HidrawReadTest, RemovalEndsEveryLaterRead) {
  // How the kernel shows a removal to a reader: ENODEV, or EIO while poll reports a hang-up.
  const struct {
    int error;
    short revents;
  } removals[] = {{ENODEV, 0}, {EIO, short(POLLHUP | POLLERR)}};
  for (const auto& removal : removals) {
    SCOPED_TRACE(removal.error);
    readError_ = removal.error;
    extraRevents_ = removal.revents;
    reads_ = 0;
    const auto handle = Open("hidraw0#2", HidAccess::Read);
    Feed({0x06, 0xF1, 0x00});  // the node wakes its reader, the read then fails
    Bytes buffer(8);
    EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size()), -1);
    EXPECT_TRUE(handle->Gone());
    readError_ = 0;
    extraRevents_ = 0;
    EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(reads_, 1);  // gone: no second system read
    Bytes drain(8);
    ASSERT_GT(::recv(fds_[0], drain.data(), drain.size(), 0), 0);
  }
  // The other end closing (end of file) is a removal too.
  const auto handle = Open("hidraw0#2", HidAccess::Read);
  ::close(fds_[1]);
  fds_[1] = -1;
  Bytes buffer(8);
  EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size()), -1);
  EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size()), -1);
  EXPECT_TRUE(handle->Gone());
}

// Without udev events (containers, minimal systems) the failing read is what tells of the
// unplug; when udev tells too, the removal still arrives once.
TEST_F(HidrawReadTest, ReadErrorOfARemovedNodeNotifiesItsRemovalOnce) {
  const auto reader = Open("hidraw0#2", HidAccess::Read);
  std::vector<std::string> removed;
  hid_->SetRemovalHandler([&](const std::string& path) { removed.push_back(path); });
  hid_->RegisterRemovalNotifications();
  readError_ = EIO;
  extraRevents_ = POLLHUP | POLLERR;
  Feed({0x06, 0xF1, 0x00});
  Bytes buffer(8);
  EXPECT_EQ(reader->ReadInputReport(buffer.data(), buffer.size()), -1);
  EXPECT_EQ(reader->ReadInputReport(buffer.data(), buffer.size()), -1);
  hid_->NotifyRemoved(tree_.Dev() + "/hidraw0");  // udev, late
  EXPECT_THAT(removed, ElementsAre(tree_.Dev() + "/hidraw0"));

  // Other failures, EIO without a hang-up among them, are not a removal: nothing is notified
  // and the next read may succeed.
  removed.clear();
  extraRevents_ = 0;
  Bytes drain(8);
  ASSERT_GT(::recv(fds_[0], drain.data(), drain.size(), 0), 0);
  for (const int error : {EINVAL, EIO}) {
    SCOPED_TRACE(error);
    const auto other = hid_->Open(tree_.Dev() + "/hidraw0#2", HidAccess::Read);
    readError_ = error;
    Feed({0x06, 0xF2, 0x00});
    EXPECT_EQ(other->ReadInputReport(buffer.data(), buffer.size()), -1);
    EXPECT_FALSE(other->Gone());
    readError_ = 0;
    EXPECT_EQ(other->ReadInputReport(buffer.data(), buffer.size()), 3);
  }
  EXPECT_TRUE(removed.empty());
}

// The mouse comes back on the same node (the link was released while another user had the
// seat, then opened again): its next removal must reach the handler again, once, and a late
// notice from a handle of the earlier open must not be taken for it.
TEST_F(HidrawReadTest, EachOpenOfANodeIsReportedRemovedOnce) {
  const std::string node = tree_.Dev() + "/hidraw0";
  auto first = Open("hidraw0#2", HidAccess::Read);
  auto firstWriter = hid_->Open(node + "#3", HidAccess::Write);
  std::vector<std::string> removed;
  hid_->SetRemovalHandler([&](const std::string& path) { removed.push_back(path); });
  hid_->RegisterRemovalNotifications();
  hid_->NotifyRemoved(node);  // udev
  hid_->NotifyRemoved(node);
  EXPECT_EQ(removed.size(), 1u);

  first.reset();
  auto second = hid_->Open(node + "#2", HidAccess::Read);
  ASSERT_NE(second, nullptr);
  ioctlError_ = ENODEV;  // the earlier open's writer finds its node gone, late
  const Bytes report = {0x07, 0x20, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(firstWriter->SendFeatureReport(report.data(), report.size()));
  EXPECT_EQ(removed.size(), 1u);

  readError_ = EIO;  // this open's own removal, seen by its reader first, then by udev
  extraRevents_ = POLLHUP | POLLERR;
  Feed({0x06, 0xF1, 0x00});
  Bytes buffer(8);
  EXPECT_EQ(second->ReadInputReport(buffer.data(), buffer.size()), -1);
  hid_->NotifyRemoved(node);
  EXPECT_THAT(removed, ElementsAre(node, node));

  // An open that starts after a removal was delivered belongs to the next generation even
  // when it is the only one; a removal noticed while nothing is open still goes out once.
  auto third = hid_->Open(node + "#2", HidAccess::Read);
  third.reset();
  hid_->NotifyRemoved(node);
  hid_->NotifyRemoved(node);
  EXPECT_EQ(removed.size(), 3u);
}

TEST_F(HidrawReadTest, InterruptEndsABlockedReadOnceAndLeavesTheHandleOpen) {
  const auto reader = Open("hidraw0#2", HidAccess::Read);
  Bytes buffer(8);
  std::thread blocked([&] { EXPECT_EQ(reader->ReadInputReport(buffer.data(), 8), -1); });
  reader->InterruptRead();
  blocked.join();
  EXPECT_FALSE(reader->Gone());
  EXPECT_EQ(reads_, 0);  // woken without touching the node
  Feed({0x06, 0xF3, 0x01});
  EXPECT_EQ(reader->ReadInputReport(buffer.data(), buffer.size()), 3);
  EXPECT_EQ(buffer[1], 0xF3);
}

TEST_F(HidrawReadTest, FeatureReportsGoThroughHidiocsfeature) {
  const auto writer = Open("hidraw0#3", HidAccess::Write);
  const Bytes report = {0x07, 0x20, 0x00, 0x00, 0, 0, 0, 0};
  ASSERT_TRUE(writer->SendFeatureReport(report.data(), report.size()));
  EXPECT_THAT(requests_, ElementsAre(HIDIOCSFEATURE(8)));
  EXPECT_THAT(sent_, ElementsAre(report));

  Bytes buffer(8);
  EXPECT_EQ(writer->ReadInputReport(buffer.data(), buffer.size()), -1);  // write-only
  const auto reader = Open("hidraw0#2", HidAccess::Read);
  EXPECT_FALSE(reader->SendFeatureReport(report.data(), report.size()));
  const Bytes tooLong(kMaxReportLength + 1, 0x07);
  EXPECT_FALSE(writer->SendFeatureReport(tooLong.data(), tooLong.size()));
  // A report the device answers with an error (EIO, also uhid's timeout) is one failed
  // report: the mouse is still there and the next one goes out.
  ioctlError_ = EIO;
  EXPECT_FALSE(writer->SendFeatureReport(report.data(), report.size()));
  EXPECT_FALSE(writer->Gone());
  ioctlError_ = 0;
  EXPECT_TRUE(writer->SendFeatureReport(report.data(), report.size()));
  ioctlError_ = ENODEV;  // the node is gone
  EXPECT_FALSE(writer->SendFeatureReport(report.data(), report.size()));
  EXPECT_TRUE(writer->Gone());
  ioctlError_ = 0;
  EXPECT_FALSE(writer->SendFeatureReport(report.data(), report.size()));  // gone for good
  EXPECT_EQ(requests_.size(), 4u);
}

TEST(HidrawTest, ParsesHidIdLines) {
  EXPECT_EQ(ParseHidId("DRIVER=x\nHID_ID=0003:000018F8:00001086\n"),
            std::make_pair(uint16_t{0x18F8}, uint16_t{0x1086}));
  EXPECT_EQ(ParseHidId("HID_ID=0005:0000046d:0000B01A"),
            std::make_pair(uint16_t{0x046D}, uint16_t{0xB01A}));
  for (const char* bad : {"", "HID_ID=", "HID_ID=0003:18F8", "HID_ID=0003:zz:1086",
                          "HID_ID=0003:000018F8:", "HID_NAME=HID_ID=0003:1:2"})
    EXPECT_EQ(ParseHidId(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kestran
