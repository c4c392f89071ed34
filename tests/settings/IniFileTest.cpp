/*
 * Checks INI reading and writing on three levels: number and length rules on plain strings,
 * lookups in a loaded snapshot, and edits committed to disk. The edit tests work in a temporary
 * folder, change a file through the editor or the one-call helper, then compare the whole file or
 * read the value back. The capacity passed to a read cuts the value before it is converted, so a
 * stored 12345 read with 5 gives 1234.
 */
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace kestran {
namespace {

using test::TempDir;

// A sign counts only when a digit follows at once, so "- 5" gives 0. Conversion stops at the first
// character after the digits, and values beyond 32 bits stick at the nearest limit instead of
// wrapping.
TEST(DecimalValue, ConvertsLikeTheProfileReader) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},
               {"abc", 0},
               {"42", 42},
               {"  17x", 17},
               {"-5", -5},
               {"+8", 8},
               {"\t 3 4", 3},
               {"- 5", 0},
               {"007", 7},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(CutToCapacity, KeepsCapacityMinusOneCharacters) {
  EXPECT_EQ(CutToCapacity("12345", 5), "1234");
  EXPECT_EQ(CutToCapacity("123", 5), "123");
  EXPECT_EQ(CutToCapacity("abc", 1), "");
  // Characters, not bytes: a Chinese character is one character of three bytes.
  EXPECT_EQ(CutToCapacity("宋体字", 3), "宋体");
}

TEST(IniSnapshot, MissingFileSectionOrKeyReadsEmpty) {
  TempDir dir;
  EXPECT_FALSE(IniSnapshot::Load(dir.File("absent.ini")).exists());
  EXPECT_EQ(ReadProfileString(dir.File("absent.ini"), "Init", "CurConfig", 5), "");
  const std::string path = dir.Write("a.ini", "[Init]\nCurConfig=3\n");
  EXPECT_EQ(ReadProfileString(path, "Other", "CurConfig", 5), "");
  EXPECT_EQ(ReadProfileString(path, "Init", "Missing", 5), "");
  EXPECT_EQ(ReadProfileInt(path, "Init", "Missing", 5), 0);
}

TEST(IniSnapshot, NamesMatchWithoutCaseAndValuesAreTrimmed) {
  // The text opens with a UTF-8 byte order mark, which must not spoil the lines after it.
  const auto ini = IniSnapshot::FromText(
      "\xEF\xBB\xBF; comment\r\n[init]\r\n  curconfig =  12345 \r\n[Config1]\r\nK0=1\r\n"
      "[INIT]\r\nCurConfig=9\r\n");
  EXPECT_EQ(ini.Read("Init", "CurConfig", 260), "12345");
  EXPECT_EQ(ini.ReadInt("INIT", "CURCONFIG", 5), 1234);  // the first section of a name wins
  EXPECT_EQ(ini.ReadInt("config1", "k0", 5), 1);
}

TEST(IniEditor, CreatesFileSectionAndKey) {
  TempDir dir;
  const std::string path = dir.File("new.ini");
  ASSERT_TRUE(WriteProfileString(path, "Init", "CurConfig", "2"));
  ASSERT_TRUE(WriteProfileString(path, "Config1", "K0", "1"));
  EXPECT_EQ(ReadProfileInt(path, "Init", "CurConfig", 5), 2);
  EXPECT_EQ(ReadProfileInt(path, "Config1", "K0", 5), 1);
}

// Only what follows the equals sign is replaced: the indentation, the key's spelling and the space
// before the sign stay, while the old value's padding goes. The last line, which has no ending,
// gets none.
TEST(IniEditor, ReplacesInPlaceAndKeepsEveryOtherByte) {
  TempDir dir;
  const std::string before =
      "; settings\r\n[Init]\r\nCurConfig=1\r\nVER_SEL = 0\r\n\r\n[Config1]\r\n  k0 = 5 \r\nK1=2\r\n"
      "\r\n[Tail]\r\nx=y";
  const std::string path = dir.Write("c.ini", before);
  ASSERT_TRUE(WriteProfileString(path, "config1", "K0", "1"));
  EXPECT_EQ(dir.Read("c.ini"),
            "; settings\r\n[Init]\r\nCurConfig=1\r\nVER_SEL = 0\r\n\r\n[Config1]\r\n  k0 =1\r\n"
            "K1=2\r\n\r\n[Tail]\r\nx=y");
}

TEST(IniEditor, NewKeyGoesAfterTheSectionsLastLineAndNewSectionAtTheEnd) {
  TempDir dir;
  const std::string path = dir.Write("c.ini", "[A]\na=1\n\n[B]\nb=2\n");
  // Both edits share one editor and one Commit, so the second has to work on text the first has
  // already changed.
  IniEditor editor(path);
  editor.Write("A", "c", "3");
  editor.Write("Z", "z", "9");
  ASSERT_TRUE(editor.Commit());
  // The new key goes above the blank line that separates the two sections, not below it.
  EXPECT_EQ(dir.Read("c.ini"), "[A]\na=1\nc=3\n\n[B]\nb=2\n[Z]\nz=9\n");
}

TEST(IniEditor, WritesIntoTheFirstOfTwoSectionsOfOneNameTheOneThatIsRead) {
  TempDir dir;
  const std::string path = dir.Write("c.ini", "[A]\nk=1\n[B]\nb=2\n[a]\nk=2\n");
  ASSERT_TRUE(WriteProfileString(path, "A", "k", "7"));
  // A key added to the later [a] would never be found by a read, which stops at the first match.
  ASSERT_TRUE(WriteProfileString(path, "A", "n", "8"));
  EXPECT_EQ(dir.Read("c.ini"), "[A]\nk=7\nn=8\n[B]\nb=2\n[a]\nk=2\n");
  EXPECT_EQ(ReadProfileInt(path, "A", "k", 5), 7);
}

TEST(IniEditor, UnterminatedLastLineGetsItsEndingBeforeNewText) {
  TempDir dir;
  const std::string path = dir.Write("c.ini", "[A]\na=1");
  ASSERT_TRUE(WriteProfileString(path, "A", "b", "2"));
  EXPECT_EQ(dir.Read("c.ini"), "[A]\na=1\nb=2\n");
}

TEST(IniEditor, LeavesNoTemporaryFilesAndFailsQuietlyInAMissingFolder) {
  TempDir dir;
  const std::string path = dir.File("c.ini");
  // Three separate commits to one path, so a leftover from any of them would show up as a second
  // directory entry.
  for (int i = 0; i < 3; ++i) WriteProfileString(path, "S", "k" + std::to_string(i), "v");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "c.ini");
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(WriteProfileString(dir.File("no/such/folder/c.ini"), "S", "k", "v"));
}

}  // namespace
}  // namespace kestran
