#include "app/MainWindow.h"
#include "macro/MacroFile.h"
#include "settings/ConfigFile.h"
#include "settings/InputDispatch.h"

namespace kestran {

// Everything the language selects is read again; settings, the current profile and the page
// stay, and nothing is sent to the mouse. The macros in memory are replaced unsaved.
void MainWindow::SwitchLanguage(LanguageMode mode) {
  StopRecording();  // the recorded macro is about to be replaced
  language_ = mode;
  WriteLanguage(paths_.ConfigPath, mode);
  skin_->ReloadLayouts();  // main, colour, advanced, warning
  if (ended_) return;      // a layout file was missing
  paths_.MacroFilePath = paths_.UserMacroFile(mode);
  LoadMacroFile(paths_.MacroFilePath, macros_, *this);
  if (macroControls_) macroControls_->SetAccessibleNames(mode);
  if (skin_->ui().CurrentPage == Page::Advanced) {  // other pages fill it on entry
    if (macroControls_) macroControls_->ShowAt(skin_->layouts().Boxes);  // the new boxes
    RefreshMacroList();
    update();
  }
  BuildMenus();
  setWindowTitle(QString::fromUtf8(WindowTitle(language_)));
}

// The advanced page's macro list, refilled from the macros in memory.
void MainWindow::RefreshMacroList() {
  if (macroPage_) macroPage_->editor().RefreshMacroList();
}

}  // namespace kestran
