#pragma once

#include <array>
#include <cstdint>

namespace kestran {

// ButtonFunctionCode: the function held by a button slot (K0..K5). Codes 1..6 and 11..17 are
// performed by the mouse; 21..52 by this program when the mouse reports the button.
namespace FunctionCode {
constexpr int None = 0;
constexpr int PrimaryClick = 1;
constexpr int DpiCycle = 6;  // the mouse's own DPI function
constexpr int DpiUp = 15;    // mouse DPI functions that report the new stage
constexpr int DpiDown = 16;
constexpr int FirstMultimedia = 21;
constexpr int LastMultimedia = 30;
constexpr int FirstConstMacro = 31;
constexpr int LastConstMacro = 38;
constexpr int Calculator = 39;
constexpr int CommandShell = 40;
constexpr int FirstUserMacro = 41;
constexpr int LastUserMacro = 52;
constexpr int LastNamed = 54;  // FUN_STRING holds names for codes 1..54
}  // namespace FunctionCode

// True for the codes whose button event carries the mouse's new DPI stage.
constexpr bool FollowsDpiStage(int code) {
  return code == FunctionCode::DpiCycle || code == FunctionCode::DpiUp ||
         code == FunctionCode::DpiDown;
}

constexpr int kButtonSlots = 6;
constexpr int kDpiStages = 6;
constexpr int kDpiSteps = 12;
constexpr int kCycleColours = 7;

// DPI_SET index -> DPI shown and -> device DPI code.
constexpr std::array<int, kDpiSteps> DpiValueTable = {200,  400,  600,  800,  1000, 1200,
                                                      1600, 2000, 2400, 3200, 4000, 4800};
constexpr std::array<uint8_t, kDpiSteps> DpiCodeTable = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 14, 15};

// A DPI_SET read from a hand-edited file may lie outside 0..11; such a value is taken as the
// highest step, so tables are never indexed outside their bounds.
constexpr int ClampDpiSet(int dpiSet) {
  return dpiSet < 0 ? 0 : (dpiSet > 11 ? 11 : dpiSet);
}

}  // namespace kestran
