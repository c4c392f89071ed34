/*
 * Runs posted jobs one after another on a single thread, with mutex_ guarding the queue, the flags
 * and the counters. Ids rise from 1, and Cancel moves a watermark up to the newest id: after three
 * posts it is 3, so job 4 still runs.
 */
#include "device/UploadWorker.h"

namespace kestran {

UploadWorker::UploadWorker() : thread_([this] { Run(); }) {}

UploadWorker::~UploadWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelledUpTo_ = posted_;
    quit_ = true;
  }
  // Wakes an idle Run; queued jobs are still drained first, each calling its `done` with
  // `skipped`.
  changed_.notify_all();
  thread_.join();
}

void UploadWorker::Post(Job job, Done done, int skipped) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({++posted_, std::move(job), std::move(done), skipped});
  }
  changed_.notify_all();
}

void UploadWorker::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelledUpTo_ = posted_;
}

bool UploadWorker::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return queue_.empty() && !running_; });
}

bool UploadWorker::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() || running_;
}

void UploadWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) return;  // quit, nothing left
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    const bool skip = entry.id <= cancelledUpTo_;
    // Job and `done` run unlocked, so other threads can post or cancel meanwhile; running_ stays
    // set until `done` returns.
    lock.unlock();
    auto cancelled = [this, id = entry.id] {
      std::lock_guard<std::mutex> guard(mutex_);
      return id <= cancelledUpTo_;
    };
    const int result = skip ? entry.skipped : entry.job(cancelled);
    if (entry.done) entry.done(result);
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace kestran
