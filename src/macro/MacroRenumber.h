#pragma once

#include <string>

#include "macro/MacroStore.h"

namespace kestran {

// After user macro `deleted` of `count` was deleted in memory (the later ones moved down), the
// user macro file and config.ini's bindings are written so that they agree. Each file is
// replaced atomically, but a crash can come between the two, and in either order that would
// leave buttons naming the macro next to theirs. So the macro file carries the renumbering
// until config.ini has taken it:
// 1. the macro file, with the renumbering as its key "renumber" (id, deleted, count);
// 2. config.ini, bindings renumbered and Init/MacroRenumber = id, in one replace;
// 3. the macro file's "renumber" emptied.
// A start after a crash between 1 and 3 finishes the work (RepairMacroRenumbering); a crash
// before 1 leaves both files as they were, in agreement. The whole store is written, as Set
// does, so other unwritten changes are written too. False when a write failed.
bool SaveAfterMacroDelete(const std::string& macroFilePath, const std::string& configPath,
                          MacroStore& store, int deleted, int count);

// Start-up, before config.ini's profiles are read: a renumbering left in the user macro file
// by an interrupted SaveAfterMacroDelete is applied to config.ini unless config.ini already
// records it, and then removed from the macro file. True when config.ini was renumbered.
bool RepairMacroRenumbering(const std::string& macroFilePath, const std::string& configPath);

// The key of the macro file's section Macros that holds a pending renumbering.
inline constexpr const char* kRenumberKey = "renumber";

}  // namespace kestran
