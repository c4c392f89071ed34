/*
 * Checks the rules that keep a profile's settings usable while single values change: a primary
 * click stays assigned, a DPI stage and a cycle colour stay enabled, and the fire time stays in
 * range. Most cases set up a state, make one or more calls and compare the fields, including
 * derived ones such as the cell index and screen colour. The last test covers two lookup functions
 * that need no profile.
 */
#include "settings/ProfileSettings.h"

#include "settings/RegionNumbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestran {
namespace {

ProfileSettings Defaults() {
  ProfileSettings s;
  ApplyFactoryDefaults(s);
  return s;
}

std::vector<int> Codes(const ProfileSettings& s) {
  return {s.K[0], s.K[1], s.K[2], s.K[3], s.K[4], s.K[5]};
}

// The list must hold at least six codes, since the loop reads six without checking its size.
void SetCodes(ProfileSettings& s, std::vector<int> codes) {
  for (int i = 0; i < 6; ++i) s.K[i] = codes[i];
}

// Code 1 is the primary click. When the slot holding the only one gets another code, the next
// slot's code is overwritten with 1: {1, 2, ...} with code 2 for slot 0 becomes {2, 1, ...}. Slot
// 5 has no next slot, so the change is dropped.
TEST(AssignFunction, KeepsAPrimaryClick) {
  const struct {
    std::vector<int> before;
    int slot, code;
    std::vector<int> after;
  } cases[] = {
      {{1, 2, 3, 5, 4, 6}, 0, 2, {2, 1, 3, 5, 4, 6}},    // the only primary click moves on
      {{2, 3, 4, 5, 6, 1}, 5, 2, {2, 3, 4, 5, 6, 1}},    // slot 5 keeps it
      {{2, 3, 1, 5, 4, 6}, 2, 3, {2, 3, 3, 1, 4, 6}},    // slot 2 -> row 3: slot 3 gets 1
      {{1, 1, 3, 5, 4, 6}, 0, 41, {41, 1, 3, 5, 4, 6}},  // another slot still has it
      {{0, 2, 3, 5, 4, 6}, 0, 1, {1, 2, 3, 5, 4, 6}},    // none had it, row 1 chosen
  };
  for (const auto& c : cases) {
    ProfileSettings s;
    SetCodes(s, c.before);
    AssignFunction(s, c.slot, c.code);
    EXPECT_EQ(Codes(s), c.after) << "slot " << c.slot << " code " << c.code;
  }
}

TEST(NeedsPrimaryClickWarning, OnlyWhenNoOtherSlotHoldsThePrimaryClick) {
  ProfileSettings s;
  SetCodes(s, {1, 1, 3, 5, 4, 6});
  EXPECT_FALSE(NeedsPrimaryClickWarning(s, 2));
  SetCodes(s, {2, 3, 1, 5, 4, 6});
  EXPECT_TRUE(NeedsPrimaryClickWarning(s, 2));
  EXPECT_FALSE(NeedsPrimaryClickWarning(s, 0));
  // With no primary click anywhere the warning is due as well, not just when the edited slot holds
  // the last one.
  SetCodes(s, {2, 3, 4, 5, 6, 0});
  EXPECT_TRUE(NeedsPrimaryClickWarning(s, 2));
}

TEST(ToggleStage, KeepsOneStageEnabledAndMovesTheActiveStage) {
  ProfileSettings s = Defaults();
  s.DPI_SET_EN = {1, 0, 0, 1, 0, 1};
  s.DPI_LEVEL = 5;
  ToggleStage(s, 5);
  EXPECT_EQ(s.DPI_SET_EN[5], 0);
  EXPECT_EQ(s.DPI_LEVEL, 0);  // 5 is followed by 0

  s.DPI_SET_EN = {0, 0, 1, 0, 0, 0};
  s.DPI_LEVEL = 2;
  // Stage 2 is the only one enabled, so the toggle is refused and the active stage stays.
  ToggleStage(s, 2);
  EXPECT_EQ(s.DPI_SET_EN[2], 1);
  EXPECT_EQ(s.DPI_LEVEL, 2);

  ToggleStage(s, 4);  // enabling never moves the active stage
  EXPECT_EQ(s.DPI_SET_EN[4], 1);
  EXPECT_EQ(s.DPI_LEVEL, 2);
}

TEST(SelectStage, IgnoresDisabledStages) {
  ProfileSettings s = Defaults();
  s.DPI_SET_EN[3] = 0;
  SelectStage(s, 3);
  EXPECT_EQ(s.DPI_LEVEL, 0);
  SelectStage(s, 4);
  EXPECT_EQ(s.DPI_LEVEL, 4);
}

TEST(StageDpiAndColour, DeriveCellIndexAndScreenColour) {
  ProfileSettings s = Defaults();
  SetStageDpi(s, 2, 6);
  EXPECT_EQ(s.DPI_SET[2], 6);
  EXPECT_EQ(s.DpiCellIndex[2], MainRegion::DpiCellRegion(2, 6));
  // Stored levels run opposite to the channels: 0xFF gives level 0, 0x80 gives 7 and 0x00 gives
  // 15. The screen colour is worked out from the levels, where 0 shows as 0xFF and both 7 and 15
  // as 0x1F, so it differs from the colour passed in.
  SetStageColour(s, 1, 0xFF8000);
  EXPECT_EQ(s.DPI_R[1], 0);
  EXPECT_EQ(s.DPI_G[1], 7);
  EXPECT_EQ(s.DPI_B[1], 15);
  EXPECT_EQ(s.StageColour[1], 0xFF1F1Fu);
  EXPECT_EQ(StageColourOf(8, 7, 0), 0xFF1FFFu);  // mod 8, not mod 16
}

TEST(ToggleCycleColour, TheLastColourStays) {
  ProfileSettings s;
  // Bit n of the byte is colour n, so 0x10 enables colour 4 alone and it can be cleared only after
  // colour 0 joins it.
  SetCycleFlagsFromByte(s, 0x10);
  ToggleCycleColour(s, 4);
  EXPECT_EQ(CycleByteFromFlags(s), 0x10);
  ToggleCycleColour(s, 0);
  EXPECT_EQ(CycleByteFromFlags(s), 0x11);
  ToggleCycleColour(s, 4);
  EXPECT_EQ(CycleByteFromFlags(s), 0x01);
}

TEST(FireTime, SliderAndNudgesStayInRange) {
  ProfileSettings s;
  SetFireTimeFromSlider(s, 100, 100, 201);
  EXPECT_EQ(s.FIRE_TIME, 0);
  // Position 300 is the last of 201 starting at 100, so the offset is 200 and the division rounds
  // down to 298. The slider cannot reach 300; nudges can.
  SetFireTimeFromSlider(s, 300, 100, 201);
  EXPECT_EQ(s.FIRE_TIME, 200 * 300 / 201);
  EXPECT_LT(s.FIRE_TIME, 300);
  NudgeFireTime(s, -1);
  EXPECT_EQ(s.FIRE_TIME, 297);
  s.FIRE_TIME = 300;
  NudgeFireTime(s, +1);
  EXPECT_EQ(s.FIRE_TIME, 300);
  s.FIRE_TIME = 0;
  NudgeFireTime(s, -1);
  EXPECT_EQ(s.FIRE_TIME, 0);
}

TEST(ApplyFactoryDefaults, LeavesMacroModeAndCycleFlagsAlone) {
  ProfileSettings s;
  s.MACRO_MODE2 = 1;
  // 0x05 differs from the 0x7F that CYC_7COL_EN gets below, which shows that the flags are kept
  // apart from that field.
  SetCycleFlagsFromByte(s, 0x05);
  ApplyFactoryDefaults(s);
  EXPECT_EQ(s.MACRO_MODE2, 1);
  EXPECT_EQ(CycleByteFromFlags(s), 0x05);
  EXPECT_EQ(s.CYC_7COL_EN, 0x7F);
  EXPECT_EQ(Codes(s), (std::vector<int>{1, 2, 3, 5, 4, 6}));
  EXPECT_EQ(s.DpiCellIndex[5], MainRegion::DpiCellRegion(5, 11));
  EXPECT_EQ(s.StageColour[0], 0xFFFF1Fu);  // levels (0, 0, 15)
  EXPECT_EQ(s.FIRE_TIME, 50);
}

TEST(SystemSettingsTables, PointerSpeedAndWheelLines) {
  // Index 0 gives 1 and each later index gives twice itself. Out of range the two functions
  // differ: 255 gives the top pointer speed but 0 wheel lines.
  const int speeds[] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(PointerSpeedFor(i), speeds[i]);
  EXPECT_EQ(PointerSpeedFor(255), 18);
  EXPECT_EQ(WheelLinesFor(0), 1);
  EXPECT_EQ(WheelLinesFor(9), 10);
  EXPECT_EQ(WheelLinesFor(255), 0);
}

}  // namespace
}  // namespace kestran
