#pragma once

namespace kestran {

// Which desktop's watcher follows the window in front, and whether it can: what the status line
// of the rules dialog tells the user.
enum class FollowDesktop { X11, Wlroots, KWin, Gnome, Other };
enum class FollowState {
  Working,         // the desktop reports the window in front
  Starting,        // KWin: the script was loaded and has not reported yet
  NotReporting,    // KWin: the script was loaded and never reported
  NeedsExtension,  // GNOME: the shell extension is not running
  Unavailable,     // the desktop tells no program which window is in front
};
struct FollowStatus {
  FollowDesktop desktop = FollowDesktop::Other;
  FollowState state = FollowState::Unavailable;
  bool operator==(const FollowStatus&) const = default;
};

}  // namespace kestran
