// Writes the shipped macro files with the program's own macro writer:
//
//   kestran-macro-data PROGRAM_DIR SKINS_DIR
//
// PROGRAM_DIR/constMacro.dat: the eight preset macros of function codes 31..38, in that order.
// SKINS_DIR/INI_EN/defMacro.dat, SKINS_DIR/INI_CN/defMacro.dat: the default user macros of
// each language; PROGRAM_DIR/Macro_EN.dat and Macro_CN.dat start as copies of them.

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "macro/MacroFile.h"
#include "macro/MacroStore.h"

using namespace kestran;

namespace {

// HID keyboard usages.
constexpr uint8_t kLeftCtrl = 224, kLeftShift = 225, kEnter = 40;
// HID usages number the letters without gaps from A = 4, so 'C' gives 6 and 'Z' gives 29. The
// argument must be an upper-case letter: 'a' would give 36, which is the usage of the digit 7.
constexpr uint8_t Letter(char c) {
  return uint8_t(4 + (c - 'A'));
}
constexpr uint16_t kDelay = kDefaultEventDelay;

struct Step {
  uint8_t code;
  uint8_t action;
};

// Resets the slot first, so nothing of its earlier content survives, then stores the steps from
// index 0, each with the same delay. The list has to fit slot.events, and its length has to fit
// the 8-bit eventCount.
void Fill(MacroSlot& slot, std::u16string_view name, std::initializer_list<Step> steps) {
  slot = MacroSlot{};
  SetMacroName(slot, name);
  slot.repeatMode = 0;
  slot.SetRepeatCount(1);
  int i = 0;
  for (const Step& s : steps) {
    slot.events[i] = {s.code, s.action};
    slot.SetDelay(i, kDelay);
    ++i;
  }
  slot.eventCount = uint8_t(i);
}

// Ctrl (+ Shift) + a letter, pressed and released in order.
void Shortcut(MacroSlot& slot, std::u16string_view name, char letter, bool shift = false) {
  // The modifiers enclose the letter and are released in reverse order, so they are still held
  // when the letter goes down. This takes four events, or six with Shift.
  const uint8_t key = Letter(letter);
  if (shift)
    Fill(slot, name,
         {{kLeftCtrl, kActionPress},
          {kLeftShift, kActionPress},
          {key, kActionPress},
          {key, kActionRelease},
          {kLeftShift, kActionRelease},
          {kLeftCtrl, kActionRelease}});
  else
    Fill(slot, name,
         {{kLeftCtrl, kActionPress},
          {key, kActionPress},
          {key, kActionRelease},
          {kLeftCtrl, kActionRelease}});
}

void TripleClick(MacroSlot& slot, std::u16string_view name) {
  Fill(slot, name,
       {{kMouseLeft, kActionPress},
        {kMouseLeft, kActionRelease},
        {kMouseLeft, kActionPress},
        {kMouseLeft, kActionRelease},
        {kMouseLeft, kActionPress},
        {kMouseLeft, kActionRelease}});
}

// SaveMacroFile's outcome is judged by whether the path exists afterwards, which is a second
// reason to remove the old file first. With the error_code overload, a file that was not there is
// no error and nothing is thrown.
bool Write(const std::string& path, const MacroStore& store) {
  std::error_code ec;
  std::filesystem::remove(path, ec);  // no records left over from an earlier, larger file
  SaveMacroFile(path, store);
  if (!std::filesystem::exists(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Returns 2 for a wrong argument count, 1 if a write failed and 0 otherwise. Only the language
// directories are created here; PROGRAM_DIR is expected to exist.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM_DIR SKINS_DIR\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1], skins = argv[2];
  std::filesystem::create_directories(skins + "/INI_EN");
  std::filesystem::create_directories(skins + "/INI_CN");
  bool ok = true;

  // Preset macros: slot k plays for function code 31 + k.
  static MacroStore presets;
  auto& p = presets.userSlots;
  Shortcut(p[0], u"Copy", 'C');
  Shortcut(p[1], u"Paste", 'V');
  Shortcut(p[2], u"Cut", 'X');
  Shortcut(p[3], u"Undo", 'Z');
  Shortcut(p[4], u"Redo", 'Y');
  Shortcut(p[5], u"Select all", 'A');
  Shortcut(p[6], u"Save", 'S');
  Shortcut(p[7], u"Find", 'F');
  presets.macroNum = kConstMacroCodes;
  // The &= still runs the writes that follow after one has failed, so each failed path gets its
  // own message.
  ok &= Write(program + "/constMacro.dat", presets);

  static MacroStore english;
  auto& e = english.userSlots;
  TripleClick(e[0], u"Triple click");
  Shortcut(e[1], u"New tab", 'T');
  Shortcut(e[2], u"Close tab", 'W');
  // G is released before it is pressed again, so the two presses count as separate keystrokes.
  Fill(e[3], u"Type gg",
       {{Letter('G'), kActionPress},
        {Letter('G'), kActionRelease},
        {Letter('G'), kActionPress},
        {Letter('G'), kActionRelease},
        {kEnter, kActionPress},
        {kEnter, kActionRelease}});
  // Matches the four slots filled above, indexes 0 to 3; adding a macro means raising it too.
  english.macroNum = 4;
  ok &= Write(skins + "/INI_EN/defMacro.dat", english);
  ok &= Write(program + "/Macro_EN.dat", english);

  static MacroStore chinese;
  auto& c = chinese.userSlots;
  TripleClick(c[0], u"三连击");
  Shortcut(c[1], u"新建标签页", 'T');
  Shortcut(c[2], u"关闭标签页", 'W');
  Shortcut(c[3], u"恢复关闭的标签页", 'T', true);
  chinese.macroNum = 4;
  ok &= Write(skins + "/INI_CN/defMacro.dat", chinese);
  ok &= Write(program + "/Macro_CN.dat", chinese);

  return ok ? 0 : 1;
}
