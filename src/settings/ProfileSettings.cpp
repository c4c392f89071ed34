/*
 * Holds the rules for changing a profile in memory; nothing here writes a file or talks to the
 * mouse. The functions edit a ProfileSettings passed in by the caller and keep its dependent parts
 * in agreement: the derived colour and cell index of a stage, an enabled active stage, and a
 * primary click on some button. Stage, slot and colour numbers out of range are mostly ignored,
 * while the plain setters store what they are given.
 */
#include "settings/ProfileSettings.h"

#include <algorithm>

#include "settings/RegionNumbers.h"
#include "settings/SlotRanges.h"

namespace kestran {

namespace {
bool ValidStage(int stage) {
  return stage >= 0 && stage < kDpiStages;
}
}  // namespace

// A higher level is darker: 0 gives 255, 3 gives 159 and 7 gives 31. Levels repeat every 8, so 15
// also gives 31, and the unsigned cast keeps the remainder in 0..7 for a negative level.
uint32_t StageColourOf(int32_t r, int32_t g, int32_t b) {
  auto channel = [](int32_t level) -> uint32_t {
    return static_cast<uint8_t>(255 - 32 * (static_cast<uint32_t>(level) % 8));
  };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

void RecomputeStageColour(ProfileSettings& s, int stage) {
  s.StageColour[stage] = StageColourOf(s.DPI_R[stage], s.DPI_G[stage], s.DPI_B[stage]);
}

int32_t DpiCellIndexOf(int stage, int dpiSet) {
  return MainRegion::DpiCellRegion(stage, dpiSet);
}

void SetCycleFlagsFromByte(ProfileSettings& s, uint8_t bits) {
  for (int k = 0; k < kCycleColours; ++k) s.CycleColourFlags[k] = (bits >> k) & 1;
}

// The inverse of SetCycleFlagsFromByte. Flags must be 0 or 1, since the bits are added: a flag of
// 2 would carry into the next colour's bit.
uint8_t CycleByteFromFlags(const ProfileSettings& s) {
  unsigned byte = 0;
  for (int k = 0; k < kCycleColours; ++k) byte += static_cast<unsigned>(s.CycleColourFlags[k]) << k;
  return static_cast<uint8_t>(byte);
}

void AssignFunction(ProfileSettings& s, int slot, int code) {
  if (!IsButtonSlot(slot)) return;
  s.K[slot] = code;
  EnsurePrimaryButton(s, slot);
}

// Acts only when no slot holds the primary click any more. The click then goes to the slot after
// the one just assigned, so a change to slot 2 puts it on slot 3. The last slot has no successor
// and takes the click itself, which overwrites the function just assigned there.
void EnsurePrimaryButton(ProfileSettings& s, int assignedSlot) {
  for (int i = kButtonSlots - 1; i >= 0; --i)
    if (s.K[i] == FunctionCode::PrimaryClick) return;
  if (assignedSlot == kButtonSlots - 1)
    s.K[kButtonSlots - 1] = FunctionCode::PrimaryClick;
  else if (IsButtonSlot(assignedSlot))
    s.K[assignedSlot + 1] = FunctionCode::PrimaryClick;
}

// Meant to be asked before the assignment: it leaves out the slot about to change, so true means
// that no other button carries the primary click.
bool NeedsPrimaryClickWarning(const ProfileSettings& s, int slot) {
  for (int i = 0; i < kButtonSlots; ++i)
    if (i != slot && s.K[i] == FunctionCode::PrimaryClick) return false;
  return true;
}

void ToggleStage(ProfileSettings& s, int stage) {
  if (!ValidStage(stage)) return;
  if (!s.DPI_SET_EN[stage]) {
    s.DPI_SET_EN[stage] = 1;
    return;
  }
  s.DPI_SET_EN[stage] = 0;
  if (s.DPI_LEVEL != stage) return;
  // Switching off the active stage moves the selection to the next enabled one, wrapping past the
  // end. With stages 1 and 3 enabled and 1 active, switching 1 off tries 2 and settles on 3. The
  // last candidate is the stage itself, already switched off, so the loop falls through when no
  // other is enabled.
  int candidate = stage;
  for (int tries = 0; tries < kDpiStages; ++tries) {
    candidate = (candidate + 1) % kDpiStages;
    s.DPI_LEVEL = candidate;
    if (s.DPI_SET_EN[candidate]) return;
  }
  // Stage i was the only enabled one: the click has no effect.
  s.DPI_LEVEL = stage;
  s.DPI_SET_EN[stage] = 1;
}

// A disabled stage cannot be selected; the active one then stays as it was.
void SelectStage(ProfileSettings& s, int stage) {
  if (ValidStage(stage) && s.DPI_SET_EN[stage]) s.DPI_LEVEL = stage;
}

void SetStageDpi(ProfileSettings& s, int stage, int index) {
  if (!ValidStage(stage) || index < 0 || index >= kDpiSteps) return;
  s.DPI_SET[stage] = static_cast<uint8_t>(index);
  // The cell index is derived from the DPI step, so both must change together.
  s.DpiCellIndex[stage] = DpiCellIndexOf(stage, index);
}

void SetStageColour(ProfileSettings& s, int stage, uint32_t rgb) {
  if (!ValidStage(stage)) return;
  // Inverts one byte into a level of 0..15: 255 becomes 0, 200 becomes 3 and 0 becomes 15. The
  // mask drops the higher channels left by the shift.
  auto level = [](uint32_t c) { return static_cast<int32_t>((255 - (c & 0xFF)) / 16); };
  s.DPI_R[stage] = level(rgb >> 16);
  s.DPI_G[stage] = level(rgb >> 8);
  s.DPI_B[stage] = level(rgb);
  RecomputeStageColour(s, stage);
}

void ToggleCycleColour(ProfileSettings& s, int colour) {
  if (colour < 0 || colour >= kCycleColours) return;
  if (!s.CycleColourFlags[colour]) {
    s.CycleColourFlags[colour] = 1;
    return;
  }
  int set = 0;
  for (int k = 0; k < kCycleColours; ++k) set += s.CycleColourFlags[k] ? 1 : 0;
  // The clicked colour is still in the count, so 2 means that another one remains. The last
  // enabled colour cannot be switched off.
  if (set >= 2) s.CycleColourFlags[colour] = 0;
}

void SetLedType(ProfileSettings& s, int type) {
  s.LED_TYPE = static_cast<uint8_t>(type);
}
// No range check here: the cast keeps the low eight bits, so callers pass a value that is already
// valid.
void SetLedSpeed(ProfileSettings& s, int speed) {
  s.LED_CYC_TIME = static_cast<uint8_t>(speed);
}
void SetWheelStatus(ProfileSettings& s, int value) {
  s.WHEEL_STATUS = value;
}
void SetPointerSpeed(ProfileSettings& s, int speed) {
  s.DPI_SPEED = static_cast<uint8_t>(speed);
}
void SetWheelSpeed(ProfileSettings& s, int speed) {
  s.WHEEL_SPEED = static_cast<uint8_t>(speed);
}
void SetReportRate(ProfileSettings& s, int rate) {
  s.USB_SPEED = static_cast<uint8_t>(rate);
}
void ToggleMacroMode(ProfileSettings& s) {
  s.MACRO_MODE2 = s.MACRO_MODE2 == 0 ? 1 : 0;
}

void SetFireTimeFromSlider(ProfileSettings& s, int x, int left, int width) {
  if (width <= 0) return;  // a degenerate bar from a broken layout takes no clicks
  // Maps the position along the bar to 0..300, rounding towards zero: 50 pixels into a bar 200
  // wide gives 75. The result stays in that range only for x from left to left + width.
  s.FIRE_TIME = (x - left) * 300 / width;
}

// Stops at both ends: 295 with a step of 10 becomes 300.
void NudgeFireTime(ProfileSettings& s, int step) {
  int value = s.FIRE_TIME + step;
  if (value > 300) value = 300;
  if (value < 0) value = 0;
  s.FIRE_TIME = value;
}

void ApplyFactoryDefaults(ProfileSettings& s) {
  constexpr int kDefaultCodes[kButtonSlots] = {1, 2, 3, 5, 4, 6};
  constexpr uint8_t kDefaultDpiSet[kDpiStages] = {2, 4, 5, 7, 9, 11};
  // These are levels, not brightness: {0, 0, 15} comes out of StageColourOf as 0xFFFF1F.
  constexpr int32_t kDefaultRgb[kDpiStages][3] = {{0, 0, 15},  {15, 15, 0}, {0, 15, 0},
                                                  {15, 0, 15}, {0, 15, 15}, {0, 0, 0}};
  for (int i = 0; i < kButtonSlots; ++i) s.K[i] = kDefaultCodes[i];
  s.WHEEL_STATUS = 0;
  // Stage 0 is a valid selection because the loop below enables every stage.
  s.DPI_LEVEL = 0;
  for (int i = 0; i < kDpiStages; ++i) {
    s.DPI_SET[i] = kDefaultDpiSet[i];
    s.DpiCellIndex[i] = DpiCellIndexOf(i, kDefaultDpiSet[i]);
    s.DPI_SET_EN[i] = 1;
    s.DPI_R[i] = kDefaultRgb[i][0];
    s.DPI_G[i] = kDefaultRgb[i][1];
    s.DPI_B[i] = kDefaultRgb[i][2];
    RecomputeStageColour(s, i);
  }
  s.LED_TYPE = 1;
  s.LED_CYC_TIME = 2;
  s.CYC_7COL_EN = 0x7F;  // the seven flags themselves are left as they are
  s.DPI_SPEED = 4;
  s.WHEEL_SPEED = 2;
  s.USB_SPEED = 2;
  s.FIRE_TIME = 50;
}

void SetDeviceLevel(ProfileSettings& s, int level) {
  // The mouse's byte goes back to it in CMD_DPI_LEVEL and into config.ini: the range a loaded
  // file gets, so a stray byte never reaches the report as 0x40 + 9.
  s.DPI_LEVEL = std::clamp(level, 0, kDpiStages - 1);
}

// Anything outside 0..8, negative values included, gives 18.
int PointerSpeedFor(int dpiSpeed) {
  constexpr int kSpeeds[] = {1, 2, 4, 6, 8, 10, 12, 14, 16};
  return dpiSpeed >= 0 && dpiSpeed <= 8 ? kSpeeds[dpiSpeed] : 18;
}

// One line more than the stored value, so 2 gives 3; 255 wraps to 0.
int WheelLinesFor(int wheelSpeed) {
  return (wheelSpeed + 1) % 256;
}

}  // namespace kestran
