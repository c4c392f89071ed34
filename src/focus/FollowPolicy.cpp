#include "focus/FollowPolicy.h"

#include <utility>

namespace kestran {

void FollowPolicy::SetRules(AppRules rules) {
  rules_ = std::move(rules);
  if (!rules_.enabled) pending_.reset();
}

void FollowPolicy::OnFocus(const WindowIdentity& window, Clock::time_point now) {
  if (!rules_.enabled || window.kind != WindowIdentity::Kind::Application) return;
  // The newest window in front decides; what an earlier one asked for is dropped, also when
  // the new one keeps the current profile.
  pending_.reset();
  if (const auto profile = ProfileForWindow(rules_, window))
    pending_ = Pending{*profile, window.DisplayName(), now + kDebounce};
}

void FollowPolicy::SetHold(Hold hold, bool on) {
  if (on)
    holds_ |= static_cast<int>(hold);
  else
    holds_ &= ~static_cast<int>(hold);
}

std::optional<FollowPolicy::Clock::time_point> FollowPolicy::NextCheck() const {
  if (!pending_ || holds_ != 0) return std::nullopt;
  return pending_->at;
}

std::optional<int> FollowPolicy::Due(Clock::time_point now, int currentProfile) {
  if (!pending_ || holds_ != 0 || now < pending_->at) return std::nullopt;
  const Pending done = std::move(*pending_);
  pending_.reset();
  if (done.profile == currentProfile) {
    // Another application's rule agrees with the one that chose the profile: it is named now.
    if (chosenProfile_ == done.profile) chosenFor_ = done.application;
    return std::nullopt;
  }
  chosenFor_ = done.application;
  chosenProfile_ = done.profile;
  return done.profile;
}

}  // namespace kestran
