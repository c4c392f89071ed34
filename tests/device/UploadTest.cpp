/*
 * Runs UploadSettings and ExitDevice on a profile and checks what reaches the mouse, the config
 * file and the desktop's own mouse settings. The mouse end is either the virtual mouse, whose log
 * is read back, or a RecordingHandle moved into the link, with a raw pointer kept to count and
 * inspect its reports while the link owns it. FakeSystem plays the desktop and keeps the sequence
 * of values written to it. Together the tests pin the order inside an upload (reports, repaint,
 * desktop settings, then the profile's own section) and the return to the desktop's earlier values
 * at exit.
 */
#include "device/Upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "device/DeviceTestSupport.h"
#include "device/Discovery.h"
#include "device/VirtualK510.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace kestran {
namespace {

using testing::ElementsAre;

// System settings that remember what was asked of them.
class FakeSystem : public SystemMouseSettings {
 public:
  // An empty result stands for a desktop whose setting cannot be read; an upload must then leave
  // that setting unwritten.
  std::optional<int> ReadPointerSpeed() override {
    return pointerReadable ? std::optional(pointer) : std::nullopt;
  }
  bool WritePointerSpeed(int speed) override {
    // The hook runs before the value is stored, so it observes the state just ahead of the write.
    if (onWrite) onWrite("pointer");
    pointerWrites.push_back(speed);
    pointer = speed;
    return true;
  }
  std::optional<int> ReadWheelLines() override {
    return wheelReadable ? std::optional(wheel) : std::nullopt;
  }
  bool WriteWheelLines(int lines) override {
    if (onWrite) onWrite("wheel");
    wheelWrites.push_back(lines);
    wheel = lines;
    return true;
  }
  // These two starting values come back as the last writes in the exit test, so they must differ
  // from what its uploads write.
  int pointer = 7;  // the desktop's own values
  int wheel = 3;
  bool pointerReadable = true;
  bool wheelReadable = true;
  std::vector<int> pointerWrites;
  std::vector<int> wheelWrites;
  std::function<void(const std::string&)> onWrite;
};

// An upload rebuilds CYC_7COL_EN from the separate cycle flags, so the flags are filled from the
// default byte here. Without that step the byte sent and saved would depend on whatever the flags
// happened to hold.
ProfileSettings FactoryProfile() {
  ProfileSettings s;
  ApplyFactoryDefaults(s);
  SetCycleFlagsFromByte(s, s.CYC_7COL_EN);
  return s;
}

// The hex part of each "<microseconds> <hex bytes>" line; checks the form on the way.
std::vector<std::string> LoggedReports(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  // Starts below zero so that a first timestamp of 0 passes too.
  long long previous = -1;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    EXPECT_NE(space, std::string::npos) << line;
    // EXPECT_NE does not stop the function, so a line without a space has to be skipped before it
    // is cut up.
    if (space == std::string::npos) continue;
    const std::string micros = line.substr(0, space);
    EXPECT_TRUE(!micros.empty() && micros.find_first_not_of("0123456789") == std::string::npos)
        << line;
    const long long us = std::stoll(micros);
    // Equal times are accepted, since two reports can fall within the same microsecond.
    EXPECT_GE(us, previous);
    previous = us;
    lines.push_back(line.substr(space + 1));
    EXPECT_TRUE(testing::Value(lines.back(), testing::MatchesRegex("([0-9A-F]{2} )*[0-9A-F]{2}")))
        << line;
  }
  return lines;
}

TEST(UploadTest, FactoryProfileReachesTheVirtualMouseAsTwentyOneReports) {
  test::TempDir dir;
  VirtualK510 mouse(dir.path());
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, mouse));
  ProfileSettings s = FactoryProfile();
  NullMouseSettings system;
  UploadContext context{link, s, system, dir / "config.ini", 1, nullptr};
  UploadSettings(context);

  // ElementsAre fixes both order and count: 6 buttons, 1 wheel, 1 LED, 6 stages of 2 reports each
  // and 1 fire report make 21. The buttons go out in slot order, which is not device order: slot 3
  // sends 05 and slot 4 sends 04.
  EXPECT_THAT(
      LoggedReports(test::ReadText(dir / "reports.log")),
      ElementsAre("07 10 01 01 00 00 00 00",  // buttons, slots 0..5
                  "07 10 02 02 00 00 00 00", "07 10 03 03 00 00 00 00", "07 10 05 05 00 00 00 00",
                  "07 10 04 04 00 00 00 00", "07 10 06 06 00 00 00 00",
                  "07 11 00 00 00 00 00 00",  // wheel
                  "07 13 7F 92 00 00 00 00",  // LED: breathing, step 2, all colours
                  "07 09 40 38 3F 00 00 00", "07 14 00 0F 3F 00 00 00",  // stage 0
                  "07 09 40 59 3F 00 00 00", "07 14 2F F0 3F 00 00 00", "07 09 40 6A 3F 00 00 00",
                  "07 14 4F 00 3F 00 00 00", "07 09 40 9B 3F 00 00 00", "07 14 60 FF 3F 00 00 00",
                  "07 09 40 DC 3F 00 00 00", "07 14 8F 0F 3F 00 00 00", "07 09 40 FD 3F 00 00 00",
                  "07 14 A0 00 3F 00 00 00",    // stage 5
                  "07 12 00 06 00 00 00 00"));  // fire 50 ms
}

