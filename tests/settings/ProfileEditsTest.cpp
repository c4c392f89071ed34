/*
 * Checks that unsaved edits are found by comparing the current settings with the last settled
 * ones, not by noting that an edit took place. One ProfileEdits object serves the whole test, so
 * each case has to leave it settled on the same starting settings.
 */
#include "settings/ProfileEdits.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestran {
namespace {

// Every editable field counts, an edit undone by hand is clean again, and the stage the mouse
// itself switches to does not count.
TEST(ProfileEdits, EachStoredFieldCountsAndAnUndoneEditIsClean) {
  ProfileSettings settings;
  ApplyFactoryDefaults(settings);
  ProfileEdits edits;
  EXPECT_FALSE(edits.Unsaved(settings));  // nothing settled yet
  edits.Settle(settings);
  EXPECT_FALSE(edits.Unsaved(settings));

  // Each edit must really change its field, or the case fails. CYC_7COL_EN, for example, goes from
  // its default 0x7F to 0x7E.
  const std::pair<const char*, std::function<void(ProfileSettings&)>> cases[] = {
      {"K", [](ProfileSettings& s) { s.K[5] = s.K[5] + 1; }},
      {"WHEEL_STATUS", [](ProfileSettings& s) { s.WHEEL_STATUS = 1 - s.WHEEL_STATUS; }},
      {"MACRO_MODE2", [](ProfileSettings& s) { ToggleMacroMode(s); }},
      {"DPI_SET", [](ProfileSettings& s) { s.DPI_SET[3] ^= 1; }},
      {"DPI_SET_EN", [](ProfileSettings& s) { s.DPI_SET_EN[0] ^= 1; }},
      {"DPI_R", [](ProfileSettings& s) { s.DPI_R[1] += 1; }},
      {"DPI_G", [](ProfileSettings& s) { s.DPI_G[2] += 1; }},
      {"DPI_B", [](ProfileSettings& s) { s.DPI_B[5] += 1; }},
      {"LED_TYPE", [](ProfileSettings& s) { s.LED_TYPE = s.LED_TYPE + 1; }},
      {"LED_CYC_TIME", [](ProfileSettings& s) { s.LED_CYC_TIME = s.LED_CYC_TIME + 1; }},
      {"CYC_7COL_EN", [](ProfileSettings& s) { s.CYC_7COL_EN ^= 1; }},
      {"CycleColourFlags", [](ProfileSettings& s) { ToggleCycleColour(s, 6); }},
      {"DPI_SPEED", [](ProfileSettings& s) { s.DPI_SPEED += 1; }},
      {"WHEEL_SPEED", [](ProfileSettings& s) { s.WHEEL_SPEED += 1; }},
      {"USB_SPEED", [](ProfileSettings& s) { s.USB_SPEED ^= 1; }},
      {"FIRE_TIME", [](ProfileSettings& s) { NudgeFireTime(s, 1); }},
  };
  for (const auto& [field, edit] : cases) {
    SCOPED_TRACE(field);
    // Editing a copy keeps the starting settings intact for the comparison below and for the next
    // case.
    ProfileSettings edited = settings;
    edit(edited);
    EXPECT_TRUE(edits.Unsaved(edited));
    edits.Settle(edited);  // saved: clean
    EXPECT_FALSE(edits.Unsaved(edited));
    EXPECT_TRUE(edits.Unsaved(settings));  // back to the old value is an edit now
    // Without this the next case would be compared with this case's edit and see two changed
    // fields.
    edits.Settle(settings);
  }
  ProfileSettings stage = settings;
  // The modulo keeps the stage in range; from the default stage 0 this gives 1, which differs from
  // the settled value.
  stage.DPI_LEVEL = (settings.DPI_LEVEL + 1) % kDpiStages;
  EXPECT_FALSE(edits.Unsaved(stage));
}

}  // namespace
}  // namespace kestran
