/*
 * Replaces the macro page's controls with vectors, strings and counters, and adds helpers that
 * make a slot's events comparable. The editor writes through the overrides, while a test reads the
 * public fields or sets them to play the user. Selecting through the methods leaves an existing
 * row or -1; fields set directly are not checked.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "macro/MacroEditor.h"

namespace kestran::test {

// The controls as plain data.
class FakeView : public MacroEditorView {
 public:
  void ClearMacroList() override {
    macros.clear();
    macroSel = -1;
  }
  void AddMacroRow(const std::u16string& name) override { macros.push_back(name); }
  // Drops the selection whichever row goes, so the caller has to select again. The row must exist,
  // since erase does not check it.
  void RemoveMacroRow(int row) override {
    macros.erase(macros.begin() + row);
    macroSel = -1;
  }
  int MacroRowCount() const override { return int(macros.size()); }
  // Throws on a bad row, a negative one included, whereas EventRowAt returns an empty string.
  std::u16string MacroRowText(int row) const override { return macros.at(size_t(row)); }
  int SelectedMacroRow() const override { return macroSel; }
  void SelectMacroRow(int row) override { macroSel = row >= 0 && row < MacroRowCount() ? row : -1; }
  void FocusMacroList() override {}
  void ClearEventList() override {
    events.clear();
    eventSel = -1;
  }
  void AddEventRow(const std::string& text) override { events.push_back(text); }
  int EventRowCount() const override { return int(events.size()); }
  void SelectEventRow(int row) override { eventSel = row >= 0 && row < EventRowCount() ? row : -1; }
  int SelectedEventRow() const override { return eventSel; }
  std::string EventRowAt(int row) const override {
    return row >= 0 && row < EventRowCount() ? events[size_t(row)] : std::string();
  }
  void FocusEventList() override { ++eventFocus; }
  // Opens nothing: a test counts the requests and writes the typed text into events itself.
  void RequestDelayEdit() override { ++delayEdits; }
  std::u16string NameText() const override { return name; }
  void SetNameText(const std::u16string& text) override { name = text; }
  std::string RepeatText() const override { return repeat; }
  void SetRepeatText(const std::string& text) override { repeat = text; }
  void SetRepeatEnabled(bool enabled) override { repeatEnabled = enabled; }
  void Invalidate() override { ++invalidations; }
  void ShowNote(PageNote shown) override { note = shown; }

  std::vector<std::u16string> macros;
  int macroSel = -1;
  std::vector<std::string> events;
  int eventSel = -1;
  std::u16string name;
  std::string repeat = "1";
  bool repeatEnabled = false;
  int invalidations = 0;
  int eventFocus = 0;
  int delayEdits = 0;
  PageNote note = PageNote::None;
};

// An event of a slot with its delay, comparable in expectations.
struct SlotEvent {
  uint8_t code;
  uint8_t action;
  uint16_t delay;
  bool operator==(const SlotEvent&) const = default;
};
// GoogleTest finds this by the argument's namespace, so it must stay beside SlotEvent. The casts
// make the bytes print as numbers, not characters.
inline void PrintTo(const SlotEvent& e, std::ostream* os) {
  *os << "{" << int(e.code) << "," << int(e.action) << "," << e.delay << "}";
}
// The events 0 .. eventCount - 1 of a slot.
inline std::vector<SlotEvent> EventsOf(const MacroSlot& s) {
  // Entries past eventCount are left out, so leftovers there cannot affect a comparison.
  std::vector<SlotEvent> out;
  for (int i = 0; i < s.eventCount; ++i)
    out.push_back({s.events[i].code, s.events[i].action, s.Delay(i)});
  return out;
}

}  // namespace kestran::test
