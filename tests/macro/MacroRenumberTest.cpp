/*
 * Checks that button codes in config.ini keep naming the right macros after one macro is deleted,
 * even when the program stops between writing the macro file and config.ini. The plain code
 * mapping comes first. The fixture then builds a macro file that still carries its renumber mark,
 * and the repair runs against a config.ini that has or has not taken the change. The last test
 * runs the whole delete and expects the repair to find nothing left to do.
 */
#include "macro/MacroRenumber.h"

#include <gtest/gtest.h>

#include "macro/MacroFile.h"
#include "settings/IniFile.h"
#include "settings/MacroBindings.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

TEST(MacroBindings, ACodeFollowsItsMacroWhenAnotherIsDeleted) {
  // Macro 1 of 3 deleted: codes 41..43 name macros 0..2; 46 names a slot beyond them.
  const struct {
    int code;
    int after;
  } cases[] = {{0, 0},   {1, 1},   {31, 31}, {40, 40}, {41, 41}, {42, 0},
               {43, 42}, {44, 44}, {46, 46}, {52, 52}, {53, 53}};
  // Code 42 named the deleted macro and becomes 0; 43 named macro 2, which is now macro 1, and
  // becomes 42. 44 is already past the three macros and stays.
  for (const auto& c : cases) EXPECT_EQ(CodeAfterMacroDelete(c.code, 1, 3), c.after) << c.code;
}

// A delete of macro 1 of 3 interrupted by a crash: the macro file is written with the pending
// renumbering; config.ini may or may not have taken it.
struct InterruptedDelete : ::testing::Test {
  InterruptedDelete() {
    // The mark holds a run id, the deleted index and the count before the delete, so it says 3
    // while macroNum is already 2.
    folder.Write("Macro_EN.dat", "[Macros]\r\nmacroNum=2\r\nrenumber=run7 1 3\r\n");
  }
  int Code(const char* section, const char* key) const {
    return ReadProfileInt(config, section, key, 5);
  }
  test::TempDir folder;
  std::string config = folder.path() + "/config.ini";
  std::string macros = folder.path() + "/Macro_EN.dat";
};

TEST_F(InterruptedDelete, TheNextStartRenumbersConfigOnceAndClearsTheMark) {
  folder.Write("config.ini",
               "[Init]\r\nVER_SEL=1\r\n[Config1]\r\nK0=43\r\nK1=42\r\nK2=41\r\nK3=46\r\n"
               "[Config6]\r\nK5=43\r\n[Config7]\r\nK0=43\r\n");
  EXPECT_TRUE(RepairMacroRenumbering(macros, config));
  EXPECT_EQ(Code("Config1", "K0"), 42);
  EXPECT_EQ(Code("Config1", "K1"), 0);
  EXPECT_EQ(Code("Config1", "K2"), 41);
  EXPECT_EQ(Code("Config1", "K3"), 46);
  EXPECT_EQ(Code("Config6", "K5"), 42);
  EXPECT_EQ(Code("Config7", "K0"), 43) << "an exported profile's section is not a binding";
  EXPECT_EQ(ReadProfileString(config, "Config2", "K0", 5), "") << "no key is made up";
  EXPECT_EQ(ReadProfileString(macros, "Macros", kRenumberKey, 64), "");
  EXPECT_EQ(ReadProfileInt(macros, "Macros", "macroNum", 3), 2);
  // A second start finds nothing to do.
  EXPECT_FALSE(RepairMacroRenumbering(macros, config));
  EXPECT_EQ(Code("Config1", "K0"), 42);
}

TEST_F(InterruptedDelete, ConfigThatTookTheRenumberingIsNotRenumberedTwice) {
  // MacroRenumber equals the run id in the mark, so only the mark is cleared. A second renumbering
  // would turn K0=42 into 0, because 42 is the code of the deleted index.
  folder.Write("config.ini", "[Init]\r\nMacroRenumber=run7\r\n[Config1]\r\nK0=42\r\n");
  EXPECT_FALSE(RepairMacroRenumbering(macros, config));
  EXPECT_EQ(Code("Config1", "K0"), 42);
  EXPECT_EQ(ReadProfileString(macros, "Macros", kRenumberKey, 64), "");
}

TEST(MacroRenumber, ADeleteWritesBothFilesInAgreementAndLeavesNoMark) {
  test::TempDir folder;
  folder.Write("config.ini", "[Config3]\r\nK2=43\r\nK4=42\r\n");
  const std::string config = folder.path() + "/config.ini";
  const std::string macros = folder.path() + "/Macro_EN.dat";
  MacroStore store;
  SetMacroName(store.userSlots[0], u"a");
  SetMacroName(store.userSlots[1], u"c");  // "b" (macro 1) was deleted in memory
  store.macroNum = 2;
  // The last argument is the count before the delete, 3, although store.macroNum is already 2.
  ASSERT_TRUE(SaveAfterMacroDelete(macros, config, store, 1, 3));
  EXPECT_EQ(ReadProfileInt(config, "Config3", "K2", 5), 42);
  EXPECT_EQ(ReadProfileInt(config, "Config3", "K4", 5), 0);
  EXPECT_EQ(ReadProfileString(macros, "Macros", kRenumberKey, 64), "");
  EXPECT_FALSE(UserMacrosUnsaved(store));
  EXPECT_FALSE(RepairMacroRenumbering(macros, config));
}

}  // namespace
}  // namespace kestran
