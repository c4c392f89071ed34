#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestran {

// The thread that talks to the mouse for the user-interface thread: uploads and the
// driver-exit report run here one at a time, in the order posted, so that a mouse that does
// not answer (each feature report then blocks for up to 5 s in the kernel) never freezes the
// window. Each job still builds and sends every report as one ReportUnit.
class UploadWorker {
 public:
  // A job asks `cancelled` between its reports and skips the rest once it holds. Returns what
  // `done` gets (for an upload: the reports not sent).
  using Job = std::function<int(const std::function<bool()>& cancelled)>;
  // Runs on the worker thread after the job. A job cancelled before it began is not run:
  // `done` gets `skipped` (the value posted with it).
  using Done = std::function<void(int result)>;

  UploadWorker();
  // Cancels what is posted and waits for the job in progress, however long it takes.
  ~UploadWorker();
  UploadWorker(const UploadWorker&) = delete;
  UploadWorker& operator=(const UploadWorker&) = delete;

  void Post(Job job, Done done, int skipped);
  // Cancels every job posted so far: queued ones are skipped, the running one stops before its
  // next report. Jobs posted later run as usual.
  void Cancel();
  // Waits until no job is queued or running, at most `limit`. True when idle.
  bool WaitIdle(std::chrono::milliseconds limit);
  // A job is queued or running.
  bool Busy() const;

 private:
  struct Entry {
    uint64_t id;
    Job job;
    Done done;
    int skipped;
  };
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> queue_;
  uint64_t posted_ = 0;
  uint64_t cancelledUpTo_ = 0;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace kestran
