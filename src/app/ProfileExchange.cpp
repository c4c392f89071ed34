#include "app/ProfileExchange.h"

#include <QFileDialog>

#include "app/MainWindow.h"
#include "macro/MacroFile.h"
#include "settings/ConfigFile.h"

namespace kestran {

std::string ChooseExchangeFile(QWidget* parent, ExchangeDialog kind, const std::string& folder) {
  const bool macros = kind == ExchangeDialog::OpenMacros || kind == ExchangeDialog::SaveMacros;
  const bool save = kind == ExchangeDialog::Save || kind == ExchangeDialog::SaveMacros;
  QFileDialog dialog(
      parent, QString(), QString::fromStdString(folder),
      macros ? QStringLiteral("All Files(*.dat)") : QStringLiteral("All Files(*.ini)"));
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Overwriting is confirmed by default.
    dialog.setDefaultSuffix(macros ? QStringLiteral("dat") : QStringLiteral("ini"));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst().toStdString();
}

// The profile travels as "Config7" (kExchangeSection); other sections of the chosen file stay.

// Memory only: CurrentProfile keeps its number and nothing is stored or uploaded until the
// user applies. Missing keys read as 0; a file that gives no button the primary click (no
// "Config7", unreadable) gives the factory defaults instead.
void MainWindow::ImportProfile() {
  StopRecording(PageNote::StoppedForDialog);  // a recording would take the dialog's keys
  const std::string path = fileChooser_(this, ExchangeDialog::Open, paths_.ProgramFolder);
  if (path.empty()) return;
  LoadUsableProfile(path, kExchangeSection, language_, settings_);
  update();
}

// Writes what is in memory, unapplied edits included. A failed write goes unnoticed.
void MainWindow::ExportProfile() {
  StopRecording(PageNote::StoppedForDialog);
  const std::string path = fileChooser_(this, ExchangeDialog::Save, paths_.ProgramFolder);
  if (path.empty()) return;
  SaveProfile(path, kExchangeSection, settings_);
  update();
}

// The macro page's Import: the chosen file's macros replace the user macros in memory; nothing
// is saved until a later save writes the user macro file.
void MainWindow::ImportMacros() {
  StopRecording(PageNote::StoppedForDialog);
  const std::string path = fileChooser_(this, ExchangeDialog::OpenMacros, paths_.ProgramFolder);
  if (path.empty()) return;
  kestran::ImportMacros(path, macros_, *this);
  RefreshMacroList();
  update();
}

void MainWindow::ExportMacros() {
  StopRecording(PageNote::StoppedForDialog);
  const std::string path = fileChooser_(this, ExchangeDialog::SaveMacros, paths_.ProgramFolder);
  if (path.empty()) return;
  kestran::ExportMacros(path, macros_);
}

}  // namespace kestran
