/*
 * Ties the replacement of two files together by one random id. Saving stores the id, deleted index
 * and old count as one string in the macro file, passes the same id to the config.ini rewrite,
 * then empties the string. Repair splits that string again and compares ids to learn which step
 * was reached.
 */
#include "macro/MacroRenumber.h"

#include <chrono>
#include <random>
#include <sstream>

#include "macro/MacroFile.h"
#include "settings/Diagnostics.h"
#include "settings/IniFile.h"
#include "settings/MacroBindings.h"

namespace kestran {

namespace {
// Room for the longest string: 16 hex digits, a dash, 16 more digits and " 11 12" make 39
// characters.
constexpr int kRenumberCapacity = 64;

// Unique across runs and files, so that a stamp never matches another renumbering's.
std::string NewRenumberId() {
  std::random_device device;
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  std::ostringstream id;
  // The id must hold no blank, because the repair reads the three fields separated by white space.
  id << std::hex << now << '-' << device() << device();
  return id.str();
}

bool ClearRenumbering(const std::string& macroFilePath) {
  return WriteProfileString(macroFilePath, kMacroSection, kRenumberKey, "");
}
}  // namespace

bool SaveAfterMacroDelete(const std::string& macroFilePath, const std::string& configPath,
                          MacroStore& store, int deleted, int count) {
  const std::string id = NewRenumberId();
  const std::string pending = id + " " + std::to_string(deleted) + " " + std::to_string(count);
  if (!SaveMacroFile(macroFilePath, store, {{kRenumberKey, pending}})) return false;
  // The macros are on disk from here, so they count as saved even if a later step returns false.
  MarkUserMacrosSaved(store);
  // Until config.ini is written the stamp stays, and the next start finishes the work.
  if (!RenumberConfigBindings(configPath, deleted, count, id)) return false;
  return ClearRenumbering(macroFilePath);
}

bool RepairMacroRenumbering(const std::string& macroFilePath, const std::string& configPath) {
  const std::string pending =
      ReadProfileString(macroFilePath, kMacroSection, kRenumberKey, kRenumberCapacity);
  if (pending.empty()) return false;
  std::istringstream fields(pending);
  std::string id;
  int deleted = -1;
  int count = -1;
  fields >> id >> deleted >> count;
  bool renumbered = false;
  if (!fields || deleted < 0 || deleted >= count || count > kMaxUserMacros) {
    DiagWarning(DiagArea::Files, "ignoring a malformed macro renumbering in " + macroFilePath);
  } else if (ReadProfileString(configPath, "Init", kRenumberStampKey, kRenumberCapacity) != id) {
    DiagWarning(DiagArea::Files,
                "finishing an interrupted renumbering of the buttons' macros in " + configPath);
    if (!RenumberConfigBindings(configPath, deleted, count, id)) return false;
    renumbered = true;
  }
  // A malformed entry is emptied too, so it does not warn again at the next start.
  ClearRenumbering(macroFilePath);
  return renumbered;
}

}  // namespace kestran
