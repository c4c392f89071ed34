#include "app/MacroPageControls.h"

#include "macro/MacroStore.h"

namespace kestran {

namespace {
QRect RectOf(const ControlBox& box) {
  return QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
}
}  // namespace

MacroPageControls::MacroPageControls(QWidget* window, std::function<void(QWidget*)> style)
    : RepeatEdit(window),
      NameEdit(window),
      MacroList(window),
      EventList(window),
      style_(std::move(style)) {
  RepeatEdit.setObjectName(QStringLiteral("10004"));
  NameEdit.setObjectName(QStringLiteral("10000"));
  MacroList.setObjectName(QStringLiteral("10001"));
  EventList.setObjectName(QStringLiteral("10002"));
  // The name field of a macro holds 19 characters and its terminator.
  NameEdit.setMaxLength(kMaxNameChars);
  NameEdit.setAlignment(Qt::AlignCenter);
  RepeatEdit.setAlignment(Qt::AlignCenter);
  // A visible focus: the keyboard reaches these among the skin's regions.
  for (QWidget* control : Controls())
    control->setStyleSheet(QStringLiteral(":focus { border: 2px solid #ffd600; }"));
  Hide();
}

void MacroPageControls::SetAccessibleNames(LanguageMode mode) {
  const bool english = IsEnglish(mode);
  NameEdit.setAccessibleName(english ? QStringLiteral("Macro name") : QStringLiteral("宏名称"));
  RepeatEdit.setAccessibleName(english ? QStringLiteral("Repeat count")
                                       : QStringLiteral("重复次数"));
  MacroList.setAccessibleName(english ? QStringLiteral("Macro list") : QStringLiteral("宏列表"));
  EventList.setAccessibleName(english ? QStringLiteral("Events") : QStringLiteral("事件列表"));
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
}

void MacroPageControls::Hide() {
  for (QWidget* control :
       std::initializer_list<QWidget*>{&RepeatEdit, &NameEdit, &MacroList, &EventList})
    control->hide();
}

}  // namespace kestran
