#include "app/ProfileExchange.h"

#include <QFileDialog>

#include "app/MainWindow.h"
#include "settings/ConfigFile.h"

namespace kestran {

std::string ChooseProfileFile(QWidget* parent, ProfileFileDialog kind, const std::string& folder) {
  QFileDialog dialog(parent, QString(), QString::fromStdString(folder),
                     QStringLiteral("All Files(*.ini)"));
  dialog.setFileMode(kind == ProfileFileDialog::Open ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  if (kind == ProfileFileDialog::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ini"));  // overwriting is confirmed by default
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst().toStdString();
}

// The profile travels as "Config7" (kExchangeSection); other sections of the chosen file stay.

// Memory only: CurrentProfile keeps its number and nothing is stored or uploaded until the
// user applies. Missing keys read as 0.
void CZOL_ZUroroDlg::ImportProfile() {
  const std::string path = fileChooser_(this, ProfileFileDialog::Open, paths_.ProgramFolder);
  if (path.empty()) return;
  LoadProfile(path, kExchangeSection, false, language_, settings_);
  update();
}

// Writes what is in memory, unapplied edits included. A failed write goes unnoticed.
void CZOL_ZUroroDlg::ExportProfile() {
  const std::string path = fileChooser_(this, ProfileFileDialog::Save, paths_.ProgramFolder);
  if (path.empty()) return;
  SaveProfile(path, kExchangeSection, settings_);
  update();
}

}  // namespace kestran
