// Macro files. Input: a macro file. Properties: the count stays in range; load, save into a
// new file, load again gives the same macros; a save into the read file keeps its other keys.
#include "FuzzSupport.h"
#include "macro/MacroFile.h"
#include "settings/IniFile.h"

using namespace kestran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("Macro_EN.dat", fuzz::AsText(data, size));
  fuzz::CountingShell shell;
  MacroStore store;
  LoadMacroFile(path, store, shell);
  LoadConstMacroFile(path, store, shell);
  fuzz::Check(shell.messages == 0, "an existing file shows no message");
  fuzz::Check(store.macroNum >= 0 && store.macroNum <= kMaxUserMacros, "macroNum in range");
  fuzz::Check(store.constMacroNum >= 0 && store.constMacroNum <= kMaxConstMacros,
              "constMacroNum in range");

  const std::string copy = fuzz::Folder() + "/copy.dat";
  std::filesystem::remove(copy);
  SaveMacroFile(copy, store);
  MacroStore again;
  LoadMacroFile(copy, again, shell);
  fuzz::Check(again.macroNum == store.macroNum, "macroNum round trip");
  for (int k = 0; k < store.macroNum; ++k)
    fuzz::Check(FormatMacroRecord(again.userSlots[size_t(k)]) ==
                    FormatMacroRecord(store.userSlots[size_t(k)]),
                "macro round trip");

  const IniSnapshot before = IniSnapshot::Load(path);
  SaveMacroFile(path, store);
  const IniSnapshot after = IniSnapshot::Load(path);
  before.ForEachValue(
      [&](const std::string& section, const std::string& key, const std::string& value) {
        if (section == "macros" && key.find_first_not_of("0123456789") == std::string::npos) return;
        if (section == "macros" && key == "macronum") return;
        fuzz::Check(after.Read(section, key, 1 << 20) == value, "other keys stay");
      });
  return 0;
}
