/*
 * Drives the in-place editor of a delay list with synthetic key, focus, scroll and resize events,
 * and checks when it opens, what text the row keeps and which signals follow. Character(1) opens
 * the editor over the selected row; a key, an outside event or EndEdit closes it, which sends
 * editFinished and, only if the text differs, rowTextChanged. Events are delivered through
 * sendEvent, which returns after they are handled, so each result can be read on the next line.
 */
#include "macro/qt/EditableListBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

namespace kestran {
namespace {

// A list of 40 delay rows, row 3 selected, shown so that it can scroll.
struct ListBox {
  ListBox() {
    for (int i = 0; i < 40; ++i) list.addItem(QStringLiteral("    %1ms").arg(i));
    list.resize(200, 120);
    list.show();
    list.setCurrentRow(3);
    QObject::connect(&list, &EditableListBox::editFinished, [this] { ++finished; });
    QObject::connect(&list, &EditableListBox::rowTextChanged, [this](int row, const QString& old) {
      changed.push_back({row, old});
    });
  }
  // Separate from Tap so that a test can send a release without its press.
  void Release(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  void Tap(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Release(w, key);
  }
  EditableListBox list;
  int finished = 0;
  std::vector<std::pair<int, QString>> changed;
};

TEST(EditableListBox, OnlyCharacterCodeOneOpensTheEditorOverTheSelectedRow) {
  ListBox box;
  for (int code : {int('a'), 2, 13}) {
    box.list.Character(code);
    EXPECT_EQ(box.list.inPlaceEdit(), nullptr) << code;
  }
  // Insert and a right click open it only while a request of 1 is pending.
  box.Release(&box.list, Qt::Key_Insert);
  EXPECT_EQ(box.list.inPlaceEdit(), nullptr);

  box.list.Character(1);
  DelayEditor* edit = box.list.inPlaceEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(box.list.editRow(), 3);
  // Opening uses up the request, so a later Insert or right click does not open the editor again.
  EXPECT_EQ(box.list.editRequest(), 0);
  EXPECT_EQ(edit->text(), QStringLiteral("    3ms"));
  // With the whole text selected, the first typed character replaces it.
  EXPECT_EQ(edit->selectedText(), edit->text());
  const QRect row = box.list.visualItemRect(box.list.item(3));
  // Two pixels taller than the row at the top and at the bottom.
  EXPECT_EQ(edit->geometry(), row.adjusted(0, -2, 0, 2));

  // Without a selected row there is nothing to edit.
  ListBox none;
  // Qt keeps row 3 as the current row here, so it is the selection, not the current row, that
  // decides.
  none.list.clearSelection();
  none.list.Character(1);
  EXPECT_EQ(none.list.inPlaceEdit(), nullptr);
}

// Each way to end an edit gets a fresh list with "250" typed over row 3. Only Escape restores "
// 3ms"; the others store the text exactly as typed, without adding "ms".
TEST(EditableListBox, ReturnFocusLossScrollAndResizeKeepTheTextEscapeDropsIt) {
  enum class End { Return, Escape, FocusLoss, Scroll, Resize, Twice };
  const struct {
    End end;
    bool kept;
  } cases[] = {{End::Return, true}, {End::Escape, false}, {End::FocusLoss, true},
               {End::Scroll, true}, {End::Resize, true},  {End::Twice, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.end));
    ListBox box;
    box.list.Character(1);
    DelayEditor* edit = box.list.inPlaceEdit();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("250"));
    switch (c.end) {
      case End::Return:
        box.Tap(edit, Qt::Key_Return);
        break;
      case End::Escape:
        box.Tap(edit, Qt::Key_Escape);
        break;
      case End::FocusLoss: {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
        break;
      }
      case End::Scroll:
        box.list.verticalScrollBar()->setValue(box.list.verticalScrollBar()->value() + 5);
        break;
      case End::Resize:
        box.list.resize(220, 140);
        break;
      case End::Twice:
        // The second call finds no open editor and must not report another end.
        box.list.EndEdit(true);
        box.list.EndEdit(true);
        break;
    }
    EXPECT_EQ(box.list.inPlaceEdit(), nullptr);
    EXPECT_EQ(box.list.editRow(), -1);
    EXPECT_EQ(box.finished, 1) << "every end, dropped or kept, reports once";
    EXPECT_EQ(box.list.item(3)->text(), c.kept ? QStringLiteral("250") : QStringLiteral("    3ms"));
    EXPECT_EQ(box.changed.size(), c.kept ? 1u : 0u);
    // The edit replaces the text of the existing row and neither adds nor removes one.
    EXPECT_EQ(box.list.count(), 40);
  }
}

TEST(EditableListBox, AnUnchangedTextReportsTheEndButNoChange) {
  ListBox box;
  box.list.Character(1);
  box.Tap(box.list.inPlaceEdit(), Qt::Key_Return);
  EXPECT_EQ(box.finished, 1);
  EXPECT_TRUE(box.changed.empty());
}

// The editor ends on a release only if it also saw the press. Otherwise the Return that picked the
// menu command would close the editor as soon as the key came up.
TEST(EditableListBox, AReleaseWhosePressCameBeforeTheEditorOpenedDoesNotEndIt) {
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
    ListBox box;
    box.list.Character(1);
    DelayEditor* edit = box.list.inPlaceEdit();
    ASSERT_NE(edit, nullptr);
    box.Release(edit, key);  // the key that chose the command opening the editor
    EXPECT_EQ(box.list.inPlaceEdit(), edit) << key;
    box.Tap(edit, key);
    EXPECT_EQ(box.list.inPlaceEdit(), nullptr) << key;
  }
}

// The gate is asked with the row number: row 2 is refused and row 3 opens.
TEST(EditableListBox, TheGateDecidesWhichRowsOpenAndTheEndNamesTheRow) {
  ListBox box;
  box.list.SetEditGate([](int row) { return row % 2 == 1; });
  // Neither a row nor the -1 that stands for no edit, so a signal that never came shows up.
  int endedRow = -2;
  QObject::connect(&box.list, &EditableListBox::editFinished, [&](int row) { endedRow = row; });
  box.list.setCurrentRow(2);
  box.list.Character(1);
  EXPECT_EQ(box.list.inPlaceEdit(), nullptr);
  box.list.setCurrentRow(3);
  box.list.Character(1);
  ASSERT_NE(box.list.inPlaceEdit(), nullptr);
  box.list.EndEdit(true);
  EXPECT_EQ(endedRow, 3);
}

}  // namespace
}  // namespace kestran
