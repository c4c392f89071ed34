#pragma once

namespace kestran {

// Which desktop's watcher follows the window in front, and whether it can: what the status line
// of the rules dialog tells the user.
enum class FollowDesktop { X11, Wlroots, KWin, Gnome, None };

enum class FollowState {
  Working,       // the desktop reports the window in front
  NeedsAction,   // it could, after one step of the user's (GNOME: enable the shipped extension,
                 // then log out and in)
  NotAvailable,  // this desktop tells nothing: rules are not followed
};

struct FollowStatus {
  FollowDesktop desktop = FollowDesktop::None;
  FollowState state = FollowState::NotAvailable;
  bool operator==(const FollowStatus&) const = default;
};

}  // namespace kestran
