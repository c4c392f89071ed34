/*
 * Checks how macros are turned into text and back. A slot becomes one record of three-digit
 * decimal fields, stored under its index in the Macros section beside a count that says how many
 * records to load. The tests take slots through formatting, saving, loading and parsing, then try
 * short records, counts outside the limits, absent files and files that resist reading or writing.
 * User and constant macros share the file format but load into separate slots and counts of one
 * store.
 */
#include "macro/MacroFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "macro/KeyNames.h"
#include "settings/IniFile.h"
#include "support/FakeShell.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

namespace fs = std::filesystem;

class MacroFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("kestran-macro-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left this directory behind, so it is emptied before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    // Binary mode keeps the line ends exactly as given. The temporary stream is closed at the end
    // of the statement, so the file is complete when a test loads it.
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  fs::path dir_;
  test::FakeShell shell_;
};

// Field d covers characters 3 * d to 3 * d + 2; field 40, for example, starts at character 120.
std::string Field(const std::string& record, int d) {
  return record.substr(size_t(3 * d), 3);
}

// A named macro with `events` alternating press/release of letter usages.
void MakeMacro(MacroSlot& slot, const std::u16string& name, int events) {
  SetMacroName(slot, name);
  slot.eventCount = uint8_t(events);
  for (int k = 0; k < events; ++k) {
    // Each letter takes two events: k = 0 and 1 press and release code 4, k = 2 and 3 do the same
    // with code 5. The delays 0, 10, 20 and so on differ, so swapped events would be noticed.
    slot.events[k] = {uint8_t(4 + k / 2), uint8_t(k % 2 ? kActionRelease : kActionPress)};
    slot.SetDelay(k, uint16_t(10 * k));
  }
}

// The fixed width matters because fields have no separator and are found by position alone.
TEST(FormatField, AlwaysThreeDigits) {
  EXPECT_EQ(FormatField(0), "000");
  EXPECT_EQ(FormatField(7), "007");
  EXPECT_EQ(FormatField(65), "065");
  EXPECT_EQ(FormatField(100), "100");
  EXPECT_EQ(FormatField(255), "255");
}

TEST(MacroRecord, FieldOrderNameAndEventsTogether) {
  MacroSlot slot{};
  SetMacroName(slot, u"AB");
  slot.repeatMode = 1;
  // Two different bytes reveal their order: the record has the low byte 3 in field 41 and the high
  // byte 2 in field 42.
  slot.SetRepeatCount(0x0203);
  slot.eventCount = 2;
  slot.events[0] = {4, kActionPress};  // letter A
  slot.SetDelay(0, 1000);
  slot.events[1] = {kMouseLeft, kActionPress};
  const std::string record = FormatMacroRecord(slot);
  // 3192 characters are 1064 fields: 40 for the name, 4 for mode, repeat count and event count,
  // and the rest for events of four fields each.
  ASSERT_EQ(record.size(), 3192u);
  // A name character takes two fields, low byte first: 'A' is 065 then 000.
  EXPECT_EQ(record.substr(0, 18), "065000066000000000");
  EXPECT_EQ(Field(record, 40), "001");
  EXPECT_EQ(Field(record, 41), "003");
  EXPECT_EQ(Field(record, 42), "002");
  EXPECT_EQ(Field(record, 43), "002");
  // The slot holds 4 for the letter A but the file holds 65, its virtual key code. Parsing has to
  // map it back, or the comparison below fails.
  EXPECT_EQ(Field(record, 44), "065");
  EXPECT_EQ(Field(record, 45), "001");
  // A delay is also split low byte first: 1000 = 3 * 256 + 232.
  EXPECT_EQ(Field(record, 46), "232");
  EXPECT_EQ(Field(record, 47), "003");
  EXPECT_EQ(Field(record, 48), "240");

  MacroSlot back{};
  ParseMacroRecord(record, back);
  // Comparing all bytes also covers the unused events, which must come back as zero.
  EXPECT_EQ(std::memcmp(&back, &slot, sizeof slot), 0);
}

TEST(MacroRecord, ShortGarbledOrForeignTextReadsAsZero) {
  MacroSlot slot{};
  // Filled with a nonzero pattern so that a byte the parser leaves alone would show up.
  for (auto& b : slot.name) b = 0x55;
  slot.eventCount = 9;
  // name[0] "12", name[1] garbage, name[2] 300 -> 44 (low 8 bits), then the text ends.
  ParseMacroRecord("12 xyz300", slot);
  EXPECT_EQ(slot.name[0], 12);
  EXPECT_EQ(slot.name[1], 0);
  EXPECT_EQ(slot.name[2], 44);
  EXPECT_EQ(slot.name[3], 0);
  EXPECT_EQ(slot.eventCount, 0);
  // A non-ASCII character counts as one character.
  ParseMacroRecord(
      "\xC3\xA9"
      "12200007",
      slot);
  // The fields are "é12", "200" and "007". Counting bytes instead of characters would shift the
  // cut and read 220 into name[1].
  EXPECT_EQ(slot.name[0], 0);
  EXPECT_EQ(slot.name[1], 200);
  EXPECT_EQ(slot.name[2], 7);
}

