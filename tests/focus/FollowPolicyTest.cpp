/*
 * Drives the policy that turns focus changes into delayed profile switches. OnFocus starts or
 * cancels a wait, NextCheck tells when to ask again, and Due takes the time and the profile in
 * effect and hands out the new profile once. Times are passed in as values, so the tests need no
 * sleeping. Holds and new rules act on a switch that is already waiting.
 */
#include "focus/FollowPolicy.h"

#include <gtest/gtest.h>

namespace kestran {
namespace {

using namespace std::chrono_literals;
using Clock = FollowPolicy::Clock;

WindowIdentity App(const char* name) {
  return {WindowIdentity::Kind::Application, {name}, {}};
}

class FollowPolicyTest : public ::testing::Test {
 protected:
  // Otherwise is 0, so a window without a rule, such as editor, keeps the profile.
  FollowPolicyTest() { policy.SetRules(AppRules{true, 0, {{"game", 5}, {"browser", 2}}}); }
  FollowPolicy policy;
  Clock::time_point t0 = Clock::time_point{} + 1h;
};

TEST_F(FollowPolicyTest, SwitchesAfterTheWindowStayedInFront) {
  policy.OnFocus(App("game"), t0);
  EXPECT_EQ(policy.NextCheck(), t0 + FollowPolicy::kDebounce);
  // The 300 ms bound is inclusive: 299 ms is too early, 300 ms is due. These literals must follow
  // kDebounce if it changes.
  EXPECT_EQ(policy.Due(t0 + 299ms, 1), std::nullopt);
  EXPECT_EQ(policy.Due(t0 + 300ms, 1), 5);
  EXPECT_EQ(policy.chosenFor(), "game");
  EXPECT_EQ(policy.chosenProfile(), 5);
  EXPECT_EQ(policy.Due(t0 + 400ms, 1), std::nullopt);  // done once
  EXPECT_EQ(policy.NextCheck(), std::nullopt);
}

TEST_F(FollowPolicyTest, ABurstOfFocusChangesSwitchesOnceToTheLastWindow) {
  policy.OnFocus(App("game"), t0);
  policy.OnFocus(App("browser"), t0 + 100ms);
  policy.OnFocus(App("game"), t0 + 200ms);
  EXPECT_EQ(policy.Due(t0 + 300ms, 1), std::nullopt);  // the last change restarted the wait
  // The last focus change came at 200 ms, so the switch is due at 200 + 300 = 500 ms.
  EXPECT_EQ(policy.Due(t0 + 500ms, 1), 5);
  EXPECT_EQ(policy.Due(t0 + 900ms, 5), std::nullopt);
}

TEST_F(FollowPolicyTest, AWindowThatKeepsTheProfileCancelsAPassingOnesSwitch) {
  policy.OnFocus(App("game"), t0);
  policy.OnFocus(App("editor"), t0 + 100ms);  // no rule, Otherwise keeps
  EXPECT_EQ(policy.NextCheck(), std::nullopt);
  EXPECT_EQ(policy.Due(t0 + 1s, 1), std::nullopt);
}

TEST_F(FollowPolicyTest, OurOwnAndPassingWindowsChangeNothing) {
  policy.OnFocus(App("game"), t0);
  policy.OnFocus({WindowIdentity::Kind::Ours, {"kestran-k510"}, {}}, t0 + 100ms);
  policy.OnFocus({WindowIdentity::Kind::Passing, {}, {}}, t0 + 200ms);
  EXPECT_EQ(policy.Due(t0 + 300ms, 1), 5);  // the game's wait was not restarted
  // With the switch already handed out, a passing window must not start a new wait.
  policy.OnFocus({WindowIdentity::Kind::Passing, {}, {}}, t0 + 1s);
  EXPECT_EQ(policy.NextCheck(), std::nullopt);
}

TEST_F(FollowPolicyTest, TheProfileInEffectSendsNothing) {
  policy.OnFocus(App("game"), t0);
  EXPECT_EQ(policy.Due(t0 + 300ms, 5), std::nullopt);
  EXPECT_EQ(policy.NextCheck(), std::nullopt);
  EXPECT_EQ(policy.chosenFor(), "");  // the user's profile, not the rule's
  // A second game whose rule agrees with the first one's: the newer game is named.
  policy.SetRules(AppRules{true, 0, {{"game", 5}, {"other", 5}}});
  policy.OnFocus(App("game"), t0 + 1s);
  EXPECT_EQ(policy.Due(t0 + 2s, 1), 5);
  policy.OnFocus(App("other"), t0 + 3s);
  // Profile 5 is in effect because the policy chose it at 2 s, so the name moves on to the newer
  // window. In the first part the user had set 5, and the name stayed empty.
  EXPECT_EQ(policy.Due(t0 + 4s, 5), std::nullopt);
  EXPECT_EQ(policy.chosenFor(), "other");
  EXPECT_EQ(policy.chosenProfile(), 5);
}

TEST_F(FollowPolicyTest, HoldsDelayTheSwitchUntilTheyAllEnd) {
  for (auto hold : {FollowPolicy::Hold::ButtonHeld, FollowPolicy::Hold::MacroPlaying,
                    FollowPolicy::Hold::UnsavedEdits}) {
    SCOPED_TRACE(static_cast<int>(hold));
    policy.SetHold(hold, true);
    EXPECT_EQ(policy.waitingFor(), 0);  // a hold alone: no switch waits for it
    policy.OnFocus(App("game"), t0);
    policy.SetHold(FollowPolicy::Hold::ButtonHeld, true);
    // While a hold is on there is no time to wake up for; the end of the hold is what matters.
    EXPECT_EQ(policy.NextCheck(), std::nullopt);
    EXPECT_EQ(policy.Due(t0 + 1s, 1), std::nullopt);
    EXPECT_TRUE(policy.waiting());
    EXPECT_EQ(policy.waitingFor(),
              static_cast<int>(hold) | static_cast<int>(FollowPolicy::Hold::ButtonHeld));
    policy.SetHold(FollowPolicy::Hold::ButtonHeld, false);
    // In the ButtonHeld round both holds are the same bit, so the release above has already
    // cleared it.
    if (hold != FollowPolicy::Hold::ButtonHeld) {
      EXPECT_EQ(policy.Due(t0 + 1s, 1), std::nullopt);  // the other hold is still on
      EXPECT_EQ(policy.waitingFor(), static_cast<int>(hold));
      policy.SetHold(hold, false);
    }
    EXPECT_FALSE(policy.waiting());
    EXPECT_EQ(policy.waitingFor(), 0);
    // The 300 ms ran on during the hold, so the switch is due at once. Passing 1 as the current
    // profile keeps the 5 from the previous round from suppressing it.
    EXPECT_EQ(policy.Due(t0 + 1s, 1), 5);
  }
}

TEST_F(FollowPolicyTest, OtherwiseAndTheSwitchOff) {
  policy.SetRules(AppRules{true, 3, {{"game", 5}}});
  policy.OnFocus(App("editor"), t0);
  EXPECT_EQ(policy.Due(t0 + 300ms, 1), 3);
  policy.OnFocus(App("game"), t0 + 1s);
  policy.SetRules(AppRules{false, 3, {{"game", 5}}});  // switched off: what waited is dropped
  // The current profile is 3 and the game's rule says 5, so only the dropped wait explains the
  // empty result.
  EXPECT_EQ(policy.Due(t0 + 2s, 3), std::nullopt);
  policy.OnFocus(App("game"), t0 + 3s);
  EXPECT_EQ(policy.NextCheck(), std::nullopt);
}

}  // namespace
}  // namespace kestran
