#include "app/MacroPage.h"

#include <QSignalBlocker>

namespace kestran {

namespace {
// Selects `row` of `list`, or nothing when it is outside the list, without notifications.
void SelectRow(QListWidget& list, int row) {
  const QSignalBlocker blocker(list);
  list.clearSelection();
  if (row >= 0 && row < list.count())
    list.setCurrentRow(row);
  else
    list.setCurrentRow(-1);
}
}  // namespace

MacroPage::MacroPage(MacroPageControls& controls, MacroStore& store,
                     std::function<void()> invalidate)
    : controls_(controls), invalidate_(std::move(invalidate)), editor_(store, *this) {
  selectionChanged_ = QObject::connect(&controls_.MacroList, &QListWidget::itemSelectionChanged,
                                       &controls_.MacroList, [this] { editor_.SelectMacro(); });
}

MacroPage::~MacroPage() {
  QObject::disconnect(selectionChanged_);
}

void MacroPage::ClearMacroList() {
  const QSignalBlocker blocker(controls_.MacroList);
  controls_.MacroList.clear();
}
void MacroPage::AddMacroRow(const std::u16string& name) {
  const QSignalBlocker blocker(controls_.MacroList);
  controls_.MacroList.addItem(QString::fromStdU16String(name));
}
void MacroPage::RemoveMacroRow(int row) {
  const QSignalBlocker blocker(controls_.MacroList);
  delete controls_.MacroList.takeItem(row);
}
int MacroPage::MacroRowCount() const {
  return controls_.MacroList.count();
}
std::u16string MacroPage::MacroRowText(int row) const {
  const QListWidgetItem* item = controls_.MacroList.item(row);
  return item ? item->text().toStdU16String() : std::u16string();
}
int MacroPage::SelectedMacroRow() const {
  const QList<QListWidgetItem*> selected = controls_.MacroList.selectedItems();
  return selected.isEmpty() ? -1 : controls_.MacroList.row(selected.first());
}
void MacroPage::SelectMacroRow(int row) {
  SelectRow(controls_.MacroList, row);
}
void MacroPage::FocusMacroList() {
  controls_.MacroList.setFocus();
}

void MacroPage::ClearEventList() {
  controls_.EventList.clear();
}
void MacroPage::AddEventRow(const std::string& text) {
  controls_.EventList.addItem(QString::fromStdString(text));
}
int MacroPage::EventRowCount() const {
  return controls_.EventList.count();
}
void MacroPage::SelectEventRow(int row) {
  SelectRow(controls_.EventList, row);
}

std::u16string MacroPage::NameText() const {
  return controls_.NameEdit.text().toStdU16String();
}
void MacroPage::SetNameText(const std::u16string& text) {
  controls_.NameEdit.setText(QString::fromStdU16String(text));
}
std::string MacroPage::RepeatText() const {
  return controls_.RepeatEdit.text().toStdString();
}
void MacroPage::SetRepeatText(const std::string& text) {
  controls_.RepeatEdit.setText(QString::fromStdString(text));
}
void MacroPage::SetRepeatEnabled(bool enabled) {
  controls_.RepeatEdit.setEnabled(enabled);
}
void MacroPage::Invalidate() {
  if (invalidate_) invalidate_();
}

}  // namespace kestran
