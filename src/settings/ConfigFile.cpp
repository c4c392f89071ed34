#include "settings/ConfigFile.h"

#include <algorithm>

#include "settings/Diagnostics.h"
#include "settings/IniFile.h"

namespace kestran {

namespace {
constexpr const char* kInit = "Init";
constexpr int kNumberCapacity = 5;
constexpr int kStageCapacity = 10;
// What the reports carry (see ClampToReports).
constexpr int kColourLevels = 16;
constexpr int kLedSpeedSteps = 6;
constexpr int kMaxFireTime = 300;
constexpr int kCycleBitsMask = 0x7F;

std::string Key(const char* prefix, int i, const char* suffix = "") {
  return prefix + std::to_string(i) + suffix;
}
}  // namespace

std::string ProfileSection(int number) {
  return "Config" + std::to_string(number);
}

void LoadProfile(const std::string& file, int number, bool fromReset, LanguageMode language,
                 ProfileSettings& s) {
  std::string section = ProfileSection(number);
  if (fromReset)
    section = number == 5 && language == LanguageMode::English
                  ? "CfgReset_EN5"
                  : "CfgReset" + std::to_string(number);
  const IniSnapshot ini = IniSnapshot::Load(file);
  auto num = [&](const std::string& key) { return ini.ReadInt(section, key, kNumberCapacity); };
  auto stage = [&](const std::string& key) { return ini.ReadInt(section, key, kStageCapacity); };

  for (int i = 0; i < kButtonSlots; ++i) s.K[i] = num(Key("K", i));
  s.WHEEL_STATUS = num("WHEEL_STATUS");
  s.MACRO_MODE2 = num("MACRO_MODE2");
  s.DPI_LEVEL = num("DPI_LEVEL");
  for (int i = 0; i < kDpiStages; ++i) {
    s.DPI_SET[i] = static_cast<uint8_t>(ClampDpiSet(stage(Key("DPI_SET", i))));
    s.DpiCellIndex[i] = DpiCellIndexOf(i, s.DPI_SET[i]);
    s.DPI_SET_EN[i] = stage(Key("DPI_SET_EN", i)) != 0 ? 1 : 0;
    s.DPI_R[i] = stage(Key("DPI", i, "_R"));
    s.DPI_G[i] = stage(Key("DPI", i, "_G"));
    s.DPI_B[i] = stage(Key("DPI", i, "_B"));
  }
  // The byte-wide fields are clamped as numbers, before they are narrowed.
  auto byte = [&](const char* key, int low, int high) {
    return static_cast<uint8_t>(std::clamp<int32_t>(num(key), low, high));
  };
  s.LED_TYPE = byte("LED_TYPE", 0, 3);
  s.LED_CYC_TIME = byte("LED_CYC_TIME", 0, kLedSpeedSteps - 1);
  s.CYC_7COL_EN = static_cast<uint8_t>(num("CYC_7COL_EN") & kCycleBitsMask);
  s.DPI_SPEED = byte("DPI_SPEED", 0, 9);
  s.WHEEL_SPEED = byte("WHEEL_SPEED", 0, 9);
  s.USB_SPEED = byte("USB_SPEED", 0, 3);
  s.FIRE_TIME = num("FIRE_TIME");
  ClampToReports(s);
}

void ClampToReports(ProfileSettings& s) {
  // Codes outside the table (negative, 53 and above) mean nothing and reach the mouse as
  // function 0; a negative one would otherwise go as its low byte (-1: function 0xFF).
  for (Shared<int32_t>& code : s.K)
    if (code < 0) code = 0;
  s.WHEEL_STATUS = std::clamp<int32_t>(s.WHEEL_STATUS, 0, 1);  // CMD_WHEEL byte 2: 0 or 1
  // A switch, 0 or 1: playback tests it for non-zero, the skin shows 1 only.
  s.MACRO_MODE2 = std::clamp<int32_t>(s.MACRO_MODE2, 0, 1);
  // CMD_DPI_LEVEL byte 2 is 0x40 + stage: 9 would send 0x49.
  s.DPI_LEVEL = std::clamp<int32_t>(s.DPI_LEVEL.load(), 0, kDpiStages - 1);
  for (int i = 0; i < kDpiStages; ++i) {
    // CMD_DPI_LEVEL byte 3 holds the table code in the high nibble.
    s.DPI_SET[i] = static_cast<uint8_t>(ClampDpiSet(s.DPI_SET[i]));
    s.DpiCellIndex[i] = DpiCellIndexOf(i, s.DPI_SET[i]);
    s.DPI_SET_EN[i] = s.DPI_SET_EN[i] != 0 ? 1 : 0;
    // CMD_DPI_COLOUR packs green beside the stage number and red beside blue, 4 bits each:
    // 20 would carry into the next field.
    for (int32_t* level : {&s.DPI_R[i], &s.DPI_G[i], &s.DPI_B[i]})
      *level = std::clamp<int32_t>(*level, 0, kColourLevels - 1);
    RecomputeStageColour(s, i);
  }
  // CMD_LED_MODE byte 3 is 0x80 + 16 * (type != 0) + step: a step above 5 would reach the
  // type's bit or, above 127, drop the 0x80 flag. Byte 2 has colour bits 0..6 only.
  s.LED_TYPE = std::min<uint8_t>(s.LED_TYPE.load(), 3);
  s.LED_CYC_TIME = std::min<uint8_t>(s.LED_CYC_TIME.load(), kLedSpeedSteps - 1);
  s.CYC_7COL_EN &= kCycleBitsMask;
  SetCycleFlagsFromByte(s, s.CYC_7COL_EN);
  // The system's pointer speed and wheel lines come from steps 0..9; the report rate is 0..3.
  s.DPI_SPEED = std::min<uint8_t>(s.DPI_SPEED, 9);
  s.WHEEL_SPEED = std::min<uint8_t>(s.WHEEL_SPEED, 9);
  s.USB_SPEED = std::min<uint8_t>(s.USB_SPEED, 3);
  // CMD_FIRE_INTERVAL carries FIRE_TIME / 8 in 16 bits; the slider's 0..300 ms is what the
  // mouse is made for (a negative value would go as 0xFFxx).
  s.FIRE_TIME = std::clamp<int32_t>(s.FIRE_TIME, 0, kMaxFireTime);
}

bool LoadUsableProfile(const std::string& file, int number, LanguageMode language,
                       ProfileSettings& s) {
  LoadProfile(file, number, false, language, s);
  for (int i = 0; i < kButtonSlots; ++i)
    if (s.K[i] == FunctionCode::PrimaryClick) return false;
  DiagWarning(DiagArea::Files, "section " + ProfileSection(number) + " of " + file +
                                   " gives no button the primary click: factory defaults used");
  ApplyFactoryDefaults(s);
  SetCycleFlagsFromByte(s, s.CYC_7COL_EN);
  return true;
}

void SaveProfile(const std::string& file, int number, const ProfileSettings& s) {
  const std::string section = ProfileSection(number);
  IniEditor ini(file);
  auto put = [&](const std::string& key, int64_t value) { ini.WriteInt(section, key, value); };
  for (int i = 0; i < kButtonSlots; ++i) put(Key("K", i), s.K[i]);
  put("DPI_LEVEL", s.DPI_LEVEL);
  put("WHEEL_STATUS", s.WHEEL_STATUS);
  put("MACRO_MODE2", s.MACRO_MODE2);
  put("CYC_7COL_EN", s.CYC_7COL_EN);
  for (int i = 0; i < kDpiStages; ++i) {
    put(Key("DPI_SET", i), s.DPI_SET[i]);
    put(Key("DPI_SET_EN", i), s.DPI_SET_EN[i] ? 1 : 0);
    put(Key("DPI", i, "_R"), s.DPI_R[i]);
    put(Key("DPI", i, "_G"), s.DPI_G[i]);
    put(Key("DPI", i, "_B"), s.DPI_B[i]);
  }
  put("LED_TYPE", s.LED_TYPE);
  put("LED_CYC_TIME", s.LED_CYC_TIME);
  put("DPI_SPEED", s.DPI_SPEED);
  put("WHEEL_SPEED", s.WHEEL_SPEED);
  put("USB_SPEED", s.USB_SPEED);
  put("FIRE_TIME", s.FIRE_TIME);
  ini.Commit();
}

void SaveDpiLevel(const std::string& file, int number, const ProfileSettings& s) {
  WriteProfileString(file, ProfileSection(number), "DPI_LEVEL", std::to_string(s.DPI_LEVEL));
}

LanguageMode ReadLanguage(const std::string& file) {
  return static_cast<LanguageMode>(
      static_cast<uint8_t>(ReadProfileInt(file, kInit, "VER_SEL", kNumberCapacity)));
}

void WriteLanguage(const std::string& file, LanguageMode mode) {
  WriteProfileString(file, kInit, "VER_SEL", IsEnglish(mode) ? "1" : "0");
}

void WriteCurrentProfile(const std::string& file, int number) {
  WriteProfileString(file, kInit, "CurConfig", std::to_string(number));
}

StartupValues StartupRead(const std::string& file, ProfileSettings& s) {
  StartupValues v;
  v.CurrentProfile = ReadProfileInt(file, kInit, "CurConfig", kNumberCapacity);
  if (!IsUserProfile(v.CurrentProfile)) {
    DiagWarning(DiagArea::Files, "CurConfig of " + file + " names no profile 1.." +
                                     std::to_string(kProfileCount) + ": profile 1 is used");
    v.CurrentProfile = 1;
  }
  v.Language = ReadLanguage(file);
  LoadUsableProfile(file, v.CurrentProfile, v.Language, s);
  return v;
}

void ResetAllProfiles(const std::string& file, int currentProfile, LanguageMode language,
                      ProfileSettings& s, const ResetHooks& hooks) {
  ApplyFactoryDefaults(s);
  SaveProfile(file, 1, s);
  for (int n = 5; n >= 2; --n) {
    LoadProfile(file, n, true, language, s);
    SaveProfile(file, n, s);
  }
  LoadUsableProfile(file, currentProfile, language, s);
  if (hooks.RestoreDefaultMacros) hooks.RestoreDefaultMacros();
  if (hooks.UploadSettings) hooks.UploadSettings();
}

}  // namespace kestran
