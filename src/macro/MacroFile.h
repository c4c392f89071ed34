#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "macro/MacroStore.h"
#include "settings/ProgramState.h"

namespace kestran {

class ShellServices;

// Macro files: section "Macros", key "macroNum" and one record per macro under keys "0",
// "1", ...: 1064 three-digit fields, the slot's bytes with each event's four fields
// (virtual-key code, action, delay low, delay high) together.
inline constexpr const char* kMacroSection = "Macros";
inline constexpr const char* kMacroCountKey = "macroNum";
constexpr int kMacroRecordFields = 1064;
constexpr int kMacroRecordLength = 3 * kMacroRecordFields;  // 3192
constexpr int kMaxConstMacros = 13;                         // a constant file may name all 13 slots

// A byte 0..255 as exactly three digits with leading zeros.
std::string FormatField(int value);
// One slot as a file record, and back. Parsing reads missing or non-numeric fields as 0 and
// keeps the low 8 bits of each.
std::string FormatMacroRecord(const MacroSlot& slot);
void ParseMacroRecord(std::string_view record, MacroSlot& slot);

// Fills the user slots 0..n-1 from the file (one parse of the file); n is macroNum clamped to
// 0..12, currentMacro becomes n - 1 (0 when n is 0). A file that is missing or cannot be read
// (a folder or special file in its place, permissions, above the size cap) shows
// "找不到配置文件" and then reads as empty: macroNum 0, slots untouched. A later save never
// writes over a file that exists but could not be read.
void LoadMacroFile(const std::string& path, MacroStore& store, ShellServices& shell);
// The same for the constant slots and constMacroNum, n clamped to 0..13.
void LoadConstMacroFile(const std::string& path, MacroStore& store, ShellServices& shell);
// Writes macroNum and the records of user macros 0..macroNum-1 in one atomic replace; other
// keys of the file stay. `extra` (key, value) pairs of section Macros go into the same replace.
// False when the file was not written (the callers do not report it).
bool SaveMacroFile(const std::string& path, const MacroStore& store,
                   const std::vector<std::pair<std::string, std::string>>& extra = {});

// What SaveMacroFile would write of the store, as bytes: macroNum and the user slots in use.
std::string UserMacrosImage(const MacroStore& store);
// The user macro file now holds the user macros in memory (it was read or written).
void MarkUserMacrosSaved(MacroStore& store);
// The user macros in memory differ from what the user macro file was last read or written
// with: a recording, an edit, an import not yet written. False before the file was first read.
// Compared by content once per change of the store (MacroStore::generation); user-interface
// thread only.
bool UserMacrosUnsaved(const MacroStore& store);
// SaveMacroFile to the user macro file, remembered as saved when the write succeeded.
bool SaveUserMacroFile(const std::string& path, MacroStore& store);

// Factory reset of the macros: the language's default file from the skins folder, then
// `afterLoad` (refresh the macro list and repaint when the macro page shows; may be empty),
// then a save to the language's user macro file in the program folder.
void RestoreDefaultMacros(const Paths& paths, LanguageMode language, MacroStore& store,
                          ShellServices& shell, const std::function<void()>& afterLoad);

// The file halves of the macro page's Import and Export buttons (the caller shows the file
// dialog, and after an import refreshes the list and repaints).
void ImportMacros(const std::string& path, MacroStore& store, ShellServices& shell);
void ExportMacros(const std::string& path, const MacroStore& store);

}  // namespace kestran
