#include "app/AppFollower.h"
#include "app/FollowApplications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "support/ProcessEvents.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::ProcessEventsUntil;

class FakeWatcher : public FrontWindowWatcher {
 public:
  void Start() override { Front(WindowIdentity{}); }
  void Front(const WindowIdentity& w) { emit FrontWindowChanged(w); }
};

WindowIdentity App(const char* name) {
  return {WindowIdentity::Kind::Application, {name}, {}};
}

class AppFollowerTest : public ::testing::Test {
 protected:
  AppFollowerTest() {
    dir.Write(kAppRulesFileName, "[Follow]\nEnabled=1\nOtherwise=0\n[Rules]\nsteam_app_*=5\n");
    follower = std::make_unique<AppFollower>(dir / kAppRulesFileName,
                                             AppFollower::Hooks{[this] { return current; },
                                                                [this](int p) {
                                                                  applied.push_back(p);
                                                                  current = p;
                                                                },
                                                                [this] { return holds; }});
    auto w = std::make_unique<FakeWatcher>();
    watcher = w.get();
    follower->Watch(std::move(w));
  }
  test::TempDir dir;
  int current = 1;
  int holds = 0;
  std::vector<int> applied;
  std::unique_ptr<AppFollower> follower;
  FakeWatcher* watcher = nullptr;
};

TEST_F(AppFollowerTest, AppliesTheRulesProfileOnceTheWindowStaysInFront) {
  watcher->Front(App("steam_app_1091500"));
  EXPECT_TRUE(applied.empty());  // debounced, not at once
  ASSERT_TRUE(ProcessEventsUntil([&] { return !applied.empty(); }));
  EXPECT_EQ(applied, std::vector<int>{5});
  EXPECT_EQ(follower->chosenFor(), "steam_app_1091500");
  // The same window again: the profile is in effect, nothing is sent.
  watcher->Front(App("editor"));
  watcher->Front(App("steam_app_1091500"));
  QElapsedTimer t;
  t.start();
  ProcessEventsUntil([&] { return t.elapsed() > 2 * FollowPolicy::kDebounce.count(); });
  EXPECT_EQ(applied, std::vector<int>{5});
}

TEST_F(AppFollowerTest, AHeldButtonDelaysTheSwitchUntilItsRelease) {
  holds = static_cast<int>(FollowPolicy::Hold::ButtonHeld);
  watcher->Front(App("steam_app_1"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return follower->waiting(); }));
  EXPECT_TRUE(applied.empty());
  holds = 0;
  ASSERT_TRUE(ProcessEventsUntil([&] { return !applied.empty(); }));
  EXPECT_EQ(applied, std::vector<int>{5});
}

TEST_F(AppFollowerTest, FollowsTheRulesFileWhenItChangesOnDisk) {
  watcher->Front(App("firefox"));
  // Written as the program writes it: a new file renamed over the old one.
  ASSERT_TRUE(SaveAppRules(dir / kAppRulesFileName, AppRules{true, 0, {{"fire*", 2}}}));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !applied.empty(); }));
  EXPECT_EQ(applied, std::vector<int>{2});  // the window in front gets the new rules
  // Written in place by an editor; switched off: nothing follows any more.
  dir.Write(kAppRulesFileName, "[Follow]\nEnabled=0\n[Rules]\nfire*=3\n");
  ASSERT_TRUE(ProcessEventsUntil([&] { return !follower->rules().enabled; }));
  watcher->Front(App("firefox"));
  QElapsedTimer t;
  t.start();
  ProcessEventsUntil([&] { return t.elapsed() > 2 * FollowPolicy::kDebounce.count(); });
  EXPECT_EQ(applied, std::vector<int>{2});
}

TEST_F(AppFollowerTest, RemembersTheApplicationsSeenInFrontForTheDialog) {
  watcher->Front(App("firefox"));
  watcher->Front(WindowIdentity{WindowIdentity::Kind::Ours, {KESTRAN_APP_ID}, {}});
  watcher->Front(App("steam_app_1"));
  ASSERT_EQ(follower->recent().entries().size(), 2u);
  EXPECT_EQ(follower->recent().entries()[0].name, "steam_app_1");
  EXPECT_EQ(follower->recent().entries()[1].name, "firefox");
  // The dialog's save is the follower's: the file, and the rules followed at once.
  const AppRules edited{true, 3, {{"steam_app_*", 4}}};
  ASSERT_TRUE(follower->SaveRules(edited));
  EXPECT_EQ(LoadAppRules(dir / kAppRulesFileName), edited);
  EXPECT_EQ(follower->rules(), edited);
}

TEST(DescribeFollowing, WithoutAWatcherTheStatusSaysWhy) {
  const struct {
    const char* platform;
    const char* desktop;
    FollowStatus status;
  } cases[] = {
      {"wayland", "GNOME", {FollowDesktop::Gnome, FollowState::NeedsExtension}},
      {"wayland-egl", "ubuntu:GNOME", {FollowDesktop::Gnome, FollowState::NeedsExtension}},
      {"xcb", "GNOME", {FollowDesktop::Other, FollowState::Unavailable}},  // X11 tells all
      {"wayland", "weston", {FollowDesktop::Other, FollowState::Unavailable}},
      {"offscreen", "", {FollowDesktop::Other, FollowState::Unavailable}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DescribeFollowing(nullptr, c.platform, c.desktop, 0), c.status)
        << c.platform << " " << c.desktop;
  // A watcher of a kind it does not know: working, on the desktop the session names.
  FakeWatcher other;
  EXPECT_EQ(DescribeFollowing(&other, "wayland", "GNOME", 0),
            (FollowStatus{FollowDesktop::Gnome, FollowState::Working}));
}

// Unsaved edits hold the switch, and the follower says so (the dialog shows why) until they are
// saved or cancelled; the application is named only while its profile is the current one.
TEST_F(AppFollowerTest, UnsavedEditsHoldTheSwitchAndTheFollowerSaysWhy) {
  holds = static_cast<int>(FollowPolicy::Hold::UnsavedEdits);
  int changes = 0;
  QObject::connect(follower.get(), &AppFollower::Changed, [&] { ++changes; });
  watcher->Front(App("steam_app_1"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return follower->waitingFor() != 0; }));
  EXPECT_EQ(follower->waitingFor(), static_cast<int>(FollowPolicy::Hold::UnsavedEdits));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(applied.empty());
  holds = 0;  // saved or cancelled
  ASSERT_TRUE(ProcessEventsUntil([&] { return !applied.empty(); }));
  EXPECT_EQ(applied, std::vector<int>{5});
  EXPECT_EQ(follower->waitingFor(), 0);
  EXPECT_EQ(follower->chosenFor(), "steam_app_1");
  current = 2;  // another profile, chosen by the user
  EXPECT_EQ(follower->chosenFor(), "");
  current = 5;
  follower->ForgetChoice();
  EXPECT_EQ(follower->chosenFor(), "");
}

}  // namespace
}  // namespace kestran
