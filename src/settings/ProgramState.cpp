/*
 * Builds the program's file paths from the given folders and picks the texts that depend on the
 * language. Folder and file name are simply joined, and nothing here looks at the disk.
 */
#include "settings/ProgramState.h"

namespace kestran {

Paths Paths::For(const std::string& programFolder, const std::string& skinsFolder,
                 const std::string& constMacroPath) {
  Paths p;
  p.ProgramFolder = programFolder;
  p.SkinsFolder = skinsFolder;
  p.ConfigPath = programFolder + "/config.ini";
  p.ConstMacroPath = constMacroPath;
  // Starts as the Chinese file because no language is passed in; a caller working in English
  // assigns UserMacroFile(LanguageMode::English) itself.
  p.MacroFilePath = p.UserMacroFile(LanguageMode::Chinese);
  return p;
}

std::string Paths::UserMacroFile(LanguageMode mode) const {
  return ProgramFolder + (IsEnglish(mode) ? "/Macro_EN.dat" : "/Macro_CN.dat");
}

std::string Paths::DefaultMacroFile(LanguageMode mode) const {
  return SkinsFolder + (IsEnglish(mode) ? "/INI_EN/defMacro.dat" : "/INI_CN/defMacro.dat");
}

const char* WindowTitle(LanguageMode mode) {
  return IsEnglish(mode) ? "KESTRAN Gaming Mouse" : "KESTRAN宏编程游戏鼠标";
}

std::string PlugInMessage(LanguageMode mode) {
  if (IsEnglish(mode)) return std::string("Please plug-in【") + kDeviceDisplayName + "】USB Mouse";
  return std::string("请插入【") + kDeviceDisplayName + "】USB鼠标";
}

}  // namespace kestran
