#include "macro/MacroEditor.h"

#include <algorithm>

#include "macro/KeyNames.h"
#include "macro/MacroFile.h"
#include "settings/IniFile.h"

namespace kestran {

namespace {
// macroNum as a count of list rows; values read from elsewhere may be out of range.
int UserMacroCount(const MacroStore& store) {
  return std::clamp<int>(store.macroNum, 0, kMaxUserMacros);
}
}  // namespace

std::string EventRowText(const MacroEvent& event) {
  std::string text = KeyName(event.code);
  if (event.action == kActionPress) text += "[↓]";
  if (event.action == kActionRelease) text += "[↑]";
  return text;
}

std::string DelayRowText(int delay) {
  return "    " + std::to_string(delay) + "ms";
}

int MacroEditor::ShownMacro() const {
  const int rows = view_.MacroRowCount();
  if (rows <= 0) return -1;
  const int selected = view_.SelectedMacroRow();
  if (selected >= 0 && selected < rows) return selected;
  return std::clamp<int>(store_.currentMacro, 0, rows - 1);
}

void MacroEditor::ResetState() {
  const int current = store_.currentMacro;
  const int count = IsMacroSlot(current) ? store_.userSlots[current].eventCount : 0;
  SelectedRow = count > 0 ? 2 * count - 2 : 0;
}

void MacroEditor::RefreshEventList(int slot) {
  DownCount = 0;
  UpCount = 0;
  view_.ClearEventList();
  if (!IsMacroSlot(slot)) return;
  const MacroSlot& s = store_.userSlots[slot];
  // A page shown again during a recording lists everything recorded so far.
  const int count = Recording && slot == RecordingSlot ? RecordedEvents : s.eventCount;
  if (count == 0) return;  // the repeat box keeps its text and state
  for (int i = 0; i < count; ++i) AppendEventRows(slot, i);
  if (s.repeatMode == 1) {
    view_.SetRepeatText(std::to_string(s.RepeatCount()));
    view_.SetRepeatEnabled(true);
  } else {
    view_.SetRepeatText("1");
    view_.SetRepeatEnabled(false);
  }
}

void MacroEditor::AppendEventRows(int slot, int i) {
  if (!IsMacroSlot(slot) || i < 0 || i >= kEventPositions) return;
  const MacroSlot& s = store_.userSlots[slot];
  if (i > 0) view_.AddEventRow(DelayRowText(s.Delay(i - 1)));
  const MacroEvent event = s.Event(i);
  view_.AddEventRow(EventRowText(event));
  if (event.action == kActionPress) ++DownCount;
  if (event.action == kActionRelease) ++UpCount;
  view_.Invalidate();
  view_.SelectEventRow(Recording ? view_.EventRowCount() - 1 : SelectedRow);
}

void MacroEditor::RefreshMacroList() {
  view_.ClearMacroList();
  const int count = UserMacroCount(store_);
  for (int i = 0; i < count; ++i) view_.AddMacroRow(MacroName(store_.userSlots[i]));
  if (count == 0) {
    // Nothing of a macro no longer in memory may stay on the page.
    ShowNoMacro();
    DownCount = 0;
    UpCount = 0;
    view_.ClearEventList();
    view_.Invalidate();
    return;
  }
  const int last = std::max(view_.MacroRowCount() - 1, 0);
  const int row = std::clamp<int>(store_.currentMacro, 0, last);
  {
    auto lock = store_.Edit();
    store_.currentMacro = row;
  }
  view_.SelectMacroRow(row);
  SelectMacro();
}

void MacroEditor::SelectMacro() {
  const int row = view_.SelectedMacroRow();
  if (row < 0) return;
  {
    auto lock = store_.Edit();
    store_.currentMacro = row;
  }
  view_.SetNameText(view_.MacroRowText(row));
  RefreshEventList(row);
}

void MacroEditor::AddMacro() {
  std::u16string text = view_.NameText();
  view_.FocusMacroList();
  // While recording the page stays on the macro being recorded.
  if (Recording || store_.macroNum >= kMaxUserMacros || text.empty()) return;
  // A long name is cut as the slot stores it, so that adding it again finds it.
  MacroSlot cut{};
  SetMacroName(cut, text);
  text = MacroName(cut);
  const int count = UserMacroCount(store_);
  const int found = FindMacroByName(store_, text);
  const bool added = found < 0 || found >= count;  // no macro has that name
  const int row = added ? count : found;
  {
    auto lock = store_.Edit();
    store_.currentMacro = row;
    if (added) {
      // A slot beyond macroNum may still hold an older macro (a larger file loaded before, a
      // recording dropped unsaved): a new macro starts empty, or it would play those events.
      MacroSlot& slot = store_.userSlots[row];
      SetMacroName(slot, text);
      slot.repeatMode = 0;
      slot.SetRepeatCount(1);
      slot.eventCount = 0;
      store_.macroNum = int16_t(count + 1);
    }
  }
  if (added) view_.AddMacroRow(text);
  view_.SelectMacroRow(row);
  // The page shows the selected macro: its name, its events and their counters.
  view_.SetNameText(view_.MacroRowText(row));
  if (added) {
    view_.SetRepeatText("1");
    view_.SetRepeatEnabled(false);
  }
  RefreshEventList(row);
  view_.Invalidate();
}

void MacroEditor::DeleteMacro() {
  const int rows = view_.MacroRowCount();
  if (Recording || rows == 0) return;
  const int k = ShownMacro();
  if (k < 0 || k >= rows) return;
  if (deleteHooks_.confirm && !deleteHooks_.confirm(k)) return;
  const int count = UserMacroCount(store_);
  const int j = k == 0 ? 0 : k - 1;
  {
    auto lock = store_.Edit();
    for (int s = k + 1; s < count; ++s) store_.userSlots[s - 1] = store_.userSlots[s];
    store_.currentMacro = j;
    if (deleteHooks_.renumber) deleteHooks_.renumber(k, count);
  }
  view_.RemoveMacroRow(k);
  view_.SelectMacroRow(j);
  if (view_.MacroRowCount() == 0) {
    ShowNoMacro();
  } else {
    view_.SetNameText(view_.MacroRowText(j));
  }
  {
    auto lock = store_.Edit();
    if (count > 0) {
      MacroSlot& old = store_.userSlots[count - 1];
      old.repeatMode = 0;
      old.SetRepeatCount(1);
      old.eventCount = 0;
    }
    store_.macroNum = int16_t(std::max(count - 1, 0));
  }
  RefreshEventList(j);
  if (deleteHooks_.deleted) deleteHooks_.deleted(k, count);
}

void MacroEditor::ShowNoMacro() {
  view_.SetNameText(u"");
  view_.SetRepeatText("1");
  view_.SetRepeatEnabled(false);
}

void MacroEditor::ApplyRepeatCount(const std::string& macroFilePath) {
  int32_t v = DecimalValue(view_.RepeatText());
  if (v < 1) {
    v = 1;
    view_.SetRepeatText("1");
  } else if (v > 65535) {
    v = 65535;
    view_.SetRepeatText("65535");
  }
  const int current = store_.currentMacro;
  if (IsMacroSlot(current)) {
    auto lock = store_.Edit();
    store_.userSlots[current].SetRepeatCount(uint16_t(v));
  }
  SaveUserMacroFile(macroFilePath, store_);
}

void MacroEditor::ToggleRepeatMode() {
  const int current = store_.currentMacro;
  if (!IsMacroSlot(current)) return;
  MacroSlot& s = store_.userSlots[current];
  if (s.repeatMode != 0) {
    {
      auto lock = store_.Edit();
      s.repeatMode = 0;
    }
    view_.SetRepeatText("1");
    view_.SetRepeatEnabled(false);
  } else {
    {
      auto lock = store_.Edit();
      s.repeatMode = 1;
    }
    view_.SetRepeatText(std::to_string(s.RepeatCount()));
    view_.SetRepeatEnabled(true);
  }
  view_.Invalidate();
}

}  // namespace kestran
