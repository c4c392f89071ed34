/*
 * Checks how one list value is cut into seven fields and how a reader hands out such values from a
 * settings file. The splitting cases use bare strings, while the reader cases work on paths inside
 * a temporary folder. FakeShell records messages and exit requests in both, so each case can count
 * them afterwards.
 */
#include "settings/ListValue.h"

#include <gtest/gtest.h>

#include "support/FakeShell.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::FakeShell;

TEST(SplitListValue, FieldsCountOnlyWhenACommaFollows) {
  // A field is cut only where a comma follows; otherwise it stays empty and the next one starts
  // again at the front. "1,2,3,4" fills fields 0 to 2, leaves 3 empty, repeats "1" and "2" in 4
  // and 5, and field 6 takes the uncut rest, "3,4". A value without commas lands whole in field 0.
  const struct {
    const char* value;
    ListFields fields;
  } cases[] = {
      {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6", "7"}},
      {"abc", {"abc", "", "", "", "", "", ""}},
      {"1,2,3,4", {"1", "2", "3", "", "1", "2", "3,4"}},
      {"btn,10,20,30,40,OK,", {"btn", "10", "20", "30", "40", "OK", ""}},
      {"btn,10,20,30,40,OK", {"btn", "10", "20", "30", "40", "", "btn,10,20,30,40,OK"}},
      {"btn,10,20,30,40,", {"btn", "10", "20", "30", "40", "", "btn,10,20,30,40,"}},
      {"btn,10,20,30,40", {"btn", "10", "20", "30", "", "btn", "10,20,30,40"}},
      {"Left click,", {"Left click", "", "Left click", "", "Left click", "", "Left click,"}},
      {"", {"", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    EXPECT_EQ(SplitListValue(c.value, shell), c.fields) << c.value;
    EXPECT_TRUE(shell.messages.empty());
  }
}

TEST(SplitListValue, MoreThanSixCommasShowsTheMessageOnce) {
  FakeShell shell;
  const ListFields fields = SplitListValue("1,2,3,4,5,6,7,8", shell);
  EXPECT_EQ(fields[5], "6");
  EXPECT_EQ(fields[6], "7,8");
  EXPECT_EQ(shell.messages, std::vector<std::string>{"加载ini错误！"});
}

TEST(ListFileReader, MissingFileShowsOneMessageEndsOnceAndReadsEmpty) {
  test::TempDir dir;
  FakeShell shell;
  ListFileReader reader(dir.File("INI_EN/skin_main_en.ini"), shell);
  // Repeated reads must add neither a message nor an exit request to those of the missing file.
  for (int k = 0; k < 150; ++k) EXPECT_EQ(reader.ReadListValue("BUTTONPOS", k), ListFields{});
  EXPECT_EQ(shell.messages, std::vector<std::string>{"找不到配置文件"});
  EXPECT_EQ(shell.exits, 1);
}

TEST(ListFileReader, ReadsNumberedKeysOfASection) {
  test::TempDir dir;
  FakeShell shell;
  ListFileReader reader(dir.Write("l.ini", "[BUTTONPOS]\n0=save,1,2,3,4,Save,\n"), shell);
  // The section matches regardless of case, and "Save" counts as field 5 only because a comma
  // follows it.
  EXPECT_EQ(reader.ReadListValue("buttonpos", 0)[5], "Save");
  EXPECT_EQ(reader.ReadListValue("BUTTONPOS", 1), ListFields{});
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(shell.exits, 0);
}

// Whatever lies at a layout's path, the reader neither hangs nor grows without bound: what
// cannot be read (a folder, FIFO, device, link loop) is a missing file.
TEST(ListFileReader, HostileFilesReadOrCountAsMissing) {
  test::TempDir dir;
  for (const auto& f : test::MakeHostileFiles(dir, test::HostileText("BUTTONPOS"))) {
    FakeShell shell;
    ListFileReader reader(f.path, shell);
    // These three checks come before the first read, so opening alone must settle whether the file
    // counts as missing.
    EXPECT_EQ(reader.exists(), f.readable) << f.name;
    EXPECT_EQ(shell.exits, f.readable ? 0 : 1) << f.name;
    EXPECT_EQ(shell.messages.size(), f.readable ? 0u : 1u) << f.name;
    // The 100 KB value is cut to 259 characters.
    EXPECT_EQ(reader.ReadListValue("BUTTONPOS", 0)[0].size(),
              f.readable && f.name != "empty" ? 259u : 0u)
        << f.name;
  }
}

}  // namespace
}  // namespace kestran
