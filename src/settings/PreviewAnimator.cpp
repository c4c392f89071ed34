/*
 * Runs the blinking colour swatch on a thread of its own. StartIfIdle claims the running flag and
 * launches Run, which steps, requests a repaint and waits until the page changes, the window is
 * hidden or the destructor stops it. Flags are atomics; the mutex and condition variable serve
 * only to cut a wait short.
 */
#include "settings/PreviewAnimator.h"

#include <algorithm>

#include "settings/InputDispatch.h"

namespace kestran {

// Speed 0 gives 1200 ms, speed 2 gives 800 ms and speed 5 or more 200 ms.
std::chrono::milliseconds PreviewPeriod(uint8_t ledCycleTime) {
  const int speed = std::min<int>(ledCycleTime, 5);
  return std::chrono::milliseconds((6 - speed) * 200);
}

PreviewAnimator::PreviewAnimator(const ProfileSettings& settings,
                                 const Shared<uint8_t>& currentPage, std::function<void()> repaint)
    : settings_(settings),
      currentPage_(currentPage),
      repaint_(std::move(repaint)),
      sleep_([this](std::chrono::milliseconds period) { Wait(period); }) {}

PreviewAnimator::~PreviewAnimator() {
  {
    // The flag is set under the mutex so that the change cannot fall between the waiter's test and
    // its sleep, where the notify would be lost.
    std::lock_guard lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PreviewAnimator::Wait(std::chrono::milliseconds period) {
  std::unique_lock lock(wakeMutex_);
  // A page change does not end the wait; Run notices it once the period is over.
  wake_.wait_for(lock, period, [this] { return stopping_ || !shown_; });
}

void PreviewAnimator::SetShown(bool shown) {
  {
    std::lock_guard lock(wakeMutex_);
    shown_ = shown;
  }
  wake_.notify_all();
}

bool PreviewAnimator::StartIfIdle() {
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true)) return false;
  // A finished thread has cleared the flag as its last act: this join returns at once.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PreviewAnimator::Run() {
  colour_ = 0;
  if (currentPage_ == Page::Colour && shown_) {
    do {
      Step();
      if (repaint_) repaint_();
      sleep_(PreviewPeriod(settings_.LED_CYC_TIME));
    } while (currentPage_ == Page::Colour && shown_ && !stopping_);
  }
  running_ = false;
}

void PreviewAnimator::Step() {
  if (settings_.LED_TYPE != 1 || !blank_) {
    blank_ = true;
    return;
  }
  blank_ = false;
  // The next enabled colour upward from the current one, the current one reached last.
  const int current = colour_ % kCycleColours;
  // With colours 2 and 5 enabled, a start at 0 shows 2, 5, 2 and so on. With none enabled the
  // colour stays as it is.
  for (int i = 1; i <= kCycleColours; ++i) {
    const int c = (current + i) % kCycleColours;
    if (settings_.CycleColourFlags[c] != 0) {
      colour_ = static_cast<uint8_t>(c);
      return;
    }
  }
}

}  // namespace kestran
