#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "settings/ProfileSettings.h"
#include "settings/Shared.h"

namespace kestran {

// The colour page's preview swatch: alternates between a colour and its blank phase while the
// page is shown. The thread reads LED_TYPE, LED_CYC_TIME, the cycle flags and the page, writes
// PreviewColour and PreviewBlank, and reaches the window only through `repaint`.
class PreviewAnimator {
 public:
  // Waits one period; returns early (and the thread ends) once `stopping` is set.
  using Sleep = std::function<void(std::chrono::milliseconds period)>;

  // `currentPage` and `settings` outlive the animator. `repaint` is called on the animator's
  // thread and must only queue a repaint.
  PreviewAnimator(const ProfileSettings& settings, const Shared<uint8_t>& currentPage,
                  std::function<void()> repaint);
  // Stops and joins a running thread without waiting out its period.
  ~PreviewAnimator();
  PreviewAnimator(const PreviewAnimator&) = delete;
  PreviewAnimator& operator=(const PreviewAnimator&) = delete;

  // Tests replace the wait between steps. Call while no thread runs.
  void SetSleep(Sleep sleep) { sleep_ = std::move(sleep); }

  // Starts the thread unless one is running (the running flag is set before it starts).
  // False when one already runs: it goes on.
  bool StartIfIdle();
  // The thread's body: from colour 0, steps until the page is no longer the colour page after
  // a wait, then clears the running flag.
  void Run();
  // One phase change.
  void Step();
  // Whether the window is shown. A hidden window's swatch is not animated: the thread ends
  // at once, as when the page is left; the window starts it again when shown on the page.
  void SetShown(bool shown);

  uint8_t PreviewColour() const { return colour_.load(); }
  bool PreviewBlank() const { return blank_.load(); }
  bool Running() const { return running_.load(); }

 private:
  void Wait(std::chrono::milliseconds period);

  const ProfileSettings& settings_;
  const Shared<uint8_t>& currentPage_;
  std::function<void()> repaint_;
  Sleep sleep_;
  std::atomic<uint8_t> colour_{0};
  std::atomic<bool> blank_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> shown_{true};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

// (6 - LED_CYC_TIME) x 200 ms; a speed above 5 (hand-edited file) runs at speed 5, 200 ms.
std::chrono::milliseconds PreviewPeriod(uint8_t ledCycleTime);

}  // namespace kestran
