// Macro playback on the virtual mouse with the real device threads:
// - latency from an input report written to DIR/input to the first playback report;
// - timing error of each macro step against max(delay, 10 ms).
// Each is measured on an idle machine and with a thread spinning on another core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceThreads.h"
#include "device/Discovery.h"
#include "device/VirtualK510.h"
#include "macro/MacroStore.h"
#include "settings/ProfileSettings.h"

namespace {

using namespace kestran;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Stats {
  double median = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
  s.min = v.front();
  s.max = v.back();
  return s;
}

// Keeps one core busy while it lives.
class Spinner {
 public:
  explicit Spinner(bool on) {
    if (on)
      thread_ = std::thread([this] {
        volatile unsigned long x = 0;
        while (!stop_) x = x + 1;
      });
  }
  ~Spinner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A virtual mouse in a temporary folder with the device threads running on it. Slot 3
// (device button 5) plays user macro 0.
class Rig {
 public:
  explicit Rig(const std::vector<MacroEvent>& macro) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestran-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    startedBefore_ = Clock::now();  // the mouse's log clock starts just after this
    mouse_ = std::make_unique<VirtualK510>(dir_);
    FindDevice(link_, *mouse_);
    settings_.K[3] = FunctionCode::FirstUserMacro;
    MacroSlot& slot = store_.userSlots[0];
    for (const MacroEvent& e : macro) {
      slot.events[slot.eventCount] = {e.code, e.action};
      slot.SetDelay(slot.eventCount, e.delay);
      ++slot.eventCount;
    }
    profile_ = 1;
    threads_ = std::make_unique<DeviceThreads>(DeviceThreadsContext{
        link_, settings_, store_, events_, dir_ + "/config.ini", profile_, {}, nullptr});
    threads_->Start();
    fifo_ = open((dir_ + "/input").c_str(), O_WRONLY);
  }
  ~Rig() {
    threads_->Stop();
    if (fifo_ >= 0) close(fifo_);
    threads_.reset();
    mouse_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Writes a press of device button 5 to DIR/input; returns when it was written.
  Clock::time_point Press() {
    static const char line[] = "06 F5 01\n";
    const auto t = Clock::now();
    if (write(fifo_, line, sizeof line - 1) < 0) std::perror("write");
    return t;
  }
  // Log times (as steady-clock points) of all reports so far.
  std::vector<Clock::time_point> ReportTimes() const {
    std::vector<Clock::time_point> out;
    std::ifstream in(dir_ + "/reports.log");
    std::string line;
    while (std::getline(in, line)) {
      const long long us = std::atoll(line.c_str());
      out.push_back(startedBefore_ + std::chrono::microseconds(us));
    }
    return out;
  }
  // Waits until `count` reports are logged and the press has been handled.
  std::vector<Clock::time_point> WaitForReports(size_t count) const {
    const auto end = Clock::now() + 10s;
    std::vector<Clock::time_point> times;
    while ((times = ReportTimes()).size() < count || events_.pending) {
      if (Clock::now() > end) break;
      std::this_thread::sleep_for(300us);
    }
    return times;
  }

 private:
  std::string dir_;
  Clock::time_point startedBefore_;
  std::unique_ptr<VirtualK510> mouse_;
  DeviceLink link_;
  ProfileSettings settings_;
  MacroStore store_;
  DeviceEventState events_;
  Shared<int32_t> profile_;
  std::unique_ptr<DeviceThreads> threads_;
  int fifo_ = -1;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kPresses = 200;
constexpr int kStepPlays = 25;

void BM_PressToFirstReport(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    Spinner spinner(busy);
    // One key down: three reports per press (the key, then the release of everything).
    Rig rig({{4, kActionPress, 0}});
    for (int i = 0; i < kPresses; ++i) {
      const size_t before = rig.ReportTimes().size();
      const auto pressed = rig.Press();
      const auto times = rig.WaitForReports(before + 3);
      if (times.size() > before) latencies.push_back(Ms(times[before] - pressed));
    }
    state.SetIterationTime(1);
  }
  const Stats s = Summarise(latencies);
  state.counters["median_ms"] = s.median;
  state.counters["p99_ms"] = s.p99;
  state.counters["max_ms"] = s.max;
  state.counters["bound_ms"] = 4;
  std::printf(
      "press -> first playback report (%s, %zu presses): median %.2f ms, p99 %.2f ms, "
      "max %.2f ms   [bound: a press is handled within 4 ms]\n",
      busy ? "other core busy" : "idle", latencies.size(), s.median, s.p99, s.max);
}

void BM_StepTiming(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  // Delays below, at and above the 10 ms floor; the last step is followed by the release.
  const std::vector<MacroEvent> macro = {{4, kActionPress, 0},  {4, kActionRelease, 3},
                                         {5, kActionPress, 10}, {5, kActionRelease, 15},
                                         {kMouseLeft, 1, 25},   {kMouseLeft, 2, 40}};
  // Minimum gap after each report of one play: the steps, then ReleaseAll's two pauses.
  std::vector<double> floorMs;
  for (const MacroEvent& e : macro) floorMs.push_back(std::max<double>(e.delay, 10));
  floorMs.back() += 10;   // last step's wait, then ReleaseAll's first pause
  floorMs.push_back(10);  // between ReleaseAll's two reports
  const size_t perPlay = macro.size() + 2;

  std::vector<double> errors;
  for (auto _ : state) {
    Spinner spinner(busy);
    Rig rig(macro);
    for (int i = 0; i < kStepPlays; ++i) {
      const size_t before = rig.ReportTimes().size();
      rig.Press();
      const auto times = rig.WaitForReports(before + perPlay);
      for (size_t k = 0; k + 1 < perPlay && before + k + 1 < times.size(); ++k)
        errors.push_back(Ms(times[before + k + 1] - times[before + k]) - floorMs[k]);
    }
    state.SetIterationTime(1);
  }
  const Stats s = Summarise(errors);
  state.counters["median_err_ms"] = s.median;
  state.counters["p99_err_ms"] = s.p99;
  state.counters["min_err_ms"] = s.min;
  std::printf(
      "step time - max(delay, 10 ms) (%s, %zu steps): median %.3f ms, p99 %.3f ms, "
      "min %.3f ms   [bound: a step is never shorter than its delay, min >= 0]\n",
      busy ? "other core busy" : "idle", errors.size(), s.median, s.p99, s.min);
}

BENCHMARK(BM_PressToFirstReport)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();
BENCHMARK(BM_StepTiming)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