TEST(UploadTest, WritesConfigAroundTheReportsInOrder) {
  test::TempDir dir;
  const std::string config = dir / "config.ini";
  DeviceLink link;
  auto handle = std::make_unique<test::RecordingHandle>();
  // Taken before the move below, and valid as long as the link keeps the handle.
  auto* recorder = handle.get();
  link.writeHandle.Set(std::move(handle));
  ProfileSettings s = FactoryProfile();
  // Byte and flags disagree on purpose, so the checks below can tell which of them was written
  // where.
  s.CYC_7COL_EN = 0x7F;
  SetCycleFlagsFromByte(s, 0x05);  // edited on the colour page since the last upload
  s.K[2] = 16;
  FakeSystem system;
  std::vector<std::string> events;
  // Each event notes how many reports had gone out by then, which turns the order of steps into
  // text that can be compared.
  system.onWrite = [&](const std::string& what) {
    events.push_back(what + " after " + std::to_string(recorder->Sent().size()) + " reports");
    // The profile itself is saved last.
    EXPECT_TRUE(ReadProfileString(config, "Config3", "K2", 5).empty());
  };
  UploadContext context{
      link, s, system, config, 3, [&] {
        events.push_back("repaint after " + std::to_string(recorder->Sent().size()) + " reports");
      }};
  UploadSettings(context);

  EXPECT_THAT(events, ElementsAre("repaint after 21 reports", "pointer after 21 reports",
                                  "wheel after 21 reports"));
  EXPECT_EQ(ReadProfileInt(config, "Init", "CurConfig", 5), 3);
  // Config6 is written first, with the byte still 0x7F; then the byte is rebuilt from the flags,
  // and Config3 gets 0x05.
  EXPECT_EQ(ReadProfileInt(config, "Config6", "CYC_7COL_EN", 5), 0x7F);  // as before the upload
  EXPECT_EQ(ReadProfileInt(config, "Config3", "CYC_7COL_EN", 5), 0x05);
  EXPECT_EQ(ReadProfileInt(config, "Config6", "K2", 5), 16);
  EXPECT_EQ(s.CYC_7COL_EN, 0x05);
  // Report 7 is the LED report, after six buttons and the wheel. Its third byte already holds the
  // rebuilt value, so the rebuild has to come before the reports.
  EXPECT_EQ(recorder->Sent()[7][2], 0x05);
  // K2 was set to 16 above, and slot 5 keeps its default; both values raise the flag, and the
  // other slots must end up at 0.
  for (int i = 0; i < kButtonSlots; ++i)
    EXPECT_EQ(s.DpiFollowFlag[i], i == 2 || i == 5 ? 1 : 0) << "slot " << i;  // K5 is 6
  EXPECT_EQ(recorder->Sent()[2][2], 3);   // slot 2 is device button 3 ...
  EXPECT_EQ(recorder->Sent()[2][3], 12);  // ... with function 12

  // Applied to profile 6 itself, the second write (with the rebuilt byte) is what stays.
  SetCycleFlagsFromByte(s, 0x11);
  // The hook expects K2 to be absent from Config3, which the first upload has since saved, so it
  // must be removed before uploading again.
  system.onWrite = nullptr;
  UploadContext six{link, s, system, config, 6, nullptr};
  UploadSettings(six);
  EXPECT_EQ(ReadProfileInt(config, "Config6", "CYC_7COL_EN", 5), 0x11);
  EXPECT_EQ(ReadProfileInt(config, "Init", "CurConfig", 5), 6);
}

