#pragma once

#include <string>
#include <vector>

namespace kestran {

// What the desktop told of the window in front. The names are everything a rule may match:
// the Wayland app id, the X11 WM_CLASS instance and class, the executable, a Wine game's
// ".exe" and a Flatpak id, as far as the desktop and /proc give them.
struct WindowIdentity {
  enum class Kind {
    Application,  // an ordinary window: rules apply
    Ours,         // a window of this program: keeps the current profile
    Passing,      // a notification, the task switcher, nothing focused: keeps the current profile
  };
  Kind kind = Kind::Passing;
  std::vector<std::string> names;
  std::string title;  // for the rules dialog only; never matched

  // The name shown for the window (first non-empty name), or empty.
  std::string DisplayName() const;
};

// Names of a process, from what /proc gives of it; each part may be empty.
// `exePath` is the target of /proc/PID/exe, `cmdline` the raw /proc/PID/cmdline (NUL-separated),
// `flatpakInfo` the text of /proc/PID/root/.flatpak-info.
std::vector<std::string> ProcessNames(const std::string& exePath, const std::string& cmdline,
                                      const std::string& flatpakInfo);

// The same, read from /proc (or a tree laid out like it, for tests). Nothing readable gives
// nothing; a process of another user gives what the kernel lets us read.
std::vector<std::string> ReadProcessNames(int pid, const std::string& procRoot = "/proc");

// Adds `more` to `names`, leaving out empty names and names already there (ignoring case).
void AddNames(std::vector<std::string>& names, const std::vector<std::string>& more);

}  // namespace kestran
