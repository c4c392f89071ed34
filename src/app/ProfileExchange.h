#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace kestran {

enum class ProfileFileDialog { Open, Save };

// Asks for the file to import from or export to, starting in `folder`; empty on cancel.
using ProfileFileChooser =
    std::function<std::string(QWidget* parent, ProfileFileDialog kind, const std::string& folder)>;

// The standard file dialogs: one *.ini filter; saving adds ".ini" when no suffix is typed and
// asks before overwriting.
std::string ChooseProfileFile(QWidget* parent, ProfileFileDialog kind, const std::string& folder);

}  // namespace kestran
