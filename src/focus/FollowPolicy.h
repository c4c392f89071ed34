#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "focus/AppRules.h"
#include "focus/WindowIdentity.h"

namespace kestran {

// When to switch the profile for the application in front. Plain state, driven with explicit
// times so tests need no clock: the owner reports focus changes and the moments that forbid a
// switch, asks NextCheck() when to look again, and calls Due() then.
// - Focus changes are debounced: a window must stay in front for `debounce` before its rule
//   counts, so windows passed through (Alt+Tab) cause no upload and a burst causes at most one.
// - Our own windows, notifications, the task switcher and an empty focus change nothing.
// - No switch while a button is held or a macro plays (a held key must not stay pressed), nor
//   while the window shows unsaved edits; the switch waits and happens when they end.
// - Switching to the profile already in effect is no switch.
class FollowPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDebounce{300};

  enum class Hold { ButtonHeld = 1, MacroPlaying = 2, UnsavedEdits = 4 };

  void SetRules(AppRules rules);
  const AppRules& rules() const { return rules_; }

  void OnFocus(const WindowIdentity& window, Clock::time_point now);
  void SetHold(Hold hold, bool on);
  // The holds now in effect (a set of Hold bits); the dialog says why a switch waits.
  int holds() const { return holds_; }

  // When Due() may next return a profile, if a switch is pending.
  std::optional<Clock::time_point> NextCheck() const;
  // The profile to apply now, given the one in effect, or nothing. A returned switch is done:
  // it is not returned again.
  std::optional<int> Due(Clock::time_point now, int currentProfile);
  // Whether a switch waits only for a hold to end.
  bool waiting() const { return pending_.has_value() && holds_ != 0; }
  // The holds a waiting switch waits for (Hold bits); 0 when no switch waits.
  int waitingFor() const { return waiting() ? holds_ : 0; }
  // The application whose rule chose the last profile returned by Due(), for the tray tip, and
  // that profile (0 when none or forgotten).
  const std::string& chosenFor() const { return chosenFor_; }
  int chosenProfile() const { return chosenProfile_; }
  // Forgets the application whose rule chose the profile (the user chose another one).
  void ForgetChoice() {
    chosenFor_.clear();
    chosenProfile_ = 0;
  }

 private:
  struct Pending {
    int profile;
    std::string application;
    Clock::time_point at;
  };
  AppRules rules_;
  std::optional<Pending> pending_;
  int holds_ = 0;
  std::string chosenFor_;
  int chosenProfile_ = 0;
};

}  // namespace kestran
