// What the device threads cost and how fast and exact they are, on the virtual mouse:
// - press -> first report: an input report written to DIR/input until the report it causes
//   (a multimedia key) is logged; median, p99, max; and its two halves, the listener's (until
//   its read returns) and the action thread's (from there until the report is logged), p99;
// - macro step timing: each gap between the reports of a 200-step macro against
//   max(delay, 10 ms); median, p99, min (a step must never be early);
// - idle CPU of the whole program (main window, device threads, event loop) with the window
//   shown and hidden, and private (Anonymous, from /proc/self/smaps_rollup) and resident memory
//   after start-up.
// The first two are measured on an idle machine and with a thread spinning on another core,
// each also with the action thread alone and with both threads made real-time as the program
// asks RealtimeKit to (here through RealtimeKit, or directly as root where it is absent;
// skipped when neither works).
// Every figure is printed beside the former form of the threads, kept below as a reference:
// both threads polling every 2 ms and macro steps sleeping after each send.
// Usage: playback_bench [--reference=PATH [--rounds=N]] [idle seconds, default 30]
// With --reference, PATH is another build of this benchmark (an older commit, say). Both run as
// child processes, alternating, N rounds (default 3), and every figure is printed as today's
// and the reference's median over the rounds with their range and the ratio today/reference,
// so a regression shows on one machine in one run, apart from the noise between runs.
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindow.h"
#include "device/DeviceThreads.h"
#include "device/Discovery.h"
#include "device/FeatureReport.h"
#include "device/SystemMouseSettings.h"
#include "device/VirtualK510.h"
#include "device/qt/RealtimeKit.h"
#include "macro/MacroStore.h"
#include "settings/FunctionCodes.h"
#include "settings/ProfileSettings.h"

