#pragma once

#include <functional>
#include <string>

#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"

namespace kestran {

// Section names of config.ini and of exported profile files.
std::string ProfileSection(int number);  // "Config" + N
inline constexpr int kAppliedSnapshot = 6;
inline constexpr int kExchangeSection = 7;
// The profiles a user chooses among, on every road: window, `--apply`, the socket.
inline constexpr int kProfileCount = 5;
constexpr bool IsUserProfile(int number) {
  return number >= 1 && number <= kProfileCount;
}

// Fills the record from "Config<N>", or with fromReset from "CfgReset_EN5" (N 5, English) or
// "CfgReset<N>". Missing keys read as 0. Values are brought into what their reports carry
// (ClampToReports). Does not change CurrentProfile.
void LoadProfile(const std::string& file, int number, bool fromReset, LanguageMode language,
                 ProfileSettings& s);
// LoadProfile of "Config<N>" for a profile that goes to the mouse: when no button gets the
// primary click (a missing or unreadable file or section, a hand-edited one), the built-in
// factory defaults replace what was read, so the mouse never loses its left click.
// MACRO_MODE2 keeps the value read. True when the defaults were used.
bool LoadUsableProfile(const std::string& file, int number, LanguageMode language,
                       ProfileSettings& s);
// Each field brought into the range its feature report can carry, so a hand-edited value never
// spills into the neighbouring bits of a report byte. Values inside the ranges are unchanged.
void ClampToReports(ProfileSettings& s);
// Writes "Config<N>" in the fixed key order (one atomic file replace).
void SaveProfile(const std::string& file, int number, const ProfileSettings& s);
// Writes only DPI_LEVEL of "Config<N>". Safe to call from the action thread.
void SaveDpiLevel(const std::string& file, int number, const ProfileSettings& s);
// Init/VER_SEL: its low 8 bits (see LanguageMode).
LanguageMode ReadLanguage(const std::string& file);
void WriteLanguage(const std::string& file, LanguageMode mode);
// Init/CurConfig as decimal text.
void WriteCurrentProfile(const std::string& file, int number);

struct StartupValues {
  int CurrentProfile = 0;
  LanguageMode Language = LanguageMode::Chinese;
};
// CurConfig (capacity 5), then ReadLanguage, then LoadUsableProfile(CurrentProfile). A
// CurConfig that names no user profile (missing, 0, 6, 7, hand-edited) gives profile 1: an
// upload writes back Config<CurConfig>, which must never be the applied snapshot, the exchange
// section or a section of its own.
StartupValues StartupRead(const std::string& file, ProfileSettings& s);

// The parts of a factory reset that belong to the macro and device layers.
struct ResetHooks {
  std::function<void()> RestoreDefaultMacros;
  std::function<void()> UploadSettings;
};
// Profile 1 from the built-in defaults, 5..2 from their factory sections, the current profile
// shown again (LoadUsableProfile: it is uploaded next), then the default macros and an upload.
void ResetAllProfiles(const std::string& file, int currentProfile, LanguageMode language,
                      ProfileSettings& s, const ResetHooks& hooks);

}  // namespace kestran
