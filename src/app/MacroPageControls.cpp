/*
 * Creates the macro page's input fields, lists and note label, and styles, places and hides them.
 * A note is visible only between ShowAt and Hide: ShowNote stores the text in the label, and
 * PlaceNote shows it once ShowAt has set shown_ and noteArea_. The display time starts when the
 * note appears, and Hide stops it but keeps the text, so the next ShowAt shows the note for the
 * full time again.
 */
#include "app/MacroPageControls.h"

#include <algorithm>

#include "macro/MacroStore.h"

namespace kestran {

namespace {
QRect RectOf(const ControlBox& box) {
  // The box's right and bottom edges are exclusive: left 10 and right 110 give a width of 100.
  return QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
}
constexpr int kNoteShownMs = 10000;
}  // namespace

MacroPageControls::MacroPageControls(QWidget* window, std::function<void(QWidget*)> style)
    : RepeatEdit(window),
      NameEdit(window),
      MacroList(window),
      EventList(window),
      Note(window),
      style_(std::move(style)) {
  RepeatEdit.setObjectName(QStringLiteral("10004"));
  NameEdit.setObjectName(QStringLiteral("10000"));
  MacroList.setObjectName(QStringLiteral("10001"));
  EventList.setObjectName(QStringLiteral("10002"));
  // The name field of a macro holds 19 characters and its terminator.
  NameEdit.setMaxLength(kMaxNameChars);
  NameEdit.setAlignment(Qt::AlignCenter);
  RepeatEdit.setAlignment(Qt::AlignCenter);
  Note.setObjectName(QStringLiteral("note"));
  Note.setWordWrap(true);
  Note.setAlignment(Qt::AlignCenter);
  noteTimer_.setSingleShot(true);
  noteTimer_.setInterval(kNoteShownMs);
  QObject::connect(&noteTimer_, &QTimer::timeout, &Note, [this] { ShowNote(QString()); });
  // A visible focus: the keyboard reaches these among the skin's regions. A style sheet takes
  // over from the palette, so it carries the page's white on black too.
  for (QWidget* control : Controls())
    control->setStyleSheet(
        QStringLiteral("QLineEdit, QListWidget { background-color: black; color: white;"
                       " border: 2px solid transparent; }"
                       " QLineEdit:focus, QListWidget:focus { border: 2px solid #ffd600; }"));
  Hide();
}

void MacroPageControls::ShowNote(const QString& text) {
  Note.setText(text);
  // Stopped so that PlaceNote, which starts only an idle timer, gives the new text its full time.
  noteTimer_.stop();
  PlaceNote();
}

void MacroPageControls::PlaceNote() {
  if (!shown_ || Note.text().isEmpty()) {
    Note.hide();
    return;
  }
  // The font must be set before the height is measured below.
  if (style_) style_(&Note);
  // Amber on dark, framed: it stands out from the white-on-black lists it covers.
  Note.setStyleSheet(QStringLiteral(
      "QLabel { background: #2b2100; color: #ffd21f; border: 1px solid #ffd21f; padding: 2px; }"));
  // The height of the wrapped text, or the size hint when Qt gives none, limited to the area of
  // the lists.
  const int height = Note.heightForWidth(noteArea_.width());
  const int h = std::min(height > 0 ? height : Note.sizeHint().height(), noteArea_.height());
  // QRect::bottom() is the last row inside, hence the + 1: an area from 100 with height 200 has
  // bottom 299, so a note 60 high starts at 240 and ends on the area's last row.
  Note.setGeometry(noteArea_.left(), noteArea_.bottom() + 1 - h, noteArea_.width(), h);
  Note.show();
  Note.raise();
  // Placing the same note again while it shows does not prolong it.
  if (!noteTimer_.isActive()) noteTimer_.start();
}

void MacroPageControls::SetAccessibleNames(LanguageMode mode) {
  const bool english = IsEnglish(mode);
  NameEdit.setAccessibleName(english ? QStringLiteral("Macro name") : QStringLiteral("宏名称"));
  RepeatEdit.setAccessibleName(english ? QStringLiteral("Repeat count")
                                       : QStringLiteral("重复次数"));
  MacroList.setAccessibleName(english ? QStringLiteral("Macro list") : QStringLiteral("宏列表"));
  EventList.setAccessibleName(english ? QStringLiteral("Events") : QStringLiteral("事件列表"));
  Note.setAccessibleName(english ? QStringLiteral("Note") : QStringLiteral("提示"));
}

void MacroPageControls::ShowAt(const ControlBoxes& boxes) {
  const std::pair<QWidget*, const ControlBox*> placed[] = {{&NameEdit, &boxes.nameBox},
                                                           {&RepeatEdit, &boxes.repeatBox},
                                                           {&MacroList, &boxes.macroListBox},
                                                           {&EventList, &boxes.eventListBox}};
  for (const auto& [control, box] : placed) {
    if (style_) style_(control);  // the font follows the language
    control->setGeometry(RectOf(*box));
    control->show();
  }
  shown_ = true;
  // The rectangle around both lists, including any gap between them. It and shown_ must be set
  // before PlaceNote, which reads both.
  noteArea_ = RectOf(boxes.macroListBox).united(RectOf(boxes.eventListBox));
  PlaceNote();
}

void MacroPageControls::Hide() {
  // Listed by hand because Controls() leaves out the note.
  for (QWidget* control :
       std::initializer_list<QWidget*>{&RepeatEdit, &NameEdit, &MacroList, &EventList, &Note})
    control->hide();
  shown_ = false;
  noteTimer_.stop();  // the rest of its time waits for the page
}

}  // namespace kestran
