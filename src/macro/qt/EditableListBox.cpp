/*
 * Edits a list row's text in place. A typed character goes through Character to BeginEdit, which
 * lays a DelayEditor over the selected row. The editor's key and focus handlers emit
 * endEditRequested, and EndEdit then writes the text back, closes the editor and emits the
 * results. While edit_ is null, no edit is open.
 */
#include "macro/qt/EditableListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace kestran {

namespace {
bool IsReturn(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}
}  // namespace

DelayEditor::DelayEditor(QWidget* parent) : QLineEdit(parent) {
  // Installed after the main window's key filter, so it runs before it.
  if (qApp) qApp->installEventFilter(this);
}

bool DelayEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == this ||
       (hasFocus() && watched == static_cast<QObject*>(window()->windowHandle())))) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (IsReturn(key)) returnPressed_ = true;
    if (key == Qt::Key_Escape) escapePressed_ = true;
  }
  return false;
}

void DelayEditor::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  if (IsReturn(key) && returnPressed_) emit endEditRequested(true);
  if (key == Qt::Key_Escape && escapePressed_) emit endEditRequested(false);
  QLineEdit::keyReleaseEvent(event);
}

void DelayEditor::focusOutEvent(QFocusEvent* event) {
  emit endEditRequested(true);
  QLineEdit::focusOutEvent(event);
}

EditableListBox::EditableListBox(QWidget* parent) : QListWidget(parent) {}

EditableListBox::~EditableListBox() {
  // Deletes an open editor while edit_ and the other members still exist; the base destructor
  // would do so only after them. Deleting null does nothing.
  delete edit_.data();
}

void EditableListBox::Character(int code) {
  editRequest_ = code;
  BeginEdit();
}

void EditableListBox::BeginEdit() {
  if (editRequest_ != 1) return;
  // Spent before the checks below, so a request refused by an empty selection, an open editor or
  // the gate must be made again. Other codes stay stored: typing "a" leaves 97.
  editRequest_ = 0;
  const QList<QListWidgetItem*> selected = selectedItems();
  if (selected.isEmpty() || edit_) return;
  QListWidgetItem* item = selected.first();
  if (gate_ && !gate_(row(item))) return;
  // In viewport coordinates, hence the parent below. The box is two pixels larger above and below:
  // a row at y 20, 16 high, gives y 18, 20 high.
  const QRect rect = visualItemRect(item).adjusted(0, -2, 0, 2);
  auto* edit = new DelayEditor(viewport());
  edit->setObjectName(QStringLiteral("1"));
  edit->setFont(font());
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  edit->setGeometry(rect);
  edit->setText(item->text());
  edit->selectAll();
  connect(edit, &DelayEditor::endEditRequested, this, [this](bool keep) { EndEdit(keep); });
  edit_ = edit;
  editRow_ = row(item);
  edit->show();
  edit->setFocus();
}

void EditableListBox::EndEdit(bool keep) {
  if (!edit_) return;
  DelayEditor* edit = edit_;
  edit_ = nullptr;  // hiding it moves the focus, which asks for this end once more
  // Read before hide takes the focus away; a focus that has already moved elsewhere is left there.
  const bool hadFocus = edit->hasFocus();
  const int edited = editRow_;
  if (keep && editRow_ != -1) {
    if (QListWidgetItem* item = this->item(editRow_); item && item->text() != edit->text()) {
      const QString old = item->text();
      item->setText(edit->text());
      // May scroll the list, which calls EndEdit again; that call returns at once because edit_ is
      // already null.
      setCurrentRow(editRow_);
      emit rowTextChanged(editRow_, old);
    }
  }
  editRow_ = -1;
  edit->hide();
  edit->deleteLater();  // may be inside one of its own handlers
  if (hadFocus) setFocus();
  emit editFinished(edited);
}

void EditableListBox::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys without text, such as the arrows, leave the stored request alone.
  if (!text.isEmpty()) Character(text.at(0).unicode());
  QListWidget::keyPressEvent(event);
}

void EditableListBox::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Insert) BeginEdit();
  QListWidget::keyReleaseEvent(event);
}

void EditableListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty() &&
        visualItemRect(selected.first()).contains(event->position().toPoint()))
      BeginEdit();
  }
  QListWidget::mouseReleaseEvent(event);
}

void EditableListBox::scrollContentsBy(int dx, int dy) {
  // Keeps the typed text and closes the editor before the rows move.
  EndEdit(true);
  QListWidget::scrollContentsBy(dx, dy);
}

void EditableListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  EndEdit(true);
}

}  // namespace kestran
