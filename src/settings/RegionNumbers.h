#pragma once

#include "settings/FunctionCodes.h"

// The region numbers of the skin's three layouts (main, advanced, colour): what each region is.
// Dispatch, painting, accessibility and the tests all name regions through these; the layout
// files number their regions the same way.
namespace kestran {

namespace MainRegion {
constexpr int kSave = 0;          // save the shown profile
constexpr int kTitle = 1;         // label drawn in yellow
constexpr int kOk = 2;            // keep the DPI stage and hide to the tray
constexpr int kApply = 3;         // upload the settings to the mouse
constexpr int kFirstProfile = 4;  // profiles 1..5
constexpr int kLastProfile = 8;
constexpr int kMainTab = 9;  // page tabs, in the order of Page::Main, Advanced, Colour
constexpr int kAdvancedTab = 10;
constexpr int kColourTab = 11;
constexpr int kMinimise = 12;
constexpr int kClose = 13;  // hide to the tray
constexpr int kImportProfile = 14;
constexpr int kExportProfile = 15;
constexpr int kResetProfiles = 16;
constexpr int kChinese = 17;
constexpr int kEnglish = 18;
constexpr int kLastSidebar = 18;  // regions 0..18 are shown on every page
constexpr int kFirstSlot = 19;    // button slots K0..K5
constexpr int kLastSlot = kFirstSlot + kButtonSlots - 1;
constexpr int kFirstWheelStatus = 32;  // wheel status 0 and 1
constexpr int kLastWheelStatus = 33;
constexpr int kFirstSlotCaption = 34;  // the caption beside each button slot
constexpr int kFirstStageColour = 41;  // LED colour of DPI stages 1..6
constexpr int kLastStageColour = kFirstStageColour + kDpiStages - 1;
constexpr int kFirstStageOn = 47;  // DPI stage switches
constexpr int kLastStageOn = kFirstStageOn + kDpiStages - 1;
constexpr int kFirstActiveStage = 60;  // active DPI stage choice
constexpr int kLastActiveStage = kFirstActiveStage + kDpiStages - 1;
constexpr int kFirstDpiCell = 66;  // kDpiSteps cells per stage, stage by stage
constexpr int kLastDpiCell = kFirstDpiCell + kDpiStages * kDpiSteps - 1;
constexpr int kFirstSlotHighlight = 138;  // overlay of a hovered button slot
constexpr int kLastHit = 149;             // last region hit-tested on the main page
constexpr int kLastHitOffMain = 19;       // last main region hit-tested on the other pages
constexpr int kLabelCount = 54;           // labels drawn on the main page

constexpr int ProfileRegion(int profile) {  // profile 1..5
  return kFirstProfile - 1 + profile;
}
constexpr int PageTabRegion(int page) {
  return kMainTab + page;
}
constexpr int SlotRegion(int slot) {
  return kFirstSlot + slot;
}
constexpr int SlotHighlightRegion(int slotRegion) {
  return slotRegion - kFirstSlot + kFirstSlotHighlight;
}
constexpr int DpiCellRegion(int stage, int step) {
  return kFirstDpiCell + kDpiSteps * stage + step;
}
}  // namespace MainRegion

namespace AdvancedRegion {
constexpr int kImportMacros = 0;
constexpr int kExportMacros = 1;
constexpr int kAddMacro = 2;
constexpr int kDeleteMacro = 3;
constexpr int kRecord = 4;
constexpr int kRepeatCount = 5;  // apply the repeat count
constexpr int kRepeat = 6;       // the selected macro repeats
constexpr int kMacroMode = 7;
constexpr int kFirstPointerSpeed = 8;  // pointer speed 0..9
constexpr int kLastPointerSpeed = 17;
constexpr int kFirstWheelSpeed = 18;  // wheel scroll lines 0..9
constexpr int kLastWheelSpeed = 27;
constexpr int kFireSlider = 30;
constexpr int kFireUp = 31;
constexpr int kFireDown = 32;
constexpr int kFireTime = 33;  // label with the fire interval
constexpr int kFirstReportRate = 34;
constexpr int kLastReportRate = 37;
constexpr int kDownCount = 43;  // label with the count of key presses
constexpr int kUpCount = 44;    // label with the count of key releases
constexpr int kLastHit = 37;
constexpr int kLabelCount = 52;
}  // namespace AdvancedRegion

namespace ColourRegion {
constexpr int kFirstCycleColour = 0;  // the kCycleColours cycle colours
constexpr int kLastCycleColour = kFirstCycleColour + kCycleColours - 1;
constexpr int kFirstLedType = 7;  // LED types 0..3
constexpr int kLastLedType = 10;
constexpr int kFirstLedSpeed = 11;  // LED_CYC_TIME is kLastLedSpeed - region
constexpr int kLastLedSpeed = 16;
constexpr int kDpi = 18;     // label with the active stage's DPI
constexpr int kSwatch = 32;  // preview of the cycle colour
constexpr int kLastHit = 17;
constexpr int kLastHitWithoutSpeed = 11;  // for LED types 2 and 3, which have no speed
constexpr int kLabelCount = 32;
}  // namespace ColourRegion

}  // namespace kestran
