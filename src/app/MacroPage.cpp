/*
 * Connects the macro editor, the recorder and the event menu to the page's Qt widgets. MacroPage
 * is the view those three write to and read from, and it turns selections, finished edits, right
 * clicks and menu keys into calls on them. Changes that the view methods make to the macro list
 * are made with its signals blocked, so they do not come back as if the user had chosen a row.
 * Mouse and keyboard both reach the context menu through OnEventListRightButtonUp, and there is no
 * menu to show until BuildContextMenu has run.
 */
#include "app/MacroPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>
#include <algorithm>

namespace kestran {

namespace {
// Selects `row` of `list`, or nothing when it is outside the list, without notifications.
void SelectRow(QListWidget& list, int row) {
  // Without the blocker the macro list's selection handler would run for selections made by code,
  // and that handler itself selects rows through here.
  const QSignalBlocker blocker(list);
  list.clearSelection();
  if (row >= 0 && row < list.count())
    list.setCurrentRow(row);
  else
    list.setCurrentRow(-1);
}

// Hands the right-button releases of a widget to a function, before the widget sees them.
class RightButtonUpFilter : public QObject {
 public:
  explicit RightButtonUpFilter(std::function<void(QPoint)> onRelease)
      : onRelease_(std::move(onRelease)) {}
  // The position is relative to the watched widget, so the filter has to sit on the viewport for
  // the point to be a viewport point. The callback returns after the popup has closed, and only
  // then does the list see the release.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton) onRelease_(mouse->position().toPoint());
    }
    return false;  // the release goes on to the list
  }

 private:
  std::function<void(QPoint)> onRelease_;
};

// Opens the event list's menu on the keys that ask for a context menu while the list has the
// focus. It sees them before the window's key filter (installed earlier), which swallows F10;
// during a recording every key belongs to the recorder.
class MenuKeyFilter : public QObject {
 public:
  MenuKeyFilter(QWidget& list, std::function<bool()> recording, std::function<void()> open)
      : list_(list), recording_(std::move(recording)), open_(std::move(open)) {
    if (qApp) qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event of the application passes here, so other events, a list without focus and a
    // running recording are let through first.
    if (event->type() != QEvent::KeyPress || !list_.hasFocus() || recording_()) return false;
    // A key reaches the window first, then the focus widget (or the list alone when sent to it).
    if (watched != static_cast<QObject*>(list_.window()->windowHandle()) && watched != &list_)
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!IsContextMenuKey(key->key(), key->modifiers())) return false;
    // After the key's own handling: the menu runs its own event loop.
    QMetaObject::invokeMethod(
        this, [this] { open_(); }, Qt::QueuedConnection);
    // Consuming the key at the window keeps it from reaching the list too, which would queue a
    // second menu.
    return true;
  }

 private:
  QWidget& list_;
  std::function<bool()> recording_;
  std::function<void()> open_;
};

// Builds a tree from a flat list in which children follow their parent one depth lower. The span
// is shared by all levels of the recursion, and each level stops at the first entry of another
// depth and leaves it to its caller. Depths 0, 1, 1, 0 give an item with two children, then a
// second item. Depth must start at 0 and rise by at most one per entry, since a larger jump stops
// every level and drops the rest.
void AddMenuItems(MenuResource& items, std::span<const ContextMenuEntry>& entries, int depth,
                  bool english) {
  while (!entries.empty() && entries.front().depth == depth) {
    // The reference points into the table behind the span, so it stays valid when the span moves
    // on.
    const ContextMenuEntry& e = entries.front();
    entries = entries.subspan(1);
    MenuResourceItem item{english ? e.english : e.chinese, english ? e.englishId : e.chineseId, {}};
    AddMenuItems(item.children, entries, depth + 1, english);
    items.push_back(std::move(item));
  }
}
}  // namespace

