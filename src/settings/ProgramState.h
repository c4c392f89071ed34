#pragma once

#include <cstdint>
#include <string>

#include "settings/Shared.h"

namespace kestran {

// In memory the low 8 bits of Init/VER_SEL: 0 Chinese, any other value English. Only the
// factory reset of profile 5 tells 1 from other non-zero values, so always ask IsEnglish().
enum class LanguageMode : int32_t { Chinese = 0, English = 1 };
constexpr bool IsEnglish(LanguageMode mode) {
  return mode != LanguageMode::Chinese;
}

// The program's files. ProgramFolder holds config.ini and the user macro files; SkinsFolder
// the images, the layout files and the default macro files.
struct Paths {
  std::string ProgramFolder;
  std::string SkinsFolder;
  std::string ConfigPath;      // ProgramFolder/config.ini
  std::string ConstMacroPath;  // ProgramFolder/constMacro.dat (portable) or the shared copy
  std::string MacroFilePath;   // ProgramFolder/Macro_EN.dat or Macro_CN.dat, by language

  static Paths For(const std::string& programFolder, const std::string& skinsFolder,
                   const std::string& constMacroPath);
  // User macro file of a language in the program folder.
  std::string UserMacroFile(LanguageMode mode) const;
  // Shipped default macro file of a language in the skins folder.
  std::string DefaultMacroFile(LanguageMode mode) const;
};

// Window titles, by language.
const char* WindowTitle(LanguageMode mode);
inline constexpr const char* kDeviceDisplayName = "Tavrin K510";
// The plug-in message shown when no mouse is found at start.
std::string PlugInMessage(LanguageMode mode);

}  // namespace kestran