namespace {

using namespace kestran;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPresses = 200;
constexpr int kMacroSteps = 200;
constexpr int kVolumeSlot = 0;  // device button 1, Volume Increment
constexpr int kMacroSlot = 3;   // device button 5, user macro 0

struct Stats {
  double median = 0;
  double p95 = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
  s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
  s.min = v.front();
  s.max = v.back();
  return s;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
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

// The former device threads: the listener reads and then pauses 2 ms, the action thread looks
// for a pending press every 2 ms, a macro step sleeps max(delay, 10 ms) after its send.
class PollingThreads {
 public:
  explicit PollingThreads(DeviceThreadsContext ctx) : ctx_(std::move(ctx)) {
    listener_ = std::thread([this] {
      while (!quit_) {
        ListenOnce(ctx_);
        std::this_thread::sleep_for(2ms);
      }
    });
    action_ = std::thread([this] {
      while (!quit_) {
        if (ctx_.events.pending) Act();
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~PollingThreads() {
    quit_ = true;
    action_.join();
    if (HidHandle* h = ctx_.link.readHandle.Get()) h->InterruptRead();
    listener_.join();
  }

 private:
  void Act() {
    const uint8_t code = ctx_.events.eventCode;
    for (int i = 0; i < kButtonSlots; ++i) {
      if (kButtonEventBase + DeviceButtonNumber[size_t(i)] != code) continue;
      const int function = ctx_.settings.K[size_t(i)];
      const MacroBinding binding = MacroForCode(ctx_.macros, function);
      if (binding.slot != nullptr) {
        for (int k = 0; k < binding.slot->eventCount; ++k) {
          const MacroEvent e = binding.slot->Event(k);
          SendMacroEvent(ctx_.link, state_, e.code, e.action);
          std::this_thread::sleep_for(std::max<std::chrono::milliseconds>(
              std::chrono::milliseconds(e.delay), kMinStepDelay));
        }
        std::this_thread::sleep_for(kReleasePause);
        SendMouseButtons(ctx_.link, state_.MouseButtonState |= 0x07);
        std::this_thread::sleep_for(kReleasePause);
        state_.HeldKeys.fill(0);
        SendKeyboardKeys(ctx_.link, state_.HeldKeys);
      } else if (auto usage = ConsumerUsageFor(function)) {
        SendConsumerKey(ctx_.link, *usage);
      }
    }
    ctx_.events.pending = false;
    ctx_.events.stopRequested = false;
  }

  DeviceThreadsContext ctx_;
  PlaybackState state_;
  std::atomic<bool> quit_{false};
  std::thread listener_;
  std::thread action_;
};

// Event-driven forms differ in which threads are made real-time. Names fit the 22 columns the
// figures are parsed by.
enum class Form { Polling, EventDriven, RealtimeAction, RealtimeBoth };

const char* FormName(Form form) {
  switch (form) {
    case Form::Polling:
      return "2 ms polling (former)";
    case Form::EventDriven:
      return "event-driven";
    case Form::RealtimeAction:
      return "event-driven RT action";
    case Form::RealtimeBoth:
      return "event-driven RT both";
  }
  return "";
}

// The calling thread made real-time: through RealtimeKit as the program does, else directly
// (needs root or CAP_SYS_NICE). Records how.
std::atomic<const char*> realtimeHow{nullptr};
bool MakeThreadRealtime(DeviceThread thread) {
  if (MakeCallingThreadRealtime(thread)) {
    realtimeHow = "RealtimeKit";
    return true;
  }
  sched_param param{};
  param.sched_priority = int(kDeviceThreadRealtimePriority);
  if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {  // this thread
    realtimeHow = "SCHED_RR set directly";
    return true;
  }
  realtimeHow = "refused";
  return false;
}

// Makes the calling thread real-time (above the device threads) while it lives, where allowed;
// threads it starts meanwhile inherit that.
class KernelStandIn {
 public:
  KernelStandIn() {
    sched_param param{};
    param.sched_priority = int(kDeviceThreadRealtimePriority) + 1;
    on_ = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  }
  ~KernelStandIn() {
    const sched_param ordinary{};
    if (on_) sched_setscheduler(0, SCHED_OTHER, &ordinary);
  }
  KernelStandIn(const KernelStandIn&) = delete;
  KernelStandIn& operator=(const KernelStandIn&) = delete;

 private:
  bool on_ = false;
};

// The virtual mouse with its input handles timed: when each read returned a report, so a
// press's latency splits into the listener's wake-up and the action thread's part.
class TimedHandle : public HidHandle {
 public:
  TimedHandle(std::unique_ptr<HidHandle> inner, std::atomic<int64_t>& lastRead)
      : inner_(std::move(inner)), lastRead_(lastRead) {}
  const HidCollectionInfo& Info() const override { return inner_->Info(); }
  int ReadInputReport(uint8_t* buffer, std::size_t capacity) override {
    const int n = inner_->ReadInputReport(buffer, capacity);
    if (n > 0) lastRead_ = Clock::now().time_since_epoch().count();
    return n;
  }
  void InterruptRead() override { inner_->InterruptRead(); }
  bool Gone() const override { return inner_->Gone(); }
  bool SendFeatureReport(const uint8_t* data, std::size_t length) override {
    return inner_->SendFeatureReport(data, length);
  }

 private:
  std::unique_ptr<HidHandle> inner_;
  std::atomic<int64_t>& lastRead_;
};

class TimedMouse : public HidServices {
 public:
  explicit TimedMouse(const std::string& dir) : inner_(dir) {}
  std::vector<HidCollectionInfo> Enumerate() override { return inner_.Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override {
    auto handle = inner_.Open(path, access);
    if (!handle) return handle;
    return std::make_unique<TimedHandle>(std::move(handle), lastRead_);
  }
  HidOpenError LastOpenError() const override { return inner_.LastOpenError(); }
  void SetRemovalHandler(RemovalHandler handler) override {
    inner_.SetRemovalHandler(std::move(handler));
  }
  void RegisterRemovalNotifications() override { inner_.RegisterRemovalNotifications(); }
  // When the last read returned a report.
  Clock::time_point LastRead() const { return Clock::time_point(Clock::duration(lastRead_)); }

 private:
  VirtualK510 inner_;
  std::atomic<int64_t> lastRead_{0};
};

// A virtual mouse in a temporary folder with one form of the device threads running on it.
// Slot 0 sends Volume Increment, slot 3 plays user macro 0.
class Rig {
 public:
  Rig(Form form, const std::vector<MacroEvent>& macro) {
    const bool polling = form == Form::Polling;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestran-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    {
      // The virtual mouse's FIFO thread stands in for the kernel, which hands a report to the
      // reader at once whatever else runs: real-time where allowed (threads inherit it), so
      // the listener's figure is the listener's own wake-up.
      KernelStandIn standIn;
      mouse_ = std::make_unique<TimedMouse>(dir_);
    }
    FindDevice(link_, *mouse_);
    CalibrateLogClock();
    settings_.K[kVolumeSlot] = 24;
    settings_.K[kMacroSlot] = FunctionCode::FirstUserMacro;
    MacroSlot& slot = store_.userSlots[0];
    for (const MacroEvent& e : macro) {
      slot.events[slot.eventCount] = {e.code, e.action};
      slot.SetDelay(slot.eventCount, e.delay);
      ++slot.eventCount;
    }
    profile_ = 1;
    DeviceThreadsContext ctx{link_,    settings_, store_, events_, dir_ + "/config.ini",
                             profile_, {},        nullptr};
    if (form == Form::RealtimeBoth) ctx.makeRealtime = MakeThreadRealtime;
    if (form == Form::RealtimeAction)
      ctx.makeRealtime = [](DeviceThread t) {
        return t == DeviceThread::Action && MakeThreadRealtime(t);
      };
    if (polling) {
      polling_ = std::make_unique<PollingThreads>(ctx);
    } else {
      threads_ = std::make_unique<DeviceThreads>(ctx);
      threads_->Start();
    }
    fifo_ = open((dir_ + "/input").c_str(), O_WRONLY);
  }
  ~Rig() {
    threads_.reset();
    polling_.reset();
    if (fifo_ >= 0) close(fifo_);
    mouse_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Writes a press of the slot's button to DIR/input; returns when the write began.
  Clock::time_point Press(int slot) {
    char line[32];
    std::snprintf(line, sizeof line, "06 %02X 01 00 00 00 00 00\n",
                  0xF0 + DeviceButtonNumber[size_t(slot)]);
    const auto t = Clock::now();
    if (write(fifo_, line, std::strlen(line)) < 0) std::perror("write");
    return t;
  }
  Clock::time_point LastRead() const { return mouse_->LastRead(); }
  std::vector<Clock::time_point> ReportTimes() const {
    std::vector<Clock::time_point> out;
    std::ifstream in(dir_ + "/reports.log");
    std::string line;
    while (std::getline(in, line))
      out.push_back(logStart_ + std::chrono::microseconds(std::atoll(line.c_str())));
    return out;
  }
  // Waits until `count` reports are logged and the press has been handled. Looks rarely, so
  // that the measuring thread takes little of the two cores from the threads it measures.
  std::vector<Clock::time_point> WaitForReports(size_t count) const {
    const auto end = Clock::now() + 30s;
    std::vector<Clock::time_point> times;
    do {
      std::this_thread::sleep_for(1ms);
      if (events_.pending) continue;
      times = ReportTimes();
    } while (times.size() < count && Clock::now() < end);
    return times;
  }

 private:
  // The log counts microseconds from a moment inside the mouse's constructor: find it by
  // logging one report between two clock readings.
  void CalibrateLogClock() {
    const auto before = Clock::now();
    ReportUnit unit(link_);
    unit.Buffer().fill(0);
    unit.Buffer()[0] = kFeatureReportId;
    unit.Send();
    const auto after = Clock::now();
    std::ifstream in(dir_ + "/reports.log");
    const long long us = [&] {
      long long v = 0;
      in >> v;
      return v;
    }();
    logStart_ = before + (after - before) / 2 - std::chrono::microseconds(us);
  }

  std::string dir_;
  Clock::time_point logStart_;
  std::unique_ptr<TimedMouse> mouse_;
  DeviceLink link_;
  ProfileSettings settings_;
  MacroStore store_;
  DeviceEventState events_;
  Shared<int32_t> profile_;
  std::unique_ptr<DeviceThreads> threads_;
  std::unique_ptr<PollingThreads> polling_;
  int fifo_ = -1;
};

// Presses at random moments, so a polling form is met at every phase of its period.
void PressToFirstReport(Form form, bool busy) {
  Spinner spinner(busy);
  Rig rig(form, {});
  std::mt19937 random(42);
  std::uniform_int_distribution<int> gapUs(3000, 9000);
  std::vector<double> latencies;
  std::vector<double> listener;
  std::vector<double> action;
  for (int i = 0; i < kPresses; ++i) {
    const size_t before = rig.ReportTimes().size();
    const auto pressed = rig.Press(kVolumeSlot);
    const auto times = rig.WaitForReports(before + 1);
    if (times.size() > before) {
      latencies.push_back(Ms(times[before] - pressed));
      const auto read = rig.LastRead();
      if (read >= pressed && read <= times[before]) {
        listener.push_back(Ms(read - pressed));
        action.push_back(Ms(times[before] - read));
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
  }
  const Stats s = Summarise(latencies);
  const double goal = busy ? 1.0 : 0.5;
  std::printf(
      "  %-22s %-10s median %6.3f  p99 %6.3f  max %6.3f  p95-min %6.3f  listener-p99 %6.3f  "
      "action-p99 %6.3f ms   goal p99 <= %.1f: %s\n",
      FormName(form), busy ? "loaded" : "idle", s.median, s.p99, s.max, s.p95 - s.min,
      Summarise(listener).p99, Summarise(action).p99, goal,
      form == Form::Polling ? "(reference)" : Verdict(s.p99 <= goal));
}

// Delays below, at and above the 10 ms floor, in turn.
std::vector<MacroEvent> LongMacro() {
  const uint16_t delays[] = {0, 3, 10, 12, 15, 25};
  std::vector<MacroEvent> macro;
  for (int k = 0; k < kMacroSteps; ++k)
    macro.push_back(
        {uint8_t(4 + k % 20), uint8_t(k % 2 ? kActionRelease : kActionPress), delays[k % 6]});
  return macro;
}

void StepTiming(Form form, bool busy) {
  Spinner spinner(busy);
  const std::vector<MacroEvent> macro = LongMacro();
  Rig rig(form, macro);
  const size_t before = rig.ReportTimes().size();
  rig.Press(kMacroSlot);
  const auto times = rig.WaitForReports(before + macro.size() + 2);
  std::vector<double> errors;
  for (size_t k = 0; k + 1 < macro.size() && before + k + 1 < times.size(); ++k)
    errors.push_back(Ms(times[before + k + 1] - times[before + k]) -
                     std::max<double>(macro[k].delay, 10));
  const Stats s = Summarise(errors);
  const double goal = busy ? 1.0 : 0.5;
  const double total = times.size() > before + macro.size() - 1
                           ? Ms(times[before + macro.size() - 1] - times[before])
                           : 0;
  double floorTotal = 0;
  for (size_t k = 0; k + 1 < macro.size(); ++k) floorTotal += std::max<double>(macro[k].delay, 10);
  std::printf(
      "  %-22s %-10s median %6.3f  p95 %6.3f  p99 %6.3f  min %6.3f ms  drift over %zu steps "
      "%+7.2f ms   goal p99 <= %.1f, min >= 0: %s\n",
      FormName(form), busy ? "loaded" : "idle", s.median, s.p95, s.p99, s.min, errors.size(),
      total - floorTotal, goal,
      form == Form::Polling ? "(reference)" : Verdict(s.p99 <= goal && s.min >= 0));
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A field of /proc/self/smaps_rollup in kB ("Rss", "Anonymous"), -1 when absent.
long RollupKb(const std::string& field) {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  while (in >> key) {
    if (key == field + ":") {
      long kb = 0;
      in >> kb;
      return kb;
    }
    in.ignore(1 << 16, '\n');
  }
  return -1;
}

// Percent of one core the process uses over `seconds` of running the Qt event loop.
double IdleCpuPercent(int seconds) {
  const double cpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  QEventLoop loop;
  QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
  loop.exec();
  return 100.0 * (ProcessCpuSeconds() - cpu) /
         std::chrono::duration<double>(Clock::now() - start).count();
}

// The portable program's main window on a virtual mouse, idle shown and hidden, against the
// former device threads idle on their own.
void IdleProgram(int seconds) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestran-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  fs::copy(KESTRAN_DIST_DIR, dir, fs::copy_options::recursive);
  fs::create_directories(dir + "/vm");
  // Never destroyed: the window's device threads live until the process ends.
  auto* core = new DriverCore(Paths::For(dir, dir + "/skins", dir + "/constMacro.dat"));
  auto* window = new MainWindow(*core);
  core->SetDeviceServices(std::make_unique<VirtualK510>(dir + "/vm"),
                          std::make_unique<NullMouseSettings>());
  if (!core->Start()) {
    std::printf("  the program did not start\n");
    return;
  }
  window->show();
  QCoreApplication::processEvents();
  // Anonymous: what the process allocated itself (heap, pictures, stacks). Private_Clean and
  // Private_Dirty would also count the pages of the libraries' code that no other process
  // happens to map, which depends on the machine rather than on the program. This process holds
  // the benchmark's own rigs too: window_bench measures the program alone.
  const long anonymousKb = RollupKb("Anonymous");
  const long rssKb = RollupKb("Rss");
  std::printf("private memory after start-up: %.1f MB   goal <= 12 MB: %s\n", anonymousKb / 1024.0,
              Verdict(anonymousKb >= 0 && anonymousKb <= 12 * 1024));
  std::printf("resident memory after start-up: %.1f MB   goal <= 60 MB: %s\n", rssKb / 1024.0,
              Verdict(rssKb <= 60 * 1024));
  std::printf("idle CPU of the whole program over %d s (goal <= 0.05 %% of one core):\n", seconds);
  const double shown = IdleCpuPercent(seconds);
  std::printf("  %-22s window shown   %7.4f %% of one core   %s\n", "event-driven", shown,
              Verdict(shown <= 0.05));
  window->hide();
  QCoreApplication::processEvents();
  const double hidden = IdleCpuPercent(seconds);
  std::printf("  %-22s window hidden  %7.4f %% of one core   %s\n", "event-driven", hidden,
              Verdict(hidden <= 0.05));
  {
    Rig reference(Form::Polling, {});
    const double polling = IdleCpuPercent(seconds) - hidden;
    std::printf("  %-22s threads alone  %7.4f %% of one core   (reference)\n",
                FormName(Form::Polling), polling);
  }
  fs::remove_all(dir);
}

// The figures of one run's output, by name ("press idle, event-driven: p99"), in the order
// they were printed. Reads what this benchmark prints and what its former versions printed.
struct Figures {
  std::vector<std::string> order;
  std::map<std::string, double> values;

  void Add(const std::string& name, double value) {
    if (values.emplace(name, value).second) order.push_back(name);
  }
};

Figures ParseFigures(const std::string& output) {
  // Qt's expressions: GCC 12 warns falsely inside std::regex under the sanitizers.
  static const QRegularExpression kPair(R"(([a-z0-9-]+) +([+-]?[0-9]+\.[0-9]+))");
  static const QRegularExpression kMemory(R"(^resident memory after start-up: +([0-9.]+) MB)");
  static const QRegularExpression kPrivate(R"(^private memory after start-up: +([0-9.]+) MB)");
  static const QRegularExpression kCpu(R"(^ *([0-9.]+) %)");
  Figures figures;
  std::string section;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (const auto m = kPrivate.match(QString::fromStdString(line)); m.hasMatch()) {
      figures.Add("private memory (Anonymous), MB", m.captured(1).toDouble());
      continue;
    }
    if (const auto m = kMemory.match(QString::fromStdString(line)); m.hasMatch()) {
      figures.Add("resident memory, MB", m.captured(1).toDouble());
      continue;
    }
    if (line.rfind("press", 0) == 0) section = "press";
    if (line.rfind("step time", 0) == 0) section = "step error";
    if (line.rfind("idle CPU", 0) == 0) section = "idle CPU";
    // "  <form, 22 wide> <condition>  <name value>..." under a section header.
    if (section.empty() || line.rfind("  ", 0) != 0 || line.size() < 26) continue;
    std::string form = line.substr(2, 22);
    form.erase(form.find_last_not_of(' ') + 1);
    std::string rest = line.substr(25);
    const std::size_t gap = rest.find("  ");
    const std::string condition = rest.substr(0, gap);
    rest = gap == std::string::npos ? std::string() : rest.substr(gap);
    const std::string prefix = section + " " + condition + ", " + form + ": ";
    const QString restText = QString::fromStdString(rest);
    if (const auto m = kCpu.match(restText); m.hasMatch()) {
      figures.Add(prefix + "% of one core", m.captured(1).toDouble());
      continue;
    }
    for (auto it = kPair.globalMatch(restText); it.hasNext();) {
      const auto m = it.next();
      const std::string name =
          m.captured(1) == QLatin1String("steps") ? "drift" : m.captured(1).toStdString();
      figures.Add(prefix + name, m.captured(2).toDouble());
    }
  }
  return figures;
}

// Runs one build of the benchmark to its end; its standard output, or nullopt when it did not
// run.
std::optional<std::string> RunBenchmark(const QString& program, int idleSeconds) {
  QProcess process;
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, {QString::number(idleSeconds)});
  // A run takes about a minute plus three idle periods; one that hangs (a build whose portable
  // program is missing waits in a message box) is ended.
  const int patienceMs = (300 + 3 * idleSeconds) * 1000;
  if (!process.waitForStarted() || !process.waitForFinished(patienceMs)) {
    process.kill();
    process.waitForFinished();
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process.readAllStandardOutput().toStdString();
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

std::optional<Spread> SpreadOf(const std::vector<Figures>& runs, const std::string& name) {
  std::vector<double> v;
  for (const Figures& f : runs)
    if (auto it = f.values.find(name); it != f.values.end()) v.push_back(it->second);
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  return Spread{v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2,
                v.front(), v.back()};
}

// Today's build (this program) against `reference`, alternating which goes first.
int CompareWithReference(const QString& reference, int rounds, int idleSeconds) {
  const QString today = QCoreApplication::applicationFilePath();
  std::printf("today %s\nreference %s\n%d alternating rounds of each; median [lowest .. highest]\n",
              qPrintable(today), qPrintable(reference), rounds);
  std::vector<Figures> todays;
  std::vector<Figures> references;
  for (int r = 0; r < rounds; ++r) {
    for (const bool referenceTurn : {r % 2 == 1, r % 2 == 0}) {
      const auto output = RunBenchmark(referenceTurn ? reference : today, idleSeconds);
      if (!output) {
        std::printf("%s did not run to its end\n", qPrintable(referenceTurn ? reference : today));
        return 1;
      }
      (referenceTurn ? references : todays).push_back(ParseFigures(*output));
    }
    std::printf("round %d of %d done\n", r + 1, rounds);
  }
  std::printf("%-60s %-26s %-26s %s\n", "figure", "today", "reference", "today/ref");
  std::vector<std::string> names = todays.front().order;
  for (const std::string& name : references.front().order)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  for (const std::string& name : names) {
    const auto t = SpreadOf(todays, name);
    const auto f = SpreadOf(references, name);
    auto cell = [](const std::optional<Spread>& s) {
      char text[64] = "-";
      if (s) std::snprintf(text, sizeof text, "%.3f [%.3f .. %.3f]", s->median, s->low, s->high);
      return std::string(text);
    };
    std::string ratio = "-";
    if (t && f && f->median > 0 && t->median >= 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", t->median / f->median);
      ratio = text;
    }
    std::printf("%-60s %-26s %-26s %s\n", name.c_str(), cell(t).c_str(), cell(f).c_str(),
                ratio.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // as the program does (see its main)
  int idleSeconds = 30;
  int rounds = 3;
  std::string reference;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--reference=", 0) == 0)
      reference = arg.substr(12);
    else if (arg.rfind("--rounds=", 0) == 0)
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    else
      idleSeconds = std::max(1, std::atoi(arg.c_str()));
  }
  QApplication app(argc, argv);
  if (!reference.empty())
    return CompareWithReference(QString::fromStdString(reference), rounds, idleSeconds);
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("load average %.2f %.2f %.2f on %u cores (other programs count as load too)\n",
                load[0], load[1], load[2], std::thread::hardware_concurrency());

  std::thread([] { MakeThreadRealtime(DeviceThread::Action); }).join();
  const bool realtime = std::string(realtimeHow.load()) != "refused";
  std::printf("device threads real-time: %s\n", realtimeHow.load());
  std::vector<Form> forms = {Form::EventDriven};
  if (realtime) forms.insert(forms.end(), {Form::RealtimeAction, Form::RealtimeBoth});
  forms.push_back(Form::Polling);
  std::printf("press -> first report, %d presses of a multimedia key:\n", kPresses);
  for (const bool busy : {false, true})
    for (const Form form : forms) PressToFirstReport(form, busy);
  std::printf("step time - max(delay, 10 ms) over a %d-step macro:\n", kMacroSteps);
  for (const bool busy : {false, true})
    for (const Form form : forms) StepTiming(form, busy);
  IdleProgram(idleSeconds);
  return 0;
}
