#pragma once

#include <QMetaObject>
#include <functional>

#include "app/MacroPageControls.h"
#include "macro/MacroEditor.h"

namespace kestran {

// The macro editor over the advanced page's Qt controls. The user's choice in the macro list
// runs SelectMacro; selections made by the editor do not.
class MacroPage : public MacroEditorView {
 public:
  // `invalidate` repaints the main window. The controls must outlive the page.
  MacroPage(MacroPageControls& controls, MacroStore& store, std::function<void()> invalidate);
  ~MacroPage() override;
  MacroPage(const MacroPage&) = delete;
  MacroPage& operator=(const MacroPage&) = delete;

  MacroEditor& editor() { return editor_; }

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
  std::u16string NameText() const override;
  void SetNameText(const std::u16string& text) override;
  std::string RepeatText() const override;
  void SetRepeatText(const std::string& text) override;
  void SetRepeatEnabled(bool enabled) override;
  void Invalidate() override;

 private:
  MacroPageControls& controls_;
  std::function<void()> invalidate_;
  MacroEditor editor_;
  QMetaObject::Connection selectionChanged_;
};

}  // namespace kestran
