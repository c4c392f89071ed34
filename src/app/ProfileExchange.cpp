/*
 * Runs a modal file dialog for importing or exporting profiles or macros and returns the chosen
 * path, or an empty string on cancel.
 */
#include "app/ProfileExchange.h"

#include <QFileDialog>

namespace kestran {

std::string ChooseExchangeFile(QWidget* parent, ExchangeDialog kind, const std::string& folder) {
  const bool macros = kind == ExchangeDialog::OpenMacros || kind == ExchangeDialog::SaveMacros;
  const bool save = kind == ExchangeDialog::Save || kind == ExchangeDialog::SaveMacros;
  QFileDialog dialog(
      parent, QString(), QString::fromStdString(folder),
      macros ? QStringLiteral("All Files(*.dat)") : QStringLiteral("All Files(*.ini)"));
  // AnyFile accepts a name that does not exist yet, which a first export needs; an import must
  // name an existing file.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Overwriting is confirmed by default.
    dialog.setDefaultSuffix(macros ? QStringLiteral("dat") : QStringLiteral("ini"));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace kestran
