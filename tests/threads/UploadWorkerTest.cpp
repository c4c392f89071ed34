#include "device/UploadWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kestran {
namespace {

using namespace std::chrono_literals;

// Jobs run one at a time in the order posted; a cancel skips what is queued (its done gets the
// posted value) and makes the running job skip the rest of its steps; a job posted after the
// cancel runs. WaitIdle gives up at its limit while a job is held.
TEST(UploadWorker, RunsInOrderAndCancelsWhatWasPostedBefore) {
  UploadWorker worker;
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  bool started = false;
  std::vector<int> results;  // in the order the done callbacks came
  auto record = [&](int result) {
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(result);
  };
  // Ten steps, the first held until the test releases it: returns the steps it took.
  worker.Post(
      [&](const std::function<bool()>& cancelled) {
        int steps = 0;
        for (int i = 0; i < 10 && !cancelled(); ++i) {
          ++steps;
          std::unique_lock<std::mutex> lock(mutex);
          started = true;
          changed.notify_all();
          changed.wait(lock, [&] { return release; });
        }
        return steps;
      },
      record, -1);
  worker.Post([](const std::function<bool()>&) { return 200; }, record, -2);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started; }));
  }
  EXPECT_TRUE(worker.Busy());
  EXPECT_FALSE(worker.WaitIdle(20ms));

  worker.Cancel();
  worker.Post([](const std::function<bool()>&) { return 300; }, record, -3);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(worker.WaitIdle(10s));
  EXPECT_FALSE(worker.Busy());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(results, (std::vector<int>{1, -2, 300}));
}

}  // namespace
}  // namespace kestran
