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
  Hide();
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
