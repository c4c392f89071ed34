/*
 * Converts macro slots to and from fixed-width decimal records in an INI section, and tracks
 * whether the user macros differ from their saved file. Loading parses records outside the store's
 * lock and copies the finished slots in under it; saving formats the slots and commits them
 * together with their count. Records hold virtual keys while slots hold usages, so each direction
 * translates the event codes. After a successful save of the user file, an image of the macros is
 * kept for later comparison.
 */
#include "macro/MacroFile.h"

#include <cstdio>
#include <vector>

#include "macro/KeyNames.h"
#include "settings/IniFile.h"
#include "settings/ShellServices.h"

namespace kestran {

namespace {

constexpr int kCountCapacity = 3;
constexpr int kRecordCapacity = kMacroRecordLength + 1;
// Fields 0..39 are the name and 40..43 the repeat settings and event count. Events follow with
// four fields each, so event 2 starts at field 44 + 8 = 52, character 156.
constexpr int kEventFieldsStart = 44;

// Fields are counted in characters; any non-ASCII character becomes one non-digit, so the
// three-character windows fall where they would on the text's characters.
std::string OneBytePerCharacter(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (unsigned char c : utf8) {
    // Continuation bytes are dropped: "é" (C3 A9) becomes a single '?', and the fields after it
    // keep their offsets.
    if (c < 0x80)
      out.push_back(char(c));
    else if ((c & 0xC0) != 0x80)
      out.push_back('?');
  }
  return out;
}

int ClampCount(int32_t n, int most) {
  return n < 0 ? 0 : (n > most ? most : n);
}

// Reads macroNum and records 0..n-1 of one file into `slots`; returns n (clamped).
int LoadSlots(const std::string& path, std::array<MacroSlot, kStoreSlots>& slots, int most,
              MacroStore& store, ShellServices& shell) {
  const IniSnapshot ini = IniSnapshot::Load(path);
  // Whatever kept the file from being read (a folder in its place, permissions), the user sees
  // the missing-file message; the read's warning line gives the reason.
  if (!ini.exists()) shell.ShowMessage(Messages::kFileNotFound);
  const int n = ClampCount(ini.ReadInt(kMacroSection, kMacroCountKey, kCountCapacity), most);
  // Parsing into a local copy keeps the lock short and half-read macros out of the store. Slots
  // from n upwards keep their old contents.
  std::vector<MacroSlot> loaded(size_t(n), MacroSlot{});
  for (int k = 0; k < n; ++k)
    ParseMacroRecord(ini.Read(kMacroSection, std::to_string(k), kRecordCapacity),
                     loaded[size_t(k)]);
  auto lock = store.Edit();
  for (int k = 0; k < n; ++k) slots[size_t(k)] = loaded[size_t(k)];
  return n;
}

}  // namespace

// Expects 0..999: 7 gives "007", 42 "042" and 200 "200". A negative or larger value would be wider
// than three characters and shift every field after it.
std::string FormatField(int value) {
  char text[16];
  if (value < 10)
    std::snprintf(text, sizeof text, "00%d", value);
  else if (value < 100)
    std::snprintf(text, sizeof text, "0%d", value);
  else
    std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string FormatMacroRecord(const MacroSlot& slot) {
  std::string record;
  record.reserve(kMacroRecordLength);
  for (uint8_t byte : slot.name) record += FormatField(byte);
  record += FormatField(slot.repeatMode);
  record += FormatField(slot.repeatCountLow);
  record += FormatField(slot.repeatCountHigh);
  record += FormatField(slot.eventCount);
  // All positions are written, whatever eventCount says, so the record's length does not depend on
  // the macro.
  for (int k = 0; k < kEventPositions; ++k) {
    // A press of A is held as usage 4 and written as virtual key 65, "065".
    record += FormatField(UsageToVk(slot.events[k].code));
    record += FormatField(slot.events[k].action);
    record += FormatField(slot.delays[k][0]);
    record += FormatField(slot.delays[k][1]);
  }
  return record;
}

// Overwrites every field of the slot. Fields past the end of the text read as 0, so an empty
// record gives a slot of zeros and a short one keeps what it has.
void ParseMacroRecord(std::string_view record, MacroSlot& slot) {
  const std::string text = OneBytePerCharacter(record);
  auto field = [&](int d) -> uint8_t {
    const size_t start = size_t(3 * d);
    if (start >= text.size()) return 0;
    // Values above 255 lose their high bits: "300" is stored as 44.
    return uint8_t(DecimalValue(std::string_view(text).substr(start, 3)) & 0xFF);
  };
  for (int d = 0; d < kNameBytes; ++d) slot.name[d] = field(d);
  slot.repeatMode = field(40);
  slot.repeatCountLow = field(41);
  slot.repeatCountHigh = field(42);
  slot.eventCount = field(43);
  for (int k = 0; k < kEventPositions; ++k) {
    const int d = kEventFieldsStart + 4 * k;
    slot.events[k].code = VkToUsage(field(d));
    slot.events[k].action = field(d + 1);
    slot.delays[k][0] = field(d + 2);
    slot.delays[k][1] = field(d + 3);
  }
}

void LoadMacroFile(const std::string& path, MacroStore& store, ShellServices& shell) {
  const int n = LoadSlots(path, store.userSlots, kMaxUserMacros, store, shell);
  auto lock = store.Edit();
  store.macroNum = int16_t(n);
  // The last macro loaded becomes the current one; 0 stands in when there is none.
  store.currentMacro = n >= 1 ? n - 1 : 0;
}

void LoadConstMacroFile(const std::string& path, MacroStore& store, ShellServices& shell) {
  const int n = LoadSlots(path, store.constSlots, kMaxConstMacros, store, shell);
  auto lock = store.Edit();
  store.constMacroNum = int16_t(n);
}

// True only when the commit succeeds. Nothing here removes records numbered n or higher; the
// stored count keeps a load from reading them. Keys in `extra` share the section, so they must
// differ from the count key and the record numbers.
bool SaveMacroFile(const std::string& path, const MacroStore& store,
                   const std::vector<std::pair<std::string, std::string>>& extra) {
  const int n = ClampCount(store.macroNum, kMaxUserMacros);
  IniEditor ini(path);
  ini.WriteInt(kMacroSection, kMacroCountKey, n);
  for (int k = 0; k < n; ++k)
    ini.Write(kMacroSection, std::to_string(k), FormatMacroRecord(store.userSlots[size_t(k)]));
  for (const auto& [key, value] : extra) ini.Write(kMacroSection, key, value);
  return ini.Commit();
}

// The count, then the raw bytes of each slot. Event positions beyond eventCount are compared too,
// whereas currentMacro is left out, so selecting another macro is no change.
std::string UserMacrosImage(const MacroStore& store) {
  const int n = ClampCount(store.macroNum, kMaxUserMacros);
  std::string image(1, char(n));
  for (int k = 0; k < n; ++k) {
    const auto* bytes = reinterpret_cast<const char*>(&store.userSlots[size_t(k)]);
    image.append(bytes, sizeof(MacroSlot));
  }
  return image;
}

void MarkUserMacrosSaved(MacroStore& store) {
  store.userFileImage = UserMacrosImage(store);
  // Saving alters the image but not the slots; without a new generation, UserMacrosUnsaved would
  // go on giving its answer from before the save.
  ++store.generation;
}

// False as long as no image has been taken, since there is nothing to compare with.
bool UserMacrosUnsaved(const MacroStore& store) {
  // Asked on every paint: the images are compared once per change of the store.
  if (!store.unsavedAnswer || store.unsavedAnswer->first != store.generation)
    store.unsavedAnswer = {store.generation,
                           store.userFileImage && *store.userFileImage != UserMacrosImage(store)};
  return store.unsavedAnswer->second;
}

bool SaveUserMacroFile(const std::string& path, MacroStore& store) {
  // On failure the old image stays, so the changes still count as unsaved.
  if (!SaveMacroFile(path, store)) return false;
  MarkUserMacrosSaved(store);
  return true;
}

void RestoreDefaultMacros(const Paths& paths, LanguageMode language, MacroStore& store,
                          ShellServices& shell, const std::function<void()>& afterLoad) {
  LoadMacroFile(paths.DefaultMacroFile(language), store, shell);
  // Runs between load and save, so whatever it changes in the macros goes into the user's file as
  // well.
  if (afterLoad) afterLoad();
  SaveUserMacroFile(paths.UserMacroFile(language), store);
}

// Replaces the macros in memory only; the user's file and the saved image stay as they were.
void ImportMacros(const std::string& path, MacroStore& store, ShellServices& shell) {
  LoadMacroFile(path, store, shell);
}

// Leaves out MarkUserMacrosSaved, because a copy written elsewhere does not make the user's own
// file current.
void ExportMacros(const std::string& path, const MacroStore& store) {
  SaveMacroFile(path, store);
}

}  // namespace kestran
