#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "macro/MacroEditor.h"
#include "macro/MacroStore.h"

namespace kestran {

class ShellServices;

enum class ContextCommand { None, InsertBefore, InsertAfter, ModifyDelay, Delete };

// One entry of the event list's context menu, in menu order. depth 0 is the popup the list
// shows (its title is not shown), depth 1 its items, and so on. Popups have id -1. Both
// languages share the structure; the ids differ.
struct ContextMenuEntry {
  int depth;
  const char* english;
  const char* chinese;
  int32_t englishId;
  int32_t chineseId;
  ContextCommand command;
  uint8_t code;    // mouse button of an insert
  uint8_t action;  // press or release of an insert
};

// The whole menu tree: one popup with 22 items.
std::span<const ContextMenuEntry> ContextMenuEntries();

// The entry of a command id of either language; nullptr for other ids.
const ContextMenuEntry* ContextMenuEntryForId(int32_t id);

// Row under a point of the event list: (h * s + y) / h for row height h, first visible row s
// and y from the top of the list's client area; 0 when h is 0.
int ContextRowAt(int rowHeight, int scrollRow, int y);

// The delay a row's text gives: the part before the first "ms" as a decimal number, so that
// "80ms" gives 80, "250" 250 and an unchanged "    30ms" 30. Numbers beyond the 16-bit field
// give 0 or 65535; text that is not a number gives nothing (the delay stays as it was).
std::optional<uint16_t> DelayValueOfRowText(const std::string& text);

// The event list's context menu commands and the delay editor's commit, on the
// user-interface thread.
class EventContext {
 public:
  EventContext(MacroStore& store, MacroEditor& editor, MacroEditorView& view, ShellServices& shell)
      : store_(store), editor_(editor), view_(view), shell_(shell) {}

  // A right-button release inside the event list at client y: selects the row there and
  // takes the macro and event the commands act on. True when the menu is to be shown.
  // Does nothing while recording.
  bool RightButtonUp(int rowHeight, int scrollRow, int y);
  // A menu command (an id of either language).
  void RunCommand(int32_t id);
  // The in-place editor asks to open over `row`: only a delay row of the macro shown, and not
  // while recording. Remembers the macro and row the edit belongs to.
  bool BeginDelayEdit(int row);
  // The in-place editor over `row` has closed: that row's text becomes the delay of the event
  // before it, in the macro the edit began in.
  void CommitDelayEdit(int row);

  int ContextSlot = -1;
  int ContextEvent = 0;
  int ContextRowCount = 0;
  // The open delay edit: its macro (-1: none) and row.
  int EditSlot = -1;
  int EditRow = -1;

 private:
  MacroStore& store_;
  MacroEditor& editor_;
  MacroEditorView& view_;
  ShellServices& shell_;
};

}  // namespace kestran