TEST_F(MacroFileTest, EveryMappedKeyAndMouseCodeSurvivesSaveAndLoad) {
  MacroStore store;
  store.macroNum = 1;
  MacroSlot& s = store.userSlots[0];
  SetMacroName(s, u"keys");
  const uint8_t* keys = MappedVirtualKeys();
  int n = 0;
  // Events hold usages while the file holds virtual keys, so this round trip fails if two mapped
  // keys fall together in either direction.
  for (int i = 0; i < kMappedKeyCount; ++i) s.events[n++] = {VkToUsage(keys[i]), kActionPress};
  for (uint8_t mouse : {kMouseLeft, kMouseRight, kMouseMiddle}) s.events[n++] = {mouse, 2};
  s.eventCount = uint8_t(n);
  SaveMacroFile(Path("m.dat"), store);

  MacroStore loaded;
  LoadMacroFile(Path("m.dat"), loaded, shell_);
  ASSERT_EQ(loaded.macroNum, 1);
  EXPECT_EQ(std::memcmp(&loaded.userSlots[0], &s, sizeof s), 0);
  EXPECT_TRUE(shell_.messages.empty());
}

TEST_F(MacroFileTest, SavingFewerMacrosKeepsOldKeysButLoadsOnlyMacroNum) {
  MacroStore five;
  five.macroNum = 5;
  // Macro i gets i + 1 events, which lets the checks below recognise each slot by its count.
  for (int i = 0; i < 5; ++i)
    MakeMacro(five.userSlots[i], u"m" + std::u16string(1, u'0' + i), i + 1);
  SaveMacroFile(Path("m.dat"), five);

  MacroStore two;
  two.macroNum = 2;
  MakeMacro(two.userSlots[0], u"x", 3);
  MakeMacro(two.userSlots[1], u"y", 4);
  SaveMacroFile(Path("m.dat"), two);

  const IniSnapshot ini = IniSnapshot::Load(Path("m.dat"));
  EXPECT_EQ(ini.Read("Macros", "macroNum", 3), "2");
  // The second save wrote only records 0 and 1 and the new count; the old records 2 to 4 remain in
  // the file at full length.
  for (const char* key : {"2", "3", "4"}) EXPECT_EQ(ini.Read("Macros", key, 3193).size(), 3192u);
  EXPECT_EQ(ini.Read("Macros", "0", 3193), FormatMacroRecord(two.userSlots[0]));

  // Importing the two-macro file over the five: slots 2..4 keep their old bytes.
  LoadMacroFile(Path("m.dat"), five, shell_);
  EXPECT_EQ(five.macroNum, 2);
  // Loading selects the last macro loaded: 2 - 1 = 1.
  EXPECT_EQ(five.currentMacro, 1);
  EXPECT_EQ(MacroName(five.userSlots[1]), u"y");
  EXPECT_EQ(MacroName(five.userSlots[2]), u"m2");
  EXPECT_EQ(five.userSlots[4].eventCount, 5);
}

TEST_F(MacroFileTest, MacroNumOutsideTheStoreIsClamped) {
  struct Case {
    const char* macroNum;
    int user;
    int constant;
  };
  const std::string record = std::string(3192, '0');
  // 99 is cut to each store's own limit, 12 for user and 13 for constant macros; negative or
  // unreadable counts give 0. "123" yields 12 even for the constants because only its first two
  // characters are read.
  for (Case c : {Case{"99", 12, 13}, Case{"13", 12, 13}, Case{"14", 12, 13}, Case{"-5", 0, 0},
                 Case{"abc", 0, 0}, Case{"3", 3, 3}, Case{"123", 12, 12}}) {
    std::string text = "[Macros]\r\nmacroNum=" + std::string(c.macroNum) + "\r\n";
    // Twenty records are more than either limit, so the count and the clamp decide the result, not
    // a lack of records.
    for (int k = 0; k < 20; ++k) text += std::to_string(k) + "=" + record + "\r\n";
    Write("c.dat", text);
    MacroStore store;
    LoadMacroFile(Path("c.dat"), store, shell_);
    LoadConstMacroFile(Path("c.dat"), store, shell_);
    EXPECT_EQ(store.macroNum, c.user) << c.macroNum;
    EXPECT_EQ(store.constMacroNum, c.constant) << c.macroNum;
    EXPECT_EQ(store.currentMacro, c.user > 0 ? c.user - 1 : 0);
  }
}

