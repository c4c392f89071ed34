#pragma once

#include <array>
#include <cstdint>

#include "settings/FunctionCodes.h"
#include "settings/Shared.h"

namespace kestran {

// The one in-memory record of the shown profile. Fields carry the INI key names that store
// them (K0..K5 is K[0]..K[5], DPI_SET<i> is DPI_SET[i], DPI<i>_R is DPI_R[i], ...).
// A fresh record is all zero, as before the first load.
//
// Threads: the action thread reads K, MACRO_MODE2 and DpiFollowFlag and writes DPI_LEVEL; the
// LED preview reads LED_TYPE, LED_CYC_TIME and CycleColourFlags. Those fields are Shared;
// every other field is touched by the user-interface thread only.
struct ProfileSettings {
  std::array<Shared<int32_t>, kButtonSlots> K{};
  int32_t WHEEL_STATUS = 0;
  Shared<int32_t> MACRO_MODE2 = 0;
  Shared<int32_t> DPI_LEVEL = 0;
  std::array<uint8_t, kDpiStages> DPI_SET{};
  std::array<uint8_t, kDpiStages> DPI_SET_EN{};
  std::array<int32_t, kDpiStages> DPI_R{};
  std::array<int32_t, kDpiStages> DPI_G{};
  std::array<int32_t, kDpiStages> DPI_B{};
  Shared<uint8_t> LED_TYPE = 0;
  Shared<uint8_t> LED_CYC_TIME = 0;
  uint8_t CYC_7COL_EN = 0;
  std::array<Shared<int32_t>, kCycleColours> CycleColourFlags{};
  uint8_t DPI_SPEED = 0;
  uint8_t WHEEL_SPEED = 0;
  uint8_t USB_SPEED = 0;
  int32_t FIRE_TIME = 0;

  // Derived, never stored in a file.
  std::array<Shared<int32_t>, kButtonSlots> DpiFollowFlag{};
  std::array<uint32_t, kDpiStages> StageColour{};  // 0xRRGGBB
  std::array<int32_t, kDpiStages> DpiCellIndex{};
};

// Screen colour of a colour level triple: each channel is 255 - 32 * (level mod 8), in 8 bits.
uint32_t StageColourOf(int32_t r, int32_t g, int32_t b);
void RecomputeStageColour(ProfileSettings& s, int stage);
// Main-page region of the stage's selected DPI cell.
int32_t DpiCellIndexOf(int stage, int dpiSet);
// Sets the seven cycle flags from bits 0..6 of the byte.
void SetCycleFlagsFromByte(ProfileSettings& s, uint8_t bits);
// Bit k = flag k, k = 0..6.
uint8_t CycleByteFromFlags(const ProfileSettings& s);

// Editing operations. Each acts on the one record; the caller repaints.
void AssignFunction(ProfileSettings& s, int slot, int code);
void EnsurePrimaryButton(ProfileSettings& s, int assignedSlot);
bool NeedsPrimaryClickWarning(const ProfileSettings& s, int slot);
void ToggleStage(ProfileSettings& s, int stage);
void SelectStage(ProfileSettings& s, int stage);
void SetStageDpi(ProfileSettings& s, int stage, int index);
void SetStageColour(ProfileSettings& s, int stage, uint32_t rgb);  // rgb as 0xRRGGBB
void ToggleCycleColour(ProfileSettings& s, int colour);
void SetLedType(ProfileSettings& s, int type);
void SetLedSpeed(ProfileSettings& s, int speed);
void SetWheelStatus(ProfileSettings& s, int value);
void SetPointerSpeed(ProfileSettings& s, int speed);
void SetWheelSpeed(ProfileSettings& s, int speed);
void SetReportRate(ProfileSettings& s, int rate);
void ToggleMacroMode(ProfileSettings& s);
void SetFireTimeFromSlider(ProfileSettings& s, int x, int left, int width);
void NudgeFireTime(ProfileSettings& s, int step);  // step +1 or -1
void ApplyFactoryDefaults(ProfileSettings& s);
void SetDeviceLevel(ProfileSettings& s, int level);

// The system pointer speed (1..20) for a DPI_SPEED step, and the wheel lines for WHEEL_SPEED.
int PointerSpeedFor(int dpiSpeed);
int WheelLinesFor(int wheelSpeed);

}  // namespace kestran
