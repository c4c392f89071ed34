#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace kestran {

// Profiles travel in *.ini files, macros in *.dat files.
enum class ExchangeDialog { Open, Save, OpenMacros, SaveMacros };

// Asks for the file to import from or export to, starting in `folder`; empty on cancel.
using ExchangeFileChooser =
    std::function<std::string(QWidget* parent, ExchangeDialog kind, const std::string& folder)>;

// The standard file dialogs: one filter, "All Files(*.ini)" or "All Files(*.dat)"; saving adds
// the suffix when none is typed and asks before overwriting.
std::string ChooseExchangeFile(QWidget* parent, ExchangeDialog kind, const std::string& folder);

}  // namespace kestran
