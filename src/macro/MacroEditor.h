#pragma once

#include <functional>
#include <string>

#include "macro/MacroStore.h"

namespace kestran {

// Short notes the macro page shows about the recorder (texts by language: the page's).
enum class PageNote {
  None,
  RecordingFull,     // the recording reached its limits and stopped
  KeyboardBusy,      // another program holds the keyboard: the recording did not start
  KeyNotRecordable,  // a key without a macro code was pressed while recording
  StoppedForDialog,  // the recording stopped because the program opened a dialog
  RecordingStopped,  // the program stopped the recording (window hidden, macros replaced)
};

// The macro page's controls as the editor sees them. Selections made through this interface
// never notify the editor back (only the user's choice in the macro list runs SelectMacro).
class MacroEditorView {
 public:
  virtual ~MacroEditorView() = default;

  // The list of user macro names.
  virtual void ClearMacroList() = 0;
  virtual void AddMacroRow(const std::u16string& name) = 0;
  virtual void RemoveMacroRow(int row) = 0;
  virtual int MacroRowCount() const = 0;
  virtual std::u16string MacroRowText(int row) const = 0;
  virtual int SelectedMacroRow() const = 0;  // -1: none
  virtual void SelectMacroRow(int row) = 0;
  virtual void FocusMacroList() = 0;

  // The event rows (UTF-8).
  virtual void ClearEventList() = 0;
  virtual void AddEventRow(const std::string& text) = 0;
  virtual int EventRowCount() const = 0;
  // A row outside the list leaves no row selected.
  virtual void SelectEventRow(int row) = 0;
  virtual int SelectedEventRow() const = 0;  // -1: none
  virtual std::string EventRowAt(int row) const = 0;
  virtual void FocusEventList() = 0;
  // Opens the in-place editor over the selected row (the event list's character code 1).
  virtual void RequestDelayEdit() = 0;

  virtual std::u16string NameText() const = 0;
  virtual void SetNameText(const std::u16string& text) = 0;
  virtual std::string RepeatText() const = 0;
  virtual void SetRepeatText(const std::string& text) = 0;
  virtual void SetRepeatEnabled(bool enabled) = 0;

  // The whole main window is to be repainted (the counters changed).
  virtual void Invalidate() = 0;
  // Shows a note on the page (None clears it).
  virtual void ShowNote(PageNote note) = 0;
};

// Text of the event row of `event`: its key name, then "[↓]" for a press or "[↑]" for a
// release.
std::string EventRowText(const MacroEvent& event);
// Text of a delay row: "    30ms".
std::string DelayRowText(int delay);

// The macro page's editing of the user macros, on the user-interface thread. Every change of
// the store is made under its lock.
class MacroEditor {
 public:
  MacroEditor(MacroStore& store, MacroEditorView& view) : store_(store), view_(view) {}

  // What deleting a user macro asks of the rest of the program: buttons name user macros by
  // number, and the numbers of the later macros drop by one. Empty functions do nothing.
  struct DeleteHooks {
    // Before anything changes: false keeps user macro `macro` (the user declined).
    std::function<bool(int macro)> confirm;
    // Called with the store's lock held, right after the slots moved: the bindings in memory
    // follow, so a press played at any moment finds the macro it played before.
    std::function<void(int deleted, int count)> renumber;
    // After the delete: the files follow.
    std::function<void(int deleted, int count)> deleted;
  };
  void SetDeleteHooks(DeleteHooks hooks) { deleteHooks_ = std::move(hooks); }

  // Rebuilds the event rows of user slot `slot` and shows its repeat settings.
  void RefreshEventList(int slot);
  // The delay row of event i - 1 (when i > 0) and the event row of event i.
  void AppendEventRows(int slot, int i);
  // Without user macros the name, event and repeat controls are emptied.
  void RefreshMacroList();
  // The user chose a row of the macro list.
  void SelectMacro();
  // Page buttons. Neither acts while recording.
  void AddMacro();
  void DeleteMacro();
  // Stores the repeat count of the current macro and saves the user macros to `macroFilePath`.
  void ApplyRepeatCount(const std::string& macroFilePath);
  void ToggleRepeatMode();

  // The event row chosen last; at start-up the last event of the current macro.
  int SelectedRow = 0;
  // Press and release rows added since the last rebuild or recording start.
  int DownCount = 0;
  int UpCount = 0;
  // Set by the recorder while it records.
  bool Recording = false;
  // The slot a recording goes into and the events recorded so far. The slot's eventCount
  // stays as it was until Stop (playback never sees a half-made recording), so the rows of
  // that slot are built from this count while recording.
  int RecordingSlot = -1;
  int RecordedEvents = 0;

  // Repaints the main window.
  void Invalidate() { view_.Invalidate(); }
  void ShowNote(PageNote note) { view_.ShowNote(note); }

  // The macro the page shows, which Record and the context commands act on: the selected row
  // of the macro list, else currentMacro; -1 when the list is empty.
  int ShownMacro() const;

  // Start-up: SelectedRow at the last event row of currentMacro (0 without events).
  void ResetState();

 private:
  // The controls of a page without macros: no name, no events, "1" in a disabled repeat box.
  void ShowNoMacro();

  MacroStore& store_;
  MacroEditorView& view_;
  DeleteHooks deleteHooks_;
};

}  // namespace kestran
