/*
 * Exercises the virtual mouse through its folder: text lines written to the "input" FIFO become
 * input reports or an unplug, and accepted feature reports are appended to "reports.log". Most
 * tests first let FindDevice pick the right collections and fill a DeviceLink, then read or send
 * through that link. The FIFO is served by a thread of the virtual mouse, so the tests synchronise
 * through blocking reads, and the log is compared as a whole to show that nothing else was
 * written.
 */
#include "device/VirtualK510.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "device/DeviceTestSupport.h"
#include "device/Discovery.h"
#include "device/FeatureReport.h"

namespace kestran {
namespace {

using Bytes = std::vector<uint8_t>;

// Opening a FIFO for writing blocks until some reader has it open, so a VirtualK510 on the same
// folder must exist first. The ASSERTs leave just this helper, not the calling test.
void WriteToFifo(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  ::close(fd);
}

TEST(VirtualK510Test, ListsAnotherDeviceBeforeTheMouse) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  const auto all = mouse.Enumerate();
  // One foreign device and four collections of the mouse. The foreign one comes first, so
  // discovery cannot pass by taking the first entry.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_NE(all[0].vendorId, kMouseVendorId);
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].vendorId, kMouseVendorId);
    EXPECT_EQ(all[i].productId, kMouseProductId);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "input").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, mouse));
  // Reading and writing use separate handles with their own capabilities, and each must report the
  // full 8 bytes.
  EXPECT_EQ(link.readCaps.inputReportLength, 8);
  EXPECT_EQ(link.writeCaps.featureReportLength, 8);
}

// Two programs on one virtual mouse folder: the second finds the mouse driven by the first.
TEST(VirtualK510Test, OnlyOneProgramWritesTheMouse) {
  test::TempDir dir;
  auto first = std::make_unique<VirtualK510>(dir.path());
  auto firstLink = std::make_unique<DeviceLink>();
  ASSERT_TRUE(FindDevice(*firstLink, *first));
  ASSERT_EQ(DiscoveryOutcome(*firstLink), DeviceAccess::Usable);

  VirtualK510 second(dir.path());
  DeviceLink secondLink;
  // Discovery still succeeds when the mouse is taken; the access outcome is what tells Busy from
  // Usable.
  EXPECT_TRUE(FindDevice(secondLink, second));
  EXPECT_EQ(DiscoveryOutcome(secondLink), DeviceAccess::Busy);

  firstLink.reset();  // its handles share the first program's log, and so its lock
  first.reset();
  // The second program's VirtualK510 is reused with a new link, showing that it can take the mouse
  // over without being created again.
  DeviceLink again;
  EXPECT_TRUE(FindDevice(again, second));
  EXPECT_EQ(DiscoveryOutcome(again), DeviceAccess::Usable);
}

TEST(VirtualK510Test, FifoLinesBecomeInputReportsOfTheirCollection) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, mouse));
  // A mouse-collection report, a bad line, an empty one and a report shorter than the 8 bytes of
  // ID 6 (the kernel drops those) never reach the vendor collection; extra bytes are cut off.
  WriteToFifo(dir / "input",
              "01 00 05 00 00 00 00\nzz 12\n\n06 F5 01\n06 f5 03 00 00 00 00 09\n"
              "06 F2 80 00 00 00 00 00 AA BB\n");
  // Reads block until a report arrives, so no waiting is needed. The first report delivered is the
  // fifth line, the four before it having been passed over.
  ASSERT_EQ(ReadInputReport(link), 8);
  EXPECT_EQ(link.inputBuffer[0], 0x06);
  EXPECT_EQ(link.inputBuffer[1], 0xF5);
  // 03 tells this report from the short one, which begins with the same two bytes but has 01 here.
  EXPECT_EQ(link.inputBuffer[2], 0x03);
  EXPECT_EQ(link.inputBuffer[7], 0x09);
  // Ten bytes were written for this report; the trailing AA BB is dropped and the read still
  // returns 8.
  ASSERT_EQ(ReadInputReport(link), 8);
  EXPECT_EQ(link.inputBuffer[1], 0xF2);
  EXPECT_EQ(link.inputBuffer[2], 0x80);
  // The expression must match the whole log, so the short report alone is noted; the unparsable
  // line and the one for the other collection leave no entry.
  EXPECT_THAT(test::ReadText(dir / "reports.log"),
              testing::MatchesRegex("[0-9]+ dropped input report 06 F5 01: 3 bytes, report 6 is 8 "
                                    "bytes long\n"));
}

TEST(VirtualK510Test, ReportLinesParseAsHexBytesOrNotAtAll) {
  // Holds exactly the greatest number of bytes and ends in a space, so appending "ab" in the last
  // case adds one byte too many rather than lengthening the last one.
  const std::string longest = [] {
    std::string s;
    for (std::size_t i = 0; i < kMaxReportLength; ++i) s += "ab ";
    return s;
  }();
  const struct {
    std::string line;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"06 F5 01", Bytes{0x06, 0xF5, 0x01}},
      {" \t06\tf5  1 \r", Bytes{0x06, 0xF5, 0x01}},  // any white space; one digit is a byte
      {"0 00 Ff", Bytes{0x00, 0x00, 0xFF}},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"06 F5 100", std::nullopt},  // three digits
      {"06 0x5", std::nullopt},
      {"06 G1", std::nullopt},
      {"06 F5-01", std::nullopt},
      {"06 +5", std::nullopt},
      {longest, Bytes(kMaxReportLength, 0xAB)},
      {longest + "ab", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReportLine(c.line), c.bytes) << '"' << c.line << '"';
}

