#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>

#include "app/MacroPageControls.h"
#include "app/OwnerDrawnMenuWidget.h"
#include "macro/EventContext.h"
#include "macro/MacroEditor.h"
#include "macro/MacroRecorder.h"
#include "macro/qt/RecorderKeyboard.h"
#include "settings/ProgramState.h"
#include "settings/ShellServices.h"

namespace kestran {

// The event list's context menu of a language: one popup holding the insert, delay and delete
// commands, drawn by the program.
MenuResource EventMenuResource(LanguageMode mode);

// Whether a key press asks for a context menu: the Menu key, or Shift+F10.
bool IsContextMenuKey(int key, Qt::KeyboardModifiers modifiers);

// The text of a page note in a language (UTF-8); empty for PageNote::None.
std::string PageNoteText(PageNote note, LanguageMode mode);

// The macro editor, the recorder and the event list's context menu over the advanced page's
// Qt controls. The user's choice in the macro list runs SelectMacro; selections made by the
// editor do not.
class MacroPage : public MacroEditorView {
 public:
  // `invalidate` repaints the main window; `shell` shows the editor's messages. The controls
  // and the shell must outlive the page.
  MacroPage(MacroPageControls& controls, MacroStore& store, ShellServices& shell,
            std::function<void()> invalidate, MacroRecorder::Clock clock = SteadyClockMs);
  ~MacroPage() override;
  MacroPage(const MacroPage&) = delete;
  MacroPage& operator=(const MacroPage&) = delete;

  // The store the page edits.
  MacroStore& store() { return store_; }
  MacroEditor& editor() { return editor_; }
  MacroRecorder& recorder() { return recorder_; }
  EventContext& context() { return context_; }
  RecorderKeyboard& keyboard() { return *keyboard_; }
  // Loads the context menu of the language (start-up and language switch); the page's note
  // follows the language too.
  void BuildContextMenu(LanguageMode mode);
  // The popup shown on a right click; nullptr before BuildContextMenu.
  QMenu* ContextPopup() const { return contextMenu_.Popup(0); }
  // A right-button release at a point of the event list's viewport; shows the menu there when
  // the context allows it and runs the chosen command.
  void OnEventListRightButtonUp(QPoint viewportPoint);
  // The keyboard's way to the same menu (the Menu key or Shift+F10 in the event list): opens it
  // for the selected row (the current one when none is selected), placed on that row, as a
  // right click there does.
  void OpenContextMenuFromKeyboard();

  void ClearMacroList() override;
  void AddMacroRow(const std::u16string& name) override;
  void RemoveMacroRow(int row) override;
  int MacroRowCount() const override;
  std::u16string MacroRowText(int row) const override;
  int SelectedMacroRow() const override;
  void SelectMacroRow(int row) override;
  void FocusMacroList() override;
  void ClearEventList() override;
  void AddEventRow(const std::string& text) override;
  int EventRowCount() const override;
  void SelectEventRow(int row) override;
  int SelectedEventRow() const override;
  std::string EventRowAt(int row) const override;
  void FocusEventList() override;
  void RequestDelayEdit() override;
  std::u16string NameText() const override;
  void SetNameText(const std::u16string& text) override;
  std::string RepeatText() const override;
  void SetRepeatText(const std::string& text) override;
  void SetRepeatEnabled(bool enabled) override;
  void Invalidate() override;
  void ShowNote(PageNote note) override;
  PageNote Note() const { return note_; }

 private:
  MacroPageControls& controls_;
  MacroStore& store_;
  LanguageMode language_ = LanguageMode::Chinese;
  PageNote note_ = PageNote::None;
  std::function<void()> invalidate_;
  MacroEditor editor_;
  std::unique_ptr<RecorderKeyboard> keyboard_;
  MacroRecorder recorder_;
  EventContext context_;
  OwnerDrawnMenu contextMenu_;
  std::unique_ptr<QObject> rightButtonFilter_;
  std::unique_ptr<QObject> menuKeyFilter_;
  QMetaObject::Connection selectionChanged_;
  QMetaObject::Connection editFinished_;
};

}  // namespace kestran
