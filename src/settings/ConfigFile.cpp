#include "settings/ConfigFile.h"

#include "settings/Diagnostics.h"
#include "settings/IniFile.h"

namespace kestran {

namespace {
constexpr const char* kInit = "Init";
constexpr int kNumberCapacity = 5;
constexpr int kStageCapacity = 10;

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
    s.DPI_SET[i] = static_cast<uint8_t>(stage(Key("DPI_SET", i)));
    s.DpiCellIndex[i] = DpiCellIndexOf(i, s.DPI_SET[i]);
    s.DPI_SET_EN[i] = stage(Key("DPI_SET_EN", i)) != 0 ? 1 : 0;
    s.DPI_R[i] = stage(Key("DPI", i, "_R"));
    s.DPI_G[i] = stage(Key("DPI", i, "_G"));
    s.DPI_B[i] = stage(Key("DPI", i, "_B"));
    RecomputeStageColour(s, i);
  }
  s.LED_TYPE = static_cast<uint8_t>(num("LED_TYPE"));
  s.LED_CYC_TIME = static_cast<uint8_t>(num("LED_CYC_TIME"));
  s.CYC_7COL_EN = static_cast<uint8_t>(num("CYC_7COL_EN"));
  SetCycleFlagsFromByte(s, s.CYC_7COL_EN);
  s.DPI_SPEED = static_cast<uint8_t>(num("DPI_SPEED"));
  s.WHEEL_SPEED = static_cast<uint8_t>(num("WHEEL_SPEED"));
  s.USB_SPEED = static_cast<uint8_t>(num("USB_SPEED"));
  s.FIRE_TIME = num("FIRE_TIME");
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
