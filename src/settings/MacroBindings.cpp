/*
 * Keeps button bindings in step with the list of user macros when one is deleted. One rule maps an
 * old code to its new one, and it is applied both to settings in memory and to the profile
 * sections of config.ini. Before a delete, the buttons that use the macro can be collected and
 * turned into a question in the user's language.
 */
#include "settings/MacroBindings.h"

#include "settings/ConfigFile.h"
#include "settings/FunctionCodes.h"
#include "settings/IniFile.h"

namespace kestran {

namespace {
constexpr int kCodeCapacity = 5;  // as LoadProfile reads K0..K5
const char* const kInitSection = "Init";

std::string SlotKey(int slot) {
  return "K" + std::to_string(slot);
}
}  // namespace

// With macro 2 of 5 deleted, code 43 becomes None, 44 becomes 43 and 45 becomes 44, while 41, 42
// and 46 stay. Codes outside the user macro range pass through unchanged.
int CodeAfterMacroDelete(int code, int deleted, int count) {
  if (code < FunctionCode::FirstUserMacro || code > FunctionCode::LastUserMacro) return code;
  const int macro = code - FunctionCode::FirstUserMacro;
  if (macro == deleted) return FunctionCode::None;
  if (macro > deleted && macro < count) return code - 1;
  return code;
}

void RenumberBindings(ProfileSettings& settings, int deleted, int count) {
  for (auto& k : settings.K) k = CodeAfterMacroDelete(k, deleted, count);
}

bool RenumberConfigBindings(const std::string& configPath, int deleted, int count,
                            const std::string& stamp) {
  IniEditor ini(configPath);
  // Codes are read from a snapshot of the editor's own text, so the values tested come from the
  // same content that Commit writes back.
  const IniSnapshot before = IniSnapshot::FromText(ini.Text());
  for (int profile = kFirstBoundProfile; profile <= kLastBoundProfile; ++profile) {
    const std::string section = ProfileSection(profile);
    for (int slot = 0; slot < kButtonSlots; ++slot) {
      const std::string key = SlotKey(slot);
      // A missing key reads as 0 and stays missing.
      if (before.Read(section, key, kCodeCapacity).empty()) continue;
      const int code = before.ReadInt(section, key, kCodeCapacity);
      const int renumbered = CodeAfterMacroDelete(code, deleted, count);
      if (renumbered != code) ini.WriteInt(section, key, renumbered);
    }
  }
  // The stamp is written even when no binding changed. It matters because the renumbering must not
  // run twice for one delete: in the case of macro 2 of 5, a second pass would move a code already
  // lowered from 45 to 44 on to 43.
  ini.Write(kInitSection, kRenumberStampKey, stamp);
  return ini.Commit();
}

std::vector<MacroUse> FindMacroUses(const std::string& configPath, int shownProfile,
                                    const ProfileSettings& shown, int macro) {
  const int code = FunctionCode::FirstUserMacro + macro;
  const IniSnapshot config = IniSnapshot::Load(configPath);
  std::vector<MacroUse> uses;
  for (int profile = 1; profile <= 5; ++profile) {
    for (int slot = 0; slot < kButtonSlots; ++slot) {
      // The shown profile is taken from memory so that a binding edited but not yet saved counts,
      // and one already replaced on the page does not.
      const int bound = profile == shownProfile
                            ? int(shown.K[size_t(slot)])
                            : config.ReadInt(ProfileSection(profile), SlotKey(slot), kCodeCapacity);
      if (bound == code) uses.push_back({profile, slot});
    }
  }
  return uses;
}

std::string DeleteUsedMacroQuestion(const std::string& macroName, const std::vector<MacroUse>& uses,
                                    LanguageMode language,
                                    const std::function<std::string(int slot)>& buttonName) {
  const bool en = IsEnglish(language);
  std::string list;
  for (size_t i = 0; i < uses.size(); ++i) {
    // A profile heading starts whenever the profile differs from the entry before, so uses must be
    // grouped by profile, as FindMacroUses returns them. Entries {1,0}, {1,2}, {3,4} read "Profile
    // 1: A, B; Profile 3: C".
    const bool newProfile = i == 0 || uses[i].profile != uses[i - 1].profile;
    if (newProfile) {
      if (i > 0) list += en ? "; " : "；";
      list += (en ? "Profile " : "配置") + std::to_string(uses[i].profile) + (en ? ": " : "：");
    } else {
      list += en ? ", " : "、";
    }
    list += buttonName(uses[i].slot);
  }
  if (en)
    return "The macro \"" + macroName + "\" is bound to these buttons: " + list +
           ".\nDelete it? These buttons will then do nothing.";
  return "宏“" + macroName + "”已设定给以下按键：" + list +
         "。\n删除此宏吗？删除后这些按键将没有功能。";
}

}  // namespace kestran
