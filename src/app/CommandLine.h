#pragma once

#include <QString>
#include <QStringList>

#include "settings/ProgramState.h"

namespace kestran {

// Exit statuses besides 0 (success, and every ending of the window as before).
inline constexpr int kExitFailure = 1;  // no mouse (--hidden, --apply), upload failed
inline constexpr int kExitUsage = 2;    // unknown option, bad argument

// What the command line asks for. Without options: the window, exactly as a plain start.
struct CommandLineRequest {
  enum class Action { Window, Help, Version, Apply, Error };
  Action action = Action::Window;
  bool hidden = false;  // --hidden: start in the tray; no mouse ends quietly with kExitFailure
  int profile = 0;      // --apply N (1..5); 0 for the current profile
  QString text;         // Help, Version: what to print on stdout; Error: the message for stderr
};

// arguments[0] is the program. Texts are in `language`.
CommandLineRequest ParseCommandLine(const QStringList& arguments, LanguageMode language);

}  // namespace kestran
