#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "settings/InputDispatch.h"
#include "settings/PreviewAnimator.h"

namespace kestran {
namespace {

constexpr int kBlank = -1;

// Runs the animator on this thread for `phases` repaints and returns what each showed.
std::vector<int> Phases(PreviewAnimator& animator, Shared<uint8_t>& page, std::vector<int>& shown,
                        int phases) {
  shown.clear();
  page = Page::Colour;
  animator.SetSleep([&](std::chrono::milliseconds) {
    if (static_cast<int>(shown.size()) >= phases) page = Page::Main;
  });
  animator.Run();
  return shown;
}

TEST(PreviewAnimator, ShowsTheEnabledColoursInTurnWithABlankPhaseOnlyInModeOne) {
  const struct {
    uint8_t ledType;
    uint8_t flags;
    std::vector<int> phases;
  } cases[] = {
      {1, 0b0010010, {kBlank, 1, kBlank, 4, kBlank, 1, kBlank}},
      {1, 0b0000000, {kBlank, 0, kBlank, 0}},
      {1, 0b0000001, {kBlank, 0, kBlank, 0}},  // the current colour is reached last
      {1, 0b1000000, {kBlank, 6, kBlank, 6}},
      {0, 0b1111111, {kBlank, kBlank, kBlank}},
      {3, 0b0000010, {kBlank, kBlank, kBlank}},
  };
  for (const auto& c : cases) {
    ProfileSettings settings;
    settings.LED_TYPE = c.ledType;
    SetCycleFlagsFromByte(settings, c.flags);
    Shared<uint8_t> page = Page::Colour;
    std::vector<int> shown;
    PreviewAnimator* self = nullptr;
    // Recorded at each repaint request, as the painter would see it.
    PreviewAnimator animator(settings, page, [&] {
      shown.push_back(self->PreviewBlank() ? kBlank : self->PreviewColour());
    });
    self = &animator;
    EXPECT_EQ(Phases(animator, page, shown, static_cast<int>(c.phases.size())), c.phases)
        << "LED_TYPE " << int{c.ledType} << " flags " << int{c.flags};
  }
}

TEST(PreviewAnimator, EachVisitStartsFromColourZeroAndKeepsTheBlankPhase) {
  ProfileSettings settings;
  settings.LED_TYPE = 1;
  SetCycleFlagsFromByte(settings, 0b0011010);  // colours 1, 3, 4
  Shared<uint8_t> page = Page::Colour;
  std::vector<int> shown;
  PreviewAnimator* self = nullptr;
  PreviewAnimator animator(settings, page, [&] {
    shown.push_back(self->PreviewBlank() ? kBlank : self->PreviewColour());
  });
  self = &animator;
  EXPECT_EQ(Phases(animator, page, shown, 3), (std::vector<int>{kBlank, 1, kBlank}));
  EXPECT_TRUE(animator.PreviewBlank());
  // Left blank: the next visit shows the first colour after 0 at once.
  EXPECT_EQ(Phases(animator, page, shown, 3), (std::vector<int>{1, kBlank, 3}));
  // Left on a colour: the next visit turns blank first.
  EXPECT_EQ(Phases(animator, page, shown, 2), (std::vector<int>{kBlank, 1}));

  // Not on the colour page: no step at all.
  shown.clear();
  page = Page::Main;
  animator.Run();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(animator.PreviewColour(), 0);
}

TEST(PreviewAnimator, PeriodIsPositiveForEverySpeed) {
  const std::pair<int, int> cases[] = {{0, 1200}, {3, 600}, {5, 200}, {6, 200}, {255, 200}};
  for (const auto& [speed, ms] : cases)
    EXPECT_EQ(PreviewPeriod(static_cast<uint8_t>(speed)).count(), ms) << "speed " << speed;

  ProfileSettings settings;
  settings.LED_CYC_TIME = 3;
  Shared<uint8_t> page = Page::Colour;
  std::vector<std::chrono::milliseconds> waits;
  PreviewAnimator animator(settings, page, [] {});
  animator.SetSleep([&](std::chrono::milliseconds period) {
    waits.push_back(period);
    settings.LED_CYC_TIME = 9;  // read again for every wait
    if (waits.size() == 2) page = Page::Main;
  });
  animator.Run();
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(600),
                                                           std::chrono::milliseconds(200)}));
}

TEST(PreviewAnimator, OneThreadAtATimeThatEndsAfterThePageIsLeft) {
  ProfileSettings settings;
  settings.LED_CYC_TIME = 5;
  Shared<uint8_t> page = Page::Colour;
  std::atomic<int> repaints = 0;
  PreviewAnimator animator(settings, page, [&] { ++repaints; });
  ASSERT_TRUE(animator.StartIfIdle());
  EXPECT_TRUE(animator.Running());
  EXPECT_FALSE(animator.StartIfIdle());  // the running one goes on
  while (repaints == 0) std::this_thread::yield();
  page = Page::Main;
  while (animator.Running()) std::this_thread::yield();
  const int seen = repaints;
  ASSERT_TRUE(animator.StartIfIdle());  // ends at once: the page is not shown
  while (animator.Running()) std::this_thread::yield();
  EXPECT_EQ(repaints, seen);

  // Destroyed mid-period: the thread is woken and joined.
  page = Page::Colour;
  settings.LED_CYC_TIME = 0;
  auto longPeriod = std::make_unique<PreviewAnimator>(settings, page, [] {});
  ASSERT_TRUE(longPeriod->StartIfIdle());
  longPeriod.reset();
}

// A hidden window costs no wake-ups: hiding ends the thread in the middle of a 1.2 s period,
// and a hidden window's page does not start it.
TEST(PreviewAnimator, HidingTheWindowEndsTheThreadAtOnce) {
  ProfileSettings settings;
  settings.LED_CYC_TIME = 0;
  Shared<uint8_t> page = Page::Colour;
  std::atomic<int> repaints = 0;
  PreviewAnimator animator(settings, page, [&] { ++repaints; });
  ASSERT_TRUE(animator.StartIfIdle());
  while (repaints == 0) std::this_thread::yield();
  const auto hidden = std::chrono::steady_clock::now();
  animator.SetShown(false);
  while (animator.Running()) std::this_thread::yield();
  EXPECT_LT(std::chrono::steady_clock::now() - hidden, std::chrono::milliseconds(1000));
  EXPECT_EQ(repaints, 1);
  ASSERT_TRUE(animator.StartIfIdle());
  while (animator.Running()) std::this_thread::yield();
  EXPECT_EQ(repaints, 1);
  animator.SetShown(true);
  ASSERT_TRUE(animator.StartIfIdle());
  while (repaints == 1) std::this_thread::yield();
}

}  // namespace
}  // namespace kestran