bool IsContextMenuKey(int key, Qt::KeyboardModifiers modifiers) {
  // Keypad and group-switch bits say nothing about the key itself.
  modifiers &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  // The modifiers must match exactly: Shift+F10 passes, Ctrl+Shift+F10 does not.
  return (key == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
         (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

std::string PageNoteText(PageNote note, LanguageMode mode) {
  const bool en = IsEnglish(mode);
  switch (note) {
    case PageNote::None:
      return {};
    case PageNote::RecordingFull:
      return en ? "Recording stopped: a macro holds at most 108 key presses (216 events)."
                : "录制已停止：一个宏最多录制 108 次按下（216 个事件）。";
    case PageNote::KeyboardBusy:
      return en ? "Another program holds the keyboard: recording did not start."
                : "其他程序正占用键盘，未开始录制。";
    case PageNote::KeyNotRecordable:
      return en ? "A key without a macro code was pressed: it is not recorded."
                : "按下的键没有宏编码，未录制。";
    case PageNote::StoppedForDialog:
      return en ? "Recording stopped to open a dialog." : "录制已停止：程序打开了对话框。";
    case PageNote::RecordingStopped:
      return en ? "Recording stopped." : "录制已停止。";
  }
  // Reached by a value outside the cases above; without a default label the compiler can warn when
  // a new note has no text.
  return {};
}

MenuResource EventMenuResource(LanguageMode mode) {
  MenuResource menu;
  // A local span, because AddMenuItems uses it up while it reads.
  std::span<const ContextMenuEntry> entries = ContextMenuEntries();
  AddMenuItems(menu, entries, 0, IsEnglish(mode));
  return menu;
}

// Members are initialised in the header's order, not this list's: recorder_ takes editor_ and
// *keyboard_, so both must stay declared before it.
MacroPage::MacroPage(MacroPageControls& controls, MacroStore& store, ShellServices& shell,
                     std::function<void()> invalidate, MacroRecorder::Clock clock)
    : controls_(controls),
      store_(store),
      invalidate_(std::move(invalidate)),
      editor_(store, *this),
      keyboard_(std::make_unique<RecorderKeyboard>(controls.EventList.window())),
      recorder_(store, editor_, *this, *keyboard_, std::move(clock)),
      context_(store, editor_, *this, shell),
      rightButtonFilter_(
          std::make_unique<RightButtonUpFilter>([this](QPoint p) { OnEventListRightButtonUp(p); })),
      menuKeyFilter_(std::make_unique<MenuKeyFilter>(
          controls.EventList, [this] { return editor_.Recording; },
          [this] { OpenContextMenuFromKeyboard(); })) {
  // The recorder already holds the keyboard by reference; the way back can be set only now that
  // both exist.
  keyboard_->SetRecorder(&recorder_);
  selectionChanged_ = QObject::connect(
      &controls_.MacroList, &QListWidget::itemSelectionChanged, &controls_.MacroList, [this] {
        // A recording goes into its macro, which stays the one shown.
        if (editor_.Recording) {
          SelectMacroRow(recorder_.RecordSlot());
          return;
        }
        // A click on empty space clears the selection: the macro shown stays selected.
        if (SelectedMacroRow() < 0) {
          // The stored index may lie beyond the rows: 5 with three rows selects row 2. The count
          // is checked first because clamp needs an upper bound not below the lower one.
          if (MacroRowCount() > 0)
            SelectMacroRow(std::clamp<int>(store_.currentMacro, 0, MacroRowCount() - 1));
          return;
        }
        editor_.SelectMacro();
      });
  controls_.EventList.SetEditGate([this](int row) { return context_.BeginDelayEdit(row); });
  editFinished_ =
      QObject::connect(&controls_.EventList, &EditableListBox::editFinished, &controls_.EventList,
                       [this](int row) { context_.CommitDelayEdit(row); });
  // Qt delivers a list's mouse events to its viewport, not to the list itself.
  controls_.EventList.viewport()->installEventFilter(rightButtonFilter_.get());
}

// The controls outlive the page, so everything in them that captured `this` is taken out here. The
// keyboard lets go of the recorder because recorder_, declared later, is destroyed before it.
MacroPage::~MacroPage() {
  QObject::disconnect(selectionChanged_);
  QObject::disconnect(editFinished_);
  controls_.EventList.viewport()->removeEventFilter(rightButtonFilter_.get());
  controls_.EventList.SetEditGate(nullptr);
  keyboard_->SetRecorder(nullptr);
}

void MacroPage::BuildContextMenu(LanguageMode mode) {
  language_ = mode;
  contextMenu_.Load(EventMenuResource(mode));
  // The label is checked as well as note_: when the note's time runs out the text is cleared but
  // note_ keeps its value, and an expired note must not reappear.
  if (note_ != PageNote::None && !controls_.NoteText().isEmpty()) ShowNote(note_);
}

void MacroPage::ShowNote(PageNote note) {
  note_ = note;
  controls_.ShowNote(QString::fromStdString(PageNoteText(note, language_)));
}

void MacroPage::OnEventListRightButtonUp(QPoint p) {
  EditableListBox& list = controls_.EventList;
  // The first row's height stands for all rows; an empty list has none to measure, so the font's
  // height is used.
  const int rowHeight = list.count() > 0 ? list.sizeHintForRow(0) : list.fontMetrics().height();
  const int scrolled = list.verticalScrollBar() ? list.verticalScrollBar()->value() : 0;
  if (!context_.RightButtonUp(rowHeight, scrolled, p.y())) return;
  QMenu* popup = ContextPopup();
  if (!popup) return;
  // The result is null when the menu closes without a choice.
  const QAction* chosen = ExecPopupMenu(*popup, list.viewport()->mapToGlobal(p), *list.window());
  if (chosen) context_.RunCommand(chosen->data().toInt());
}

void MacroPage::OpenContextMenuFromKeyboard() {
  EditableListBox& list = controls_.EventList;
  if (!list.isVisible()) return;
  int row = SelectedEventRow();
  if (row < 0) row = list.currentRow();
  // Empty list: the top of the list, where Add Backward inserts the first event.
  QPoint at(list.fontMetrics().height(), 1);
  // A row of -1 gives no item, which leads to the empty-list case or the return below.
  if (QListWidgetItem* item = list.item(row)) {
    // Scrolling comes first, since the item's rectangle depends on the scroll position.
    list.scrollToItem(item);
    const QRect rect = list.visualItemRect(item);
    // The middle of the row, so that the y value names this row: a top of 40 and a height of 20
    // give y 49.
    at = QPoint(rect.left() + rect.height(), rect.center().y());
  } else if (list.count() > 0) {
    return;  // rows but none current: nothing to name
  }
  OnEventListRightButtonUp(at);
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
  // takeItem hands the item to the caller, hence the delete; a row outside the list gives null,
  // which delete ignores.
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
  // Goes by the selection, not the current row, so -1 is possible while a row is current.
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
  // No blocker is needed: the page listens to this list's editFinished, not to its selection.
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
int MacroPage::SelectedEventRow() const {
  const QList<QListWidgetItem*> selected = controls_.EventList.selectedItems();
  return selected.isEmpty() ? -1 : controls_.EventList.row(selected.first());
}
std::string MacroPage::EventRowAt(int row) const {
  const QListWidgetItem* item = controls_.EventList.item(row);
  return item ? item->text().toStdString() : std::string();
}
void MacroPage::FocusEventList() {
  controls_.EventList.setFocus();
}
void MacroPage::RequestDelayEdit() {
  controls_.EventList.Character(1);
}

std::u16string MacroPage::NameText() const {
  return controls_.NameEdit.text().toStdU16String();
}
void MacroPage::SetNameText(const std::u16string& text) {
  // The field cuts text longer than its maximum length, so NameText can return less than was set.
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
  // Calling an empty std::function would throw.
  if (invalidate_) invalidate_();
}

}  // namespace kestran