TEST(VirtualK510Test, UnplugNotifiesRemovalAndEndsReadsAndSends) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  // The handler runs on the FIFO thread, hence the atomic. It stores the path before raising the
  // count, so once the count is seen as 1 the path can be read here.
  std::atomic<int> removals{0};
  std::string removedPath;
  mouse.SetRemovalHandler([&](const std::string& path) {
    removedPath = path;
    ++removals;
  });
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, mouse));
  ASSERT_TRUE(SendDriverExit(link));

  std::atomic<int> readResult{0};
  std::thread listener([&] { readResult = ReadInputReport(link); });  // blocks until unplug
  // The listener may or may not be blocked in its read by now; either way it gets -1, as a read
  // started after the unplug also fails.
  WriteToFifo(dir / "input", "unplug\n");
  listener.join();
  EXPECT_EQ(readResult, -1);
  // The FIFO thread wakes readers first and calls the handler after: wait for it.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Bounded, so that a handler that is not called fails the check below instead of hanging the
  // test.
  while (removals == 0 && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(removals, 1);
  // The path given to the handler must be one the link recognises, or a program could not tell
  // that its own mouse has gone.
  const DeviceNotification removal{kDeviceRemoveComplete, kDeviceInterfaceType, removedPath};
  EXPECT_TRUE(IsOurDeviceInterface(removal, link));

  EXPECT_FALSE(SendDriverExit(link));
  EXPECT_EQ(ReadInputReport(link), -1);
  // The foreign device stays listed; the mouse's four collections are gone, and even opening one
  // without access fails.
  EXPECT_EQ(mouse.Enumerate().size(), 1u);
  EXPECT_EQ(mouse.Open(link.devicePath, HidAccess::None), nullptr);
  mouse.Inject("unplug");  // once only
  EXPECT_EQ(removals, 1);

  const std::string log = test::ReadText(dir / "reports.log");
  // Just the driver exit sent before the unplug is there; the refused one left no line.
  EXPECT_THAT(log, testing::MatchesRegex("[0-9]+ 07 20 00 00 00 00 00 00\n"));
}

TEST(VirtualK510Test, LastLineWithoutNewlineCountsToo) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, mouse));
  WriteToFifo(dir / "input", "06 F3 01 00 00 00 00 00");
  // The line has its 8 bytes but no end, so it is taken as complete once nothing more follows for
  // a while.
  ASSERT_EQ(ReadInputReport(link), 8);  // blocks until the pause has passed
  EXPECT_EQ(link.inputBuffer[1], 0xF3);
}

TEST(VirtualK510Test, RemovalBeforeRegistrationIsNotDelivered) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  int removals = 0;
  // FindDevice was not called here, unlike in the unplug test, so setting a handler is not enough
  // by itself to be told of a removal.
  mouse.SetRemovalHandler([&](const std::string&) { ++removals; });
  mouse.Inject("unplug");
  EXPECT_EQ(removals, 0);
}

TEST(VirtualK510Test, OnlyWholeReportsOfTheFeatureCollectionAreLogged) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  const auto all = mouse.Enumerate();
  // Entry 4 is the feature collection, and entry 3 is another collection of the same mouse.
  // Opening the latter for writing works, but it still refuses feature reports.
  const auto feature = mouse.Open(all[4].path, HidAccess::Write);
  const auto input = mouse.Open(all[3].path, HidAccess::Write);
  // A handle opened without access exists but may not send, even on the right collection.
  const auto probe = mouse.Open(all[4].path, HidAccess::None);
  const Bytes report = {0x07, 0x11, 0x01, 0x00, 0, 0, 0, 0};
  EXPECT_FALSE(input->SendFeatureReport(report.data(), report.size()));
  EXPECT_FALSE(probe->SendFeatureReport(report.data(), report.size()));
  // One byte short of the 8 that the collection expects.
  EXPECT_FALSE(feature->SendFeatureReport(report.data(), 7));
  // Right length, but the first byte is the report ID and this collection takes 07.
  const Bytes wrongId = {0x06, 0x11, 0x01, 0x00, 0, 0, 0, 0};
  EXPECT_FALSE(feature->SendFeatureReport(wrongId.data(), wrongId.size()));
  EXPECT_TRUE(feature->SendFeatureReport(report.data(), report.size()));
  // One line for five attempts: a refused report must not show up in the log.
  EXPECT_THAT(test::ReadText(dir / "reports.log"),
              testing::MatchesRegex("[0-9]+ 07 11 01 00 00 00 00 00\n"));
}

}  // namespace
}  // namespace kestran
