// Profile load and save. Input: a config.ini. Properties: load, save into a new file, load
// again gives the same settings; the profile start-up uses always has a primary click.
#include <cstring>

#include "FuzzSupport.h"
#include "settings/ConfigFile.h"

using namespace kestran;

namespace {
// Compares field by field and aborts at the first difference, with a message that names the group
// of fields. A field missing from these lists goes unchecked, so one added to the profile needs
// its comparison here too.
void CheckSame(const ProfileSettings& a, const ProfileSettings& b) {
  for (int i = 0; i < kButtonSlots; ++i) {
    fuzz::Check(a.K[i] == b.K[i], "K");
    fuzz::Check(a.DpiFollowFlag[i] == b.DpiFollowFlag[i], "DpiFollowFlag");
  }
  fuzz::Check(a.WHEEL_STATUS == b.WHEEL_STATUS && a.MACRO_MODE2 == b.MACRO_MODE2 &&
                  a.DPI_LEVEL == b.DPI_LEVEL,
              "WHEEL_STATUS, MACRO_MODE2, DPI_LEVEL");
  for (int i = 0; i < kDpiStages; ++i)
    fuzz::Check(a.DPI_SET[i] == b.DPI_SET[i] && a.DPI_SET_EN[i] == b.DPI_SET_EN[i] &&
                    a.DPI_R[i] == b.DPI_R[i] && a.DPI_G[i] == b.DPI_G[i] &&
                    a.DPI_B[i] == b.DPI_B[i] && a.StageColour[i] == b.StageColour[i] &&
                    a.DpiCellIndex[i] == b.DpiCellIndex[i],
                "stage");
  for (int i = 0; i < kCycleColours; ++i)
    fuzz::Check(a.CycleColourFlags[i] == b.CycleColourFlags[i], "cycle flags");
  fuzz::Check(a.LED_TYPE == b.LED_TYPE && a.LED_CYC_TIME == b.LED_CYC_TIME &&
                  a.CYC_7COL_EN == b.CYC_7COL_EN && a.DPI_SPEED == b.DPI_SPEED &&
                  a.WHEEL_SPEED == b.WHEEL_SPEED && a.USB_SPEED == b.USB_SPEED &&
                  a.FIRE_TIME == b.FIRE_TIME,
              "byte fields");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string config = fuzz::WriteFile("config.ini", fuzz::AsText(data, size));
  // The first byte picks the language and stays part of the file: '[' (0x5B) has its low bit set
  // and gives English, a newline (0x0A) gives Chinese. The size test keeps data[0] from being read
  // on empty input, which counts as Chinese.
  const LanguageMode language =
      size > 0 && (data[0] & 1) ? LanguageMode::English : LanguageMode::Chinese;
  for (int number : {1, 7}) {
    ProfileSettings loaded;
    LoadProfile(config, number, false, language, loaded);
    const std::string copy = fuzz::Folder() + "/copy.ini";
    // The folder outlives each round and each input; a copy left there could supply values that
    // SaveProfile failed to write, and hide the loss.
    std::filesystem::remove(copy);
    SaveProfile(copy, number, loaded);
    ProfileSettings again;
    LoadProfile(copy, number, false, language, again);
    CheckSame(loaded, again);
  }
  ProfileSettings started;
  StartupRead(config, started);
  bool primary = false;
  for (int i = 0; i < kButtonSlots; ++i)
    primary = primary || started.K[i] == FunctionCode::PrimaryClick;
  fuzz::Check(primary, "start-up profile has a primary click");
  // Nothing is compared here: this load with the flag set only has to finish without a crash.
  ProfileSettings reset;
  LoadProfile(config, 5, true, language, reset);
  return 0;
}