TEST_F(MacroFileTest, MissingFileWarnsAndEmptiesTheCountOnly) {
  MacroStore store;
  store.macroNum = 4;
  store.currentMacro = 3;
  MakeMacro(store.userSlots[0], u"kept", 2);
  LoadMacroFile(Path("absent.dat"), store, shell_);
  // The message says that the configuration file was not found. It is shown once, and the slot
  // contents stay although the count drops to 0.
  EXPECT_EQ(shell_.messages, std::vector<std::string>{"找不到配置文件"});
  EXPECT_EQ(store.macroNum, 0);
  EXPECT_EQ(store.currentMacro, 0);
  EXPECT_EQ(MacroName(store.userSlots[0]), u"kept");

  // A record key that is absent reads as an all-zero slot.
  Write("gap.dat", "[Macros]\nmacroNum=2\n1=065\n");
  // Slot 0 still held "kept", so an empty name proves that the absent record cleared it. Record 1
  // has just one field, and the rest reads as zero.
  LoadMacroFile(Path("gap.dat"), store, shell_);
  EXPECT_EQ(store.macroNum, 2);
  EXPECT_EQ(MacroName(store.userSlots[0]), u"");
  EXPECT_EQ(store.userSlots[0].eventCount, 0);
  EXPECT_EQ(store.userSlots[1].name[0], 65);
}

TEST_F(MacroFileTest, ConstantFileDoesNotTouchUserMacros) {
  MacroStore source;
  source.macroNum = 2;
  MakeMacro(source.userSlots[1], u"c1", 6);
  SaveMacroFile(Path("const.dat"), source);
  MacroStore store;
  // An arbitrary value that loading constants must leave alone, unlike a user load, which sets it.
  store.currentMacro = 5;
  LoadConstMacroFile(Path("const.dat"), store, shell_);
  EXPECT_EQ(store.constMacroNum, 2);
  EXPECT_EQ(store.constSlots[1].eventCount, 6);
  EXPECT_EQ(store.macroNum, 0);
  EXPECT_EQ(store.currentMacro, 5);
}

TEST_F(MacroFileTest, RestoreDefaultMacrosLoadsLanguageDefaultsAndSavesUserFile) {
  fs::create_directories(dir_ / "skins/INI_EN");
  fs::create_directories(dir_ / "skins/INI_CN");
  const Paths paths = Paths::For(dir_.string(), (dir_ / "skins").string(), Path("constMacro.dat"));
  MacroStore en;
  en.macroNum = 1;
  MakeMacro(en.userSlots[0], u"english", 2);
  SaveMacroFile(paths.DefaultMacroFile(LanguageMode::English), en);

  MacroStore store;
  // Differs from the single macro in the defaults, so the callback can tell that loading has
  // already happened.
  store.macroNum = 3;
  int refreshed = 0;
  RestoreDefaultMacros(paths, LanguageMode::English, store, shell_, [&] {
    ++refreshed;
    EXPECT_EQ(store.macroNum, 1);  // loaded before the refresh
  });
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(MacroName(store.userSlots[0]), u"english");
  MacroStore saved;
  // The restored macros are read back from the English user file; the other language's file must
  // not appear.
  LoadMacroFile(Path("Macro_EN.dat"), saved, shell_);
  EXPECT_EQ(saved.macroNum, 1);
  EXPECT_EQ(MacroName(saved.userSlots[0]), u"english");
  EXPECT_FALSE(fs::exists(Path("Macro_CN.dat")));
  EXPECT_TRUE(shell_.messages.empty());
}

// Loading never hangs or overflows, whatever lies at the path; a save never replaces a file
// that could not be read or may not be written.
TEST_F(MacroFileTest, HostileFilesLoadSafelyAndAreNeverWrittenOver) {
  test::TempDir dir;
  // The count is far beyond the range of an int and must still end up between 0 and the limit.
  const std::string text = "[Macros]\nmacroNum=99999999999\n" + test::HostileText("");
  for (const auto& f : test::MakeHostileFiles(dir, text)) {
    test::FakeShell shell;
    MacroStore store;
    LoadMacroFile(f.path, store, shell);
    EXPECT_EQ(shell.messages.size(), f.readable ? 0u : 1u) << f.name;
    EXPECT_GE(store.macroNum, 0) << f.name;
    EXPECT_LE(store.macroNum, kMaxUserMacros) << f.name;
    // Record 0 is a 100 KB line: cut to one record, every field a byte.
    if (f.readable && f.name != "empty") {
      // 999 does not fit a byte; its low 8 bits are 999 - 3 * 256 = 231.
      EXPECT_EQ(store.userSlots[0].name[0], 999 & 0xFF);
    }

    store.macroNum = 1;
    SaveMacroFile(f.path, store);
    if (!f.readable || f.name == "readonly") {
      std::error_code ec;
      // The contents can be compared only where the test itself may read a regular file. The
      // error_code form reports a failed lookup as false instead of throwing.
      if (std::filesystem::is_regular_file(f.path, ec) && ::access(f.path.c_str(), R_OK) == 0) {
        EXPECT_EQ(dir.Read(f.name), text) << f.name;
      }
    } else {
      // A file that can be read and written has taken the new count of 1.
      EXPECT_EQ(ReadProfileInt(f.path, kMacroSection, kMacroCountKey, 3), 1) << f.name;
    }
  }
}

}  // namespace
}  // namespace kestran
