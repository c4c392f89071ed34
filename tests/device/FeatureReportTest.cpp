/*
 * Pins down the bytes of the reports sent to the mouse. The encoders work on a buffer that is not
 * cleared between reports, so bytes a command does not write still hold what an earlier one left;
 * the table seeds the buffer to show which bytes each encoder touches. The later tests go through
 * DeviceLink and a recording handle to check the length sent, the carried-over bytes and that two
 * threads never mix their reports.
 */
#include "device/FeatureReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "device/DeviceTestSupport.h"

namespace kestran {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Head(const ReportBuffer& b, std::size_t n = 8) {
  return Bytes(b.begin(), b.begin() + n);
}

// The cycle flags are set on top of the factory values, hence the 0x7F in the first led case.
ProfileSettings Defaults() {
  ProfileSettings s;
  ApplyFactoryDefaults(s);
  SetCycleFlagsFromByte(s, 0x7F);
  return s;
}

// One row: edit changes the default settings and may be null, encode writes into the seeded
// buffer, and expected is compared with its first eight bytes.
struct EncoderCase {
  const char* name;
  std::function<void(ProfileSettings&)> edit;
  std::function<void(ReportBuffer&, const ProfileSettings&)> encode;
  Bytes before;  // bytes 0.. of the buffer as the previous report left them
  Bytes expected;
};

// Two encodings are not plain from the table. A fire time is sent in units of 8, high byte first:
// 4000 / 8 = 500 = 0x01F4, while 7 gives 0. A button slot goes out as slot + 1, so 2 gives 3, but
// slots 3 and 4 give 5 and 4.
TEST(FeatureReportTest, EncodersWriteExactlyTheirBytes) {
  const Bytes zero(8, 0);
  // Distinct values, so a byte that an encoder skips shows up unchanged in the expected result.
  const Bytes used = {0x07, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const std::vector<EncoderCase> cases = {
      {"dpi colour after an all-enabled dpi level",
       [](ProfileSettings& s) { s.DPI_R[2] = 15, s.DPI_G[2] = 0, s.DPI_B[2] = 15; },
       [](ReportBuffer& b, const ProfileSettings& s) {
         WriteDpiLevel(b, s, 2);
         // Runs on the buffer the level report has just filled: the two colour values of 15 make
         // byte 3 0xFF, while byte 4 still shows the enable bits 0x3F.
         WriteDpiColour(b, s, 2);
       },
       zero,
       {0x07, 0x14, 0x40, 0xFF, 0x3F, 0, 0, 0}},
      {"dpi level, stage 5 at the highest step",
       [](ProfileSettings& s) { s.DPI_SET[5] = 11; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteDpiLevel(b, s, 5); },
       zero,
       {0x07, 0x09, 0x40, 0xFD, 0x3F, 0, 0, 0}},
      {"dpi level carries the active stage and the enable bits",
       [](ProfileSettings& s) {
         // Byte 2 is 0x40 plus active stage 3. Byte 3 holds the stage being written in its low
         // three bits and the step code above them: stage 0 with code 3 gives 0x18. Enabled stages
         // 0, 2 and 3 give 1 + 4 + 8 = 0x0D in byte 4.
         s.DPI_LEVEL = 3;
         s.DPI_SET_EN = {1, 0, 1, 1, 0, 0};
         s.DPI_SET[0] = 0;
       },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteDpiLevel(b, s, 0); },
       used,
       {0x07, 0x09, 0x43, 0x18, 0x0D, 0xDD, 0xEE, 0xFF}},
      {"dpi set beyond the table sends the highest code",
       [](ProfileSettings& s) { s.DPI_SET[1] = 200; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteDpiLevel(b, s, 1); },
       zero,
       {0x07, 0x09, 0x40, 0xF9, 0x3F, 0, 0, 0}},
      {"button function, slots 3 and 4 crossed",
       [](ProfileSettings& s) { s.K[3] = 15; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteButtonFunction(b, 3, s.K[3]); },
       zero,
       {0x07, 0x10, 0x05, 0x0B, 0, 0, 0, 0}},
      {"button function of a user macro sends 0",
       [](ProfileSettings& s) { s.K[4] = 41; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteButtonFunction(b, 4, s.K[4]); },
       used,
       {0x07, 0x10, 0x04, 0x00, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"button function, DPI down on slot 2",
       [](ProfileSettings& s) { s.K[2] = 16; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteButtonFunction(b, 2, s.K[2]); },
       zero,
       {0x07, 0x10, 0x03, 0x0C, 0, 0, 0, 0}},
      {"led mode, breathing at step 2 with all colours",
       nullptr,
       [](ReportBuffer& b, const ProfileSettings& s) {
         // The colour mask goes to byte 2; byte 3 is 0x80, the mode flag 0x10 and the speed 2,
         // together 0x92.
         WriteLedMode(b, CycleByteFromFlags(s), s.LED_TYPE, s.LED_CYC_TIME);
       },
       zero,
       {0x07, 0x13, 0x7F, 0x92, 0, 0, 0, 0}},
      {"led mode 2 and 3 ignore the speed",
       [](ProfileSettings& s) { s.LED_TYPE = 3, s.LED_CYC_TIME = 4; },
       [](ReportBuffer& b, const ProfileSettings& s) {
         WriteLedMode(b, 0x05, s.LED_TYPE, s.LED_CYC_TIME);
       },
       used,
       {0x07, 0x13, 0x05, 0x87, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"led mode 0 has no flag bit",
       [](ProfileSettings& s) { s.LED_TYPE = 0, s.LED_CYC_TIME = 5; },
       [](ReportBuffer& b, const ProfileSettings& s) {
         WriteLedMode(b, 0x01, s.LED_TYPE, s.LED_CYC_TIME);
       },
       zero,
       {0x07, 0x13, 0x01, 0x85, 0, 0, 0, 0}},
      {"fire interval below one tick clears 2..7",
       [](ProfileSettings& s) { s.FIRE_TIME = 7; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteFireInterval(b, s.FIRE_TIME); },
       used,
       {0x07, 0x12, 0, 0, 0, 0, 0, 0}},
      {"fire interval is big-endian",
       [](ProfileSettings& s) { s.FIRE_TIME = 4000; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteFireInterval(b, s.FIRE_TIME); },
       zero,
       {0x07, 0x12, 0x01, 0xF4, 0, 0, 0, 0}},
      {"wheel sends the low byte",
       [](ProfileSettings& s) { s.WHEEL_STATUS = 0x101; },
       [](ReportBuffer& b, const ProfileSettings& s) { WriteWheel(b, s.WHEEL_STATUS); },
       used,
       {0x07, 0x11, 0x01, 0x00, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"keyboard keys fill 2..7",
       nullptr,
       [](ReportBuffer& b, const ProfileSettings&) {
         WriteKeyboardKeys(b, {0xE1, 0x04, 0x05, 0, 0, 0});
       },
       used,
       {0x07, 0x15, 0xE1, 0x04, 0x05, 0, 0, 0}},
      {"mouse buttons leave byte 2 and 4..7",
       nullptr,
       [](ReportBuffer& b, const ProfileSettings&) { WriteMouseButtons(b, 0xFE); },
       used,
       {0x07, 0x16, 0xAA, 0xFE, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"consumer key, volume increment",
       nullptr,
       [](ReportBuffer& b, const ProfileSettings&) { WriteConsumerKey(b, *ConsumerUsageFor(24)); },
       zero,
       {0x07, 0x17, 0x00, 0xE9, 0, 0, 0, 0}},
      {"consumer key, AC home",
       nullptr,
       [](ReportBuffer& b, const ProfileSettings&) { WriteConsumerKey(b, *ConsumerUsageFor(21)); },
       zero,
       {0x07, 0x17, 0x02, 0x23, 0, 0, 0, 0}},
      {"driver exit",
       nullptr,
       [](ReportBuffer& b, const ProfileSettings&) { WriteDriverExit(b); },
       used,
       {0x07, 0x20, 0x00, 0x00, 0xCC, 0xDD, 0xEE, 0xFF}},
  };
  for (const EncoderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileSettings s = Defaults();
    if (c.edit) c.edit(s);
    ReportBuffer b{};
    // Only the first eight bytes are seeded; the rest start at 0, which the last check relies on.
    std::copy(c.before.begin(), c.before.end(), b.begin());
    c.encode(b, s);
    EXPECT_EQ(Head(b), c.expected);
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), Bytes(b.size() - 8, 0));  // never written
  }
}

// Codes 11 to 17 map to code - 4, so 15 gives 11, the 0x0B in the table above.
TEST(FeatureReportTest, DeviceFunctionNumbers) {
  // Codes the mouse performs itself and the number it knows them by; everything else is 0 (the
  // program acts when the mouse reports the button). A code below 0 sends its low byte.
  const std::pair<int, uint8_t> cases[] = {
      {-1, 0xFF}, {0, 0},  {1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 5},   {6, 6},   {7, 0},
      {8, 0},     {9, 0},  {10, 0}, {11, 7}, {12, 8}, {13, 9}, {14, 10}, {15, 11}, {16, 12},
      {17, 13},   {18, 0}, {20, 0}, {21, 0}, {30, 0}, {40, 0}, {41, 0},  {60, 0}};
  for (const auto& [code, number] : cases)
    EXPECT_EQ(DeviceFunctionNumber(code), number) << "code " << code;
}

// 21 and 30 are the ends of the range; 20 and 31 lie just outside it and give no value.
TEST(FeatureReportTest, ConsumerUsagesOnlyForMultimediaCodes) {
  EXPECT_EQ(ConsumerUsageFor(21), 0x0223);
  EXPECT_EQ(ConsumerUsageFor(28), 0x00E2);
  EXPECT_EQ(ConsumerUsageFor(30), 0x0192);
  EXPECT_EQ(ConsumerUsageFor(20), std::nullopt);
  EXPECT_EQ(ConsumerUsageFor(31), std::nullopt);
}

TEST(FeatureReportTest, SendsTheWriteCollectionsLengthOrNothing) {
  DeviceLink link;
  const ProfileSettings s = Defaults();
  // Without a write collection the report is still built, so its bytes carry over.
  EXPECT_FALSE(SendButtonFunction(link, s, 5));
  // Slot 5 is sent as 6, and its factory function is also number 6.
  EXPECT_EQ(Head(link.reportBuffer, 4), (Bytes{0x07, 0x10, 0x06, 0x06}));

  auto handle = std::make_unique<test::RecordingHandle>(8);
  auto* recorder = handle.get();
  link.writeHandle.Set(std::move(handle));
  EXPECT_TRUE(SendMouseButtons(link, 0xFB));
  // Byte 2 is still the 0x06 of the button report that was not sent, as the mouse button encoder
  // skips it.
  EXPECT_THAT(recorder->Sent(), testing::ElementsAre(Bytes{0x07, 0x16, 0x06, 0xFB, 0, 0, 0, 0}));

  // The length is the one the collection declares, whatever the command writes.
  DeviceLink wide;
  auto longer = std::make_unique<test::RecordingHandle>(16);
  auto* longRecorder = longer.get();
  wide.writeHandle.Set(std::move(longer));
  SendDriverExit(wide);
  Bytes exit(16, 0);
  exit[0] = 0x07, exit[1] = 0x20;
  EXPECT_THAT(longRecorder->Sent(), testing::ElementsAre(exit));
}

// Both senders fill the same buffer in the link, so filling and sending must be one step. A mixed
// report would show keyboard bytes that differ from each other, or a wrong usage under 0x17.
TEST(FeatureReportTest, ReportsOfTwoThreadsNeverInterleave) {
  DeviceLink link;
  auto handle = std::make_unique<test::RecordingHandle>(8);
  auto* recorder = handle.get();
  link.writeHandle.Set(std::move(handle));
  constexpr int kEach = 2000;
  std::thread keys([&] {
    for (int i = 0; i < kEach; ++i) {
      const auto k = static_cast<uint8_t>(i);
      SendKeyboardKeys(link, {k, k, k, k, k, k});
    }
  });
  for (int i = 0; i < kEach; ++i) SendConsumerKey(link, 0x00E9);
  keys.join();
  const auto sent = recorder->Sent();
  ASSERT_EQ(sent.size(), 2u * kEach);
  for (const Bytes& r : sent) {
    // Bytes 4 to 7 of a consumer report may be left over from a keyboard report, so just 1 to 3
    // are compared.
    if (r[1] == 0x15)
      EXPECT_EQ(Bytes(r.begin() + 3, r.end()), Bytes(5, r[2]));
    else
      EXPECT_EQ(Bytes(r.begin() + 1, r.begin() + 4), (Bytes{0x17, 0x00, 0xE9}));
  }
}

}  // namespace
}  // namespace kestran
