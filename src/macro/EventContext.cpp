/*
 * Carries out the context menu of a macro's event list: inserting, deleting and changing delays.
 * The list shows two rows per event, the event on the even row and its delay on the odd one, so
 * row / 2 is the event's index throughout. RightButtonUp records macro, event and row count under
 * the click, and RunCommand later acts on that record. BeginDelayEdit and CommitDelayEdit bracket
 * an edit in the same way through EditSlot and EditRow. After a change the list is rebuilt from
 * the store.
 */
#include "macro/EventContext.h"

#include <algorithm>
#include <iterator>

#include "settings/IniFile.h"

namespace kestran {

namespace {
using C = ContextCommand;
// Stands in both id columns of rows that run no command.
constexpr int32_t kPopup = -1;

// Texts as the menus give them, trailing blanks included.
constexpr ContextMenuEntry kEntries[] = {
    {0, "Menu_Event", "事件菜单", kPopup, kPopup, C::None, 0, 0},
    {1, "Add Forward", "项前插入    ", kPopup, kPopup, C::None, 0, 0},
    {2, "Left Button", "左键    ", kPopup, kPopup, C::None, 0, 0},
    {3, "Down ", "向下    ", 32802, 32817, C::InsertBefore, kMouseLeft, kActionPress},
    {3, "Up", "向上", 32803, 32818, C::InsertBefore, kMouseLeft, kActionRelease},
    {2, "Right Button", "右键", kPopup, kPopup, C::None, 0, 0},
    {3, "Down", "向下    ", 32804, 32820, C::InsertBefore, kMouseRight, kActionPress},
    {3, "Up", "向上", 32805, 32821, C::InsertBefore, kMouseRight, kActionRelease},
    {2, "Mid Button", "中键", kPopup, kPopup, C::None, 0, 0},
    {3, "Down", "向下    ", 32806, 32823, C::InsertBefore, kMouseMiddle, kActionPress},
    {3, "Up", "向上", 32807, 32824, C::InsertBefore, kMouseMiddle, kActionRelease},
    {1, "Add Backward", "项后插入", kPopup, kPopup, C::None, 0, 0},
    {2, "Left Button", "左键   ", kPopup, kPopup, C::None, 0, 0},
    {3, "Down ", "向下  ", 32809, 32829, C::InsertAfter, kMouseLeft, kActionPress},
    {3, "Up", "向上", 32810, 32830, C::InsertAfter, kMouseLeft, kActionRelease},
    {2, "Right Button", "右键   ", kPopup, kPopup, C::None, 0, 0},
    {3, "Down", "向下   ", 32811, 32831, C::InsertAfter, kMouseRight, kActionPress},
    {3, "Up", "向上", 32812, 32832, C::InsertAfter, kMouseRight, kActionRelease},
    {2, "Mid Button", "中键   ", kPopup, kPopup, C::None, 0, 0},
    {3, "Down", "向下   ", 32813, 32833, C::InsertAfter, kMouseMiddle, kActionPress},
    {3, "Up", "向上", 32814, 32834, C::InsertAfter, kMouseMiddle, kActionRelease},
    {1, "Modify Delay", "修改延迟", 32780, 32835, C::ModifyDelay, 0, 0},
    {1, "Delete", "删除", 32781, 32836, C::Delete, 0, 0},
};
static_assert(std::size(kEntries) == 23);
}  // namespace

std::span<const ContextMenuEntry> ContextMenuEntries() {
  return kEntries;
}

const ContextMenuEntry* ContextMenuEntryForId(int32_t id) {
  // Without this, -1 would match the first popup row. Either language's id finds the same entry:
  // 32809 and 32829 both insert a left press after.
  if (id == kPopup) return nullptr;
  for (const ContextMenuEntry& e : kEntries)
    if (e.englishId == id || e.chineseId == id) return &e;
  return nullptr;
}

int ContextRowAt(int rowHeight, int scrollRow, int y) {
  if (rowHeight == 0) return 0;
  // With rows 20 high, scrolled by 3, y = 45 gives (60 + 45) / 20 = row 5.
  return (rowHeight * scrollRow + y) / rowHeight;
}

std::optional<uint16_t> DelayValueOfRowText(const std::string& text) {
  const size_t ms = text.find("ms");
  const std::string number = ms == std::string::npos ? text : text.substr(0, ms);
  // A number as DecimalValue reads it: blanks, an optional sign, then at least one digit.
  size_t i = number.find_first_not_of(" \t\n\v\f\r");
  if (i != std::string::npos && (number[i] == '+' || number[i] == '-')) ++i;
  if (i == std::string::npos || i >= number.size() || number[i] < '0' || number[i] > '9')
    return std::nullopt;
  // "120ms" gives 120, "-5ms" gives 0 and "70000ms" gives 65535; "ms" alone was turned away above,
  // so it is not taken for a delay of 0.
  return uint16_t(std::clamp<int32_t>(DecimalValue(number), 0, 65535));
}

bool EventContext::RightButtonUp(int rowHeight, int scrollRow, int y) {
  if (editor_.Recording) return false;
  const int r = ContextRowAt(rowHeight, scrollRow, y);
  editor_.SelectedRow = r;
  view_.SelectEventRow(r);
  ContextRowCount = view_.EventRowCount();
  // An empty list still shows the menu, since that is how a first event gets in.
  const bool show = r < ContextRowCount || ContextRowCount == 0;
  ContextEvent = view_.SelectedEventRow() / 2;  // -1 (no row) gives 0 as well
  // The macro shown, also when a click on empty list space took the selection away.
  const int macro = editor_.ShownMacro();
  // -1 marks that no macro is shown, and RunCommand then does nothing; larger indexes are held to
  // the last user macro.
  ContextSlot = macro < 0 ? -1 : (macro > kMaxUserMacros - 1 ? kMaxUserMacros - 1 : macro);
  return show;
}

void EventContext::RunCommand(int32_t id) {
  const ContextMenuEntry* entry = ContextMenuEntryForId(id);
  if (!entry || editor_.Recording || ContextSlot == -1) return;
  int& selected = editor_.SelectedRow;
  switch (entry->command) {
    case C::InsertBefore:
      if (InsertEvent(store_, ContextSlot, ContextEvent, entry->code, entry->action, shell_))
        selected += 2;
      editor_.RefreshEventList(ContextSlot);
      break;
    case C::InsertAfter:
      if (view_.EventRowCount() > 0) {
        // The selection moves on to the new event, keeping its half of the pair.
        if (InsertEvent(store_, ContextSlot, ContextEvent + 1, entry->code, entry->action, shell_))
          selected += 2;
      } else {
        InsertEvent(store_, ContextSlot, 0, entry->code, entry->action, shell_);
        selected = 0;
      }
      editor_.RefreshEventList(ContextSlot);
      break;
    case C::ModifyDelay:
      // Only odd rows hold a delay.
      if (ContextRowCount != 0 && selected % 2 != 0) view_.RequestDelayEdit();
      break;
    case C::Delete:
      DeleteEvent(store_, ContextSlot, ContextEvent);
      // Steps back one event: row 5 becomes 3, and rows 0 to 2 become 0.
      selected = selected > 2 ? selected - 2 : 0;
      editor_.RefreshEventList(ContextSlot);
      break;
    case C::None:
      break;
  }
}

bool EventContext::BeginDelayEdit(int row) {
  const int slot = editor_.ShownMacro();
  if (editor_.Recording || slot < 0 || slot >= kMaxUserMacros) return false;
  // Takes only a delay row within the list.
  if (row < 0 || row % 2 == 0 || row >= view_.EventRowCount()) return false;
  EditSlot = slot;
  EditRow = row;
  editor_.SelectedRow = row;
  return true;
}

void EventContext::CommitDelayEdit(int row) {
  if (EditSlot == -1 || row != EditRow) return;
  const int slot = EditSlot;
  // Cleared before the list is rebuilt, so a second commit for the same row stops at the check
  // above.
  EditSlot = -1;
  EditRow = -1;
  if (const std::optional<uint16_t> value = DelayValueOfRowText(view_.EventRowAt(row)))
    SetEventDelay(store_, slot, row / 2, *value);
  // Rebuilt also when nothing was stored, so that the row shows the delay again.
  if (slot == editor_.ShownMacro()) editor_.RefreshEventList(slot);
}

}  // namespace kestran
