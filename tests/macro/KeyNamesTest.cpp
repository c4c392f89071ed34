/*
 * Checks the translation between Windows virtual keys and keyboard usages, and the text shown for
 * a usage. Both translations return an unknown code unchanged, so the result alone does not tell
 * whether a key was found.
 */
#include "macro/KeyNames.h"

#include <gtest/gtest.h>

#include <set>

namespace kestran {
namespace {

TEST(KeyName, RulesNamedCodesAndFallback) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {4, "A"},
      {29, "Z"},
      {30, "1"},
      {38, "9"},
      {39, "0"},
      {58, "F1"},
      {69, "F12"},
      {104, "F13"},
      {115, "F24"},
      {89, "NUMPAD1"},
      {97, "NUMPAD9"},
      {98, "NUMPAD0"},
      {49, "\\|"},
      {50, "`~"},
      {52, " ' "},
      {240, "L-KEY"},
      {241, "R-KEY"},
      {242, "M-KEY"},
      {231, "RWIN"},
      {159, "SEPARATOR"},
      {53, "NON-AVAILABLE"},
      {0, "NON-AVAILABLE"},
      {88, "NON-AVAILABLE"},
      {120, "NON-AVAILABLE"},
      {243, "NON-AVAILABLE"},
      {256 + 4, "A"},
  };
  // Only the low byte counts: 256 + 4 reads as 4, "A".
  for (const Case& c : cases) EXPECT_EQ(KeyName(c.code), c.text) << c.code;
}

TEST(KeyTables, SampleTranslations) {
  EXPECT_EQ(VkToUsage(0xC0), 50);
  EXPECT_EQ(UsageToVk(50), 0xC0);
  EXPECT_EQ(VkToUsage(0x10), 16);  // generic Shift is not a key of the table
  // The unchanged 16 is then read as a usage, twelve letters after "A" at 4.
  EXPECT_EQ(KeyName(VkToUsage(0x10)), "M");
  EXPECT_EQ(VkToUsage(0xA0), 225);
  EXPECT_EQ(VkToUsage(0xA1), 229);
  EXPECT_EQ(VkToUsage('A'), 4);
  EXPECT_EQ(VkToUsage(0x87), 115);  // F24
  EXPECT_EQ(VkToUsage(0x69), 97);   // numpad 9
  for (int mouse : {240, 241, 242}) {
    EXPECT_EQ(VkToUsage(mouse), mouse);
    EXPECT_EQ(UsageToVk(mouse), mouse);
  }
  for (int mouseVk : {1, 2, 4}) EXPECT_EQ(VkToUsage(mouseVk), mouseVk);
  // Usages no key maps to pass unchanged and do not survive the way back.
  EXPECT_EQ(UsageToVk(53), 53);
  // 53 is also the virtual key of the digit 5, whose usage is 34.
  EXPECT_EQ(VkToUsage(53), 34);
  EXPECT_EQ(UsageToVk(88), 88);
}

TEST(KeyTables, All120KeysRoundTripAndAreDistinct) {
  std::set<int> usages;
  const uint8_t* keys = MappedVirtualKeys();
  for (int i = 0; i < kMappedKeyCount; ++i) {
    const int vk = keys[i];
    const int usage = VkToUsage(vk);
    // Rules out a code that merely passed through unchanged.
    EXPECT_NE(usage, vk) << vk;
    EXPECT_EQ(UsageToVk(usage), vk) << vk;
    EXPECT_NE(KeyName(usage), "NON-AVAILABLE") << vk;
    usages.insert(usage);
  }
  // Two keys sharing a usage would make the set smaller.
  EXPECT_EQ(usages.size(), 120u);
}

}  // namespace
}  // namespace kestran