TEST(UploadTest, SystemSettingsFollowTheTablesWhenReadable) {
  test::TempDir dir;
  DeviceLink link;  // no mouse: reports fail, the rest still happens
  // 0 gives 1, and the values from 1 to 9 are doubled, as 4 gives 8. 255 lies past the table and
  // gives the same 18 as 9.
  const std::vector<std::pair<int, int>> speeds = {{0, 1},  {1, 2},  {4, 8},   {5, 10},
                                                   {8, 16}, {9, 18}, {255, 18}};
  for (const auto& [dpiSpeed, pointer] : speeds) {
    ProfileSettings s = FactoryProfile();
    s.DPI_SPEED = static_cast<uint8_t>(dpiSpeed);
    // A fresh fake in each round keeps the list of writes down to the one upload under test.
    FakeSystem system;
    UploadContext c{link, s, system, dir / "config.ini", 1, nullptr};
    UploadSettings(c);
    EXPECT_THAT(system.pointerWrites, ElementsAre(pointer)) << "DPI_SPEED " << dpiSpeed;
  }
  // The result is one more than the setting, so 2 gives 3, which is written although the fake
  // already reads 3. 255 gives 0, as adding one wraps around in a byte.
  const std::vector<std::pair<int, int>> wheels = {{0, 1}, {2, 3}, {9, 10}, {255, 0}};
  for (const auto& [wheelSpeed, lines] : wheels) {
    ProfileSettings s = FactoryProfile();
    s.WHEEL_SPEED = static_cast<uint8_t>(wheelSpeed);
    FakeSystem system;
    UploadContext c{link, s, system, dir / "config.ini", 1, nullptr};
    UploadSettings(c);
    EXPECT_THAT(system.wheelWrites, ElementsAre(lines)) << "WHEEL_SPEED " << wheelSpeed;
  }
  ProfileSettings s = FactoryProfile();
  FakeSystem unreadable;
  unreadable.pointerReadable = false;
  unreadable.wheelReadable = false;
  UploadContext c{link, s, unreadable, dir / "config.ini", 2, nullptr};
  UploadSettings(c);
  EXPECT_TRUE(unreadable.pointerWrites.empty());
  EXPECT_TRUE(unreadable.wheelWrites.empty());
  // The profile is saved even with no mouse and no readable desktop setting.
  EXPECT_EQ(ReadProfileInt(dir / "config.ini", "Config2", "FIRE_TIME", 5), 50);
}

TEST(UploadTest, UsbSpeedAloneChangesNoReport) {
  DeviceLink link;
  auto handle = std::make_unique<test::RecordingHandle>();
  auto* recorder = handle.get();
  link.writeHandle.Set(std::move(handle));
  test::TempDir dir;
  ProfileSettings s = FactoryProfile();
  NullMouseSettings system;
  UploadContext c{link, s, system, dir / "config.ini", 1, nullptr};
  UploadSettings(c);
  s.USB_SPEED = 3;
  UploadSettings(c);
  const auto sent = recorder->Sent();
  // Two uploads of 21 reports. This must be an ASSERT, because the comparison below steps 21
  // reports into the list and would run past a shorter one.
  ASSERT_EQ(sent.size(), 42u);
  EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 21, sent.begin() + 21));
}

// The desktop's values are kept before the first upload changes them and put back at exit,
// whatever later uploads wrote; what was never changed (or cannot be read) is not touched.
TEST(UploadTest, ExitSendsDriverExitAndPutsTheDesktopsOwnValuesBack) {
  test::TempDir dir;
  DeviceLink link;
  auto handle = std::make_unique<test::RecordingHandle>();
  auto* recorder = handle.get();
  link.writeHandle.Set(std::move(handle));
  FakeSystem system;
  ProfileSettings s = FactoryProfile();
  UploadContext c{link, s, system, dir / "config.ini", 1, nullptr};
  s.DPI_SPEED = 0;
  s.WHEEL_SPEED = 9;
  UploadSettings(c);
  s.DPI_SPEED = 8;
  UploadSettings(c);
  ExitDevice(link, system);
  EXPECT_EQ(recorder->Sent().back(), (std::vector<uint8_t>{0x07, 0x20, 0, 0, 0, 0, 0, 0}));
  // DPI_SPEED 0 writes 1, 8 writes 16, and exit writes the original 7. Had the second upload kept
  // the value anew, exit would write 1.
  EXPECT_THAT(system.pointerWrites, ElementsAre(1, 16, 7));
  // The wheel setting did not change between the uploads, yet 10 is written both times.
  EXPECT_THAT(system.wheelWrites, ElementsAre(10, 10, 3));

  FakeSystem untouched;  // no upload ran (no mouse at start): nothing to put back
  DeviceLink noMouse;
  ExitDevice(noMouse, untouched);
  EXPECT_TRUE(untouched.pointerWrites.empty());
  EXPECT_TRUE(untouched.wheelWrites.empty());
  EXPECT_EQ(noMouse.reportBuffer[1], 0x20);  // built even though nothing could take it

  // The two settings are kept and restored independently: the unreadable pointer speed gets no
  // write, while the wheel goes to 10 and back to 3.
  FakeSystem unreadable;
  unreadable.pointerReadable = false;
  UploadContext u{noMouse, s, unreadable, dir / "config.ini", 1, nullptr};
  UploadSettings(u);
  ExitDevice(noMouse, unreadable);
  EXPECT_TRUE(unreadable.pointerWrites.empty());
  EXPECT_THAT(unreadable.wheelWrites, ElementsAre(10, 3));
}

}  // namespace
}  // namespace kestran
