#pragma once

#include <QString>
#include <QStringList>

#include "settings/ProgramState.h"

namespace kestran {

// Exit statuses besides 0 (success, and every ending of the window as before).
inline constexpr int kExitFailure = 1;  // no mouse (--hidden, --apply), upload failed
inline constexpr int kExitUsage = 2;    // unknown option, bad argument
// --apply to a running copy that drives the mouse but cannot send now: its session is not
// active (another user has the seat) or it is opening the mouse again after a session switch.
inline constexpr int kExitNotNow = 3;
// How long --apply waits for a running copy's answer: longer than an upload to a mouse that
// does not answer (21 reports, each given up by the kernel after 5 s).
inline constexpr int kApplyAnswerWaitMs = 150000;

// What the command line asks for. Without options: the window, exactly as a plain start.
struct CommandLineRequest {
  enum class Action { Window, Help, Version, Apply, Error };
  Action action = Action::Window;
  bool hidden = false;  // --hidden: start in the tray; no mouse ends quietly with kExitFailure
  // --app-profiles: the "Application Profiles" dialog, in the running copy or in this start
  bool appProfiles = false;
  int profile = 0;  // --apply N (1..5); 0 for the current profile
  QString text;     // Help, Version: what to print on stdout; Error: the message for stderr
};

// arguments[0] is the program. Texts are in `language`.
CommandLineRequest ParseCommandLine(const QStringList& arguments, LanguageMode language);

}  // namespace kestran
