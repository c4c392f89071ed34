#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <functional>

namespace kestran {

// The in-place edit box of a EditableListBox. Return (keep) and Escape (drop) end the edit on
// their key release, because the main window's key filter consumes their presses; only a
// release whose press came while the box was open counts (the Return that chose the menu
// command opening it must not close it). Losing the focus ends it keeping the text.
class DelayEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit DelayEditor(QWidget* parent = nullptr);

 signals:
  // The edit is to end; keep: the typed text replaces the row's.
  void endEditRequested(bool keep);

 protected:
  // Sees the presses of Return and Escape before the key filter consumes them.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool returnPressed_ = false;
  bool escapePressed_ = false;
};

// A list box of text rows with an in-place editor over the selected row. The editor opens
// only for a character code 1 (Modify Delay sends exactly that); once it is open, Insert and a
// right click on the selected row open it again only while that request is still pending.
class EditableListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit EditableListBox(QWidget* parent = nullptr);
  ~EditableListBox() override;

  // Decides whether the editor may open over a row (all rows when none is set).
  void SetEditGate(std::function<bool(int row)> gate) { gate_ = std::move(gate); }
  // A character typed into the list (or sent by the program): stored as the edit request,
  // then BeginEdit.
  void Character(int code);
  void BeginEdit();
  // Closes the editor; with keep the edited text replaces the row's. editFinished follows every
  // end, also a dropped one. Nothing happens when no editor is open.
  void EndEdit(bool keep);

  // The open editor, or nullptr.
  DelayEditor* inPlaceEdit() const { return edit_; }
  int editRow() const { return editRow_; }
  int editRequest() const { return editRequest_; }

 signals:
  void rowTextChanged(int row, const QString& oldText);
  // The edit over `row` has ended, kept or dropped.
  void editFinished(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<DelayEditor> edit_;
  std::function<bool(int)> gate_;
  int editRow_ = -1;
  int editRequest_ = 0;
};

}  // namespace kestran
