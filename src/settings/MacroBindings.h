#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"

namespace kestran {

// Buttons name user macros by their number (codes 41..52). Deleting user macro `deleted` of
// `count` moves the later ones down by one, so every binding has to follow its macro:
// - a code of a macro before the deleted one, or of a slot at or beyond `count` (no macro
//   moves there), stays;
// - the code of the deleted macro becomes FunctionCode::None;
// - the code of a later macro names the number one lower.
int CodeAfterMacroDelete(int code, int deleted, int count);
// The same for the six slots of a profile in memory.
void RenumberBindings(ProfileSettings& settings, int deleted, int count);

// The profile sections whose bindings follow a delete: the five profiles and the settings last
// sent to the mouse (which OK and Cancel bring back).
inline constexpr int kFirstBoundProfile = 1;
inline constexpr int kLastBoundProfile = 6;
// config.ini's record of the last renumbering it took part in (see macro/MacroRenumber.h).
inline constexpr const char* kRenumberStampKey = "MacroRenumber";

// Renumbers K0..K5 of Config1..Config6 in one atomic replace of config.ini and records `stamp`
// as Init/MacroRenumber in the same replace. Only keys whose code changes are written. False
// when the file was not written.
bool RenumberConfigBindings(const std::string& configPath, int deleted, int count,
                            const std::string& stamp);

// A button bound to a user macro: profile 1..5, slot 0..5.
struct MacroUse {
  int profile = 0;
  int slot = 0;
  bool operator==(const MacroUse&) const = default;
};
// The buttons of profiles 1..5 bound to user macro `macro`, profile by profile: the shown
// profile `shownProfile` as `shown` holds it (edits not yet saved included), the others as
// config.ini holds them.
std::vector<MacroUse> FindMacroUses(const std::string& configPath, int shownProfile,
                                    const ProfileSettings& shown, int macro);

// The question asked before deleting a macro that buttons use, naming the profiles and their
// buttons (UTF-8). `buttonName` gives the name of a slot 0..5 as the page shows it.
std::string DeleteUsedMacroQuestion(const std::string& macroName, const std::vector<MacroUse>& uses,
                                    LanguageMode language,
                                    const std::function<std::string(int slot)>& buttonName);

}  // namespace kestran
