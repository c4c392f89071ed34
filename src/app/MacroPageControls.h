#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <functional>
#include <vector>

#include "macro/qt/EditableListBox.h"
#include "settings/ProgramState.h"
#include "skin/SkinLayout.h"

namespace kestran {

// The four controls of the macro (advanced) page. The objects live for the whole run, created
// empty at start-up; they are placed at their layout boxes and shown only while the advanced
// page is shown. What they do (names, repeat counts, event rows) belongs to the macro editor.
class MacroPageControls {
 public:
  // `style` gives a control the page's colours and font.
  MacroPageControls(QWidget* window, std::function<void(QWidget*)> style);

  // Places and shows them; again after a language switch (the boxes and font follow it).
  void ShowAt(const ControlBoxes& boxes);
  void Hide();
  // Names for screen readers, in the interface language.
  void SetAccessibleNames(LanguageMode mode);
  std::vector<QWidget*> Controls() { return {&NameEdit, &RepeatEdit, &MacroList, &EventList}; }

  // A short note over the foot of the two lists; an empty text removes it. A note shows for a
  // while once the page is on screen, so one given while another page shows waits for it.
  void ShowNote(const QString& text);
  QString NoteText() const { return Note.text(); }

  QLineEdit RepeatEdit;       // control 10004, at the repeat box
  QLineEdit NameEdit;         // control 10000, at the name box
  QListWidget MacroList;      // control 10001, at the macro list box
  EditableListBox EventList;  // control 10002, at the event list box
  QLabel Note;                // the page's note, over the foot of the lists

 private:
  void PlaceNote();

  std::function<void(QWidget*)> style_;
  bool shown_ = false;
  QRect noteArea_;  // the two lists' boxes together
  QTimer noteTimer_;
};

}  // namespace kestran
