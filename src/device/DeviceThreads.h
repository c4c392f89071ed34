#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/DeviceLink.h"
#include "macro/MacroStore.h"
#include "settings/ProfileSettings.h"
#include "settings/Shared.h"

namespace kestran {

// Timing of the two device threads. A press is handed over as soon as it is read; nothing
// waits for a period.
inline constexpr std::chrono::milliseconds kMinStepDelay{10};
inline constexpr std::chrono::milliseconds kReleasePause{10};
// A read that fails while the device is still there is tried again after a pause that
// doubles from the first to the last value.
inline constexpr std::chrono::milliseconds kReadRetryPause{2};
inline constexpr std::chrono::milliseconds kReadRetryPauseMax{1000};
// How long a stop waits for the action thread: one send in progress, which a mouse that does
// not answer holds for up to 5 s. A thread still busy after that is asked again later.
inline constexpr std::chrono::milliseconds kActionStopWait{6000};

// Input report byte 1: 0xF0 + device button number for a button event (0xF0 and below are
// ignored); byte 2: kReleaseMark for a release, else a press (for the mouse's DPI functions
// the new stage).
inline constexpr uint8_t kButtonEventBase = 0xF0;
inline constexpr uint8_t kReleaseMark = 0x80;

// Asks the device threads to end; their pauses end early when it is raised. Only tests and
// the end of the process ever raise it.
class StopSignal {
 public:
  bool Requested() const { return stop_; }
  void Request();
  void Reset() { stop_ = false; }
  // Waits `duration` unless a stop is requested first; false when stopped.
  bool SleepFor(std::chrono::steady_clock::duration duration) const;
  // Waits until `deadline` on the steady clock unless a stop is requested first; false when
  // stopped. Never returns true before the deadline.
  bool SleepUntil(std::chrono::steady_clock::time_point deadline) const;

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable raised_;
};

// Hand-over from the listener to the action thread. Cleared before the threads start.
struct DeviceEventState {
  std::atomic<bool> pending{false};        // a press waits for or is under handling
  std::atomic<uint8_t> eventCode{0};       // byte 1 of that press; written before pending
  std::atomic<bool> stopRequested{false};  // end playback after the current repetition

  void Clear() {
    pending = false;
    eventCode = 0;
    stopRequested = false;
  }
  // Wakes an action thread waiting in WaitForPending; call after setting pending (or raising
  // the stop signal it waits with).
  void Wake();
  // Sleeps until pending is set or `stop` is requested; false when stopped.
  bool WaitForPending(const StopSignal& stop);

 private:
  std::mutex wakeMutex_;
  std::condition_variable woken_;
};

// What playback holds on the mouse. Action thread only.
struct PlaybackState {
  std::array<uint8_t, 6> HeldKeys{};  // usages in the order pressed, 0 for a free slot
  uint8_t MouseButtonState = 0xFF;    // active low: bit 0 left, 1 right, 2 middle
  bool sendFailureReported = false;   // one warning line for failed sends, not one per report
};

// The two device threads, for the real-time request each makes of itself as it starts.
enum class DeviceThread { Listener, Action };
const char* DeviceThreadName(DeviceThread thread);  // "listener", "action"

// Starts the calculator (code 39) and a command shell (code 40). A program that cannot be
// started is ignored. Called on the action thread.
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  virtual void StartCalculator() = 0;
  virtual void StartCommandShell() = 0;
};

// Applies one macro event to the playback state and sends the matching report: keyboard
// usages (below 240) as CMD_KEYBOARD_KEYS, mouse buttons 240..242 as CMD_MOUSE_BUTTONS. A
// report goes out for every event, also when nothing changed.
void ApplyMacroEvent(PlaybackState& state, uint8_t code, uint8_t action);
void SendMacroEvent(DeviceLink& link, PlaybackState& state, uint8_t code, uint8_t action);
// From `due` (the earliest time the next report may go) 10 ms, all mouse buttons up, 10 ms, all
// keys up. A stop request cuts the pauses short; the two reports still go out.
void ReleaseAll(DeviceLink& link, PlaybackState& state, const StopSignal& stop,
                std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now());

// Everything the two threads share with the rest of the program. The references must outlive
// the threads.
struct DeviceThreadsContext {
  DeviceLink& link;
  ProfileSettings& settings;  // K, MACRO_MODE2, DpiFollowFlag read; DPI_LEVEL written
  const MacroStore& macros;   // read one step at a time under macros.mutex
  DeviceEventState& events;
  std::string configPath;  // DPI follow-up: SaveDpiLevel(configPath, profile)
  const Shared<int32_t>& currentProfile;
  // Asks the user-interface thread to repaint the main window (the app posts a queued call);
  // may be empty.
  std::function<void()> requestRepaint;
  ProgramLauncher* launcher = nullptr;  // may be null: codes 39 and 40 then do nothing
  // Asks for real-time scheduling of the calling thread, which says which one it is; each
  // thread calls it once as it starts. False when not granted: the thread then asks for a
  // raised nice value. May be empty. The listener keeps its own copy, so it may block (a bus
  // round trip) past a stop and the end of this context.
  std::function<bool(DeviceThread)> makeRealtime = nullptr;
};

// One pass of each thread's loop, so tests and benchmarks can drive them step by step.
// Listener: what one input report read into link.inputBuffer means for the event state.
void HandleInputReport(DeviceThreadsContext& ctx);
// Listener: reads one input report (failing at once while the read collection is not open)
// and handles it. Returns false when the read failed.
bool ListenOnce(DeviceThreadsContext& ctx);
// Action: handles a pending press, if any, then clears pending and stopRequested. A stop
// request ends a playing macro after the current step. Each macro step waits for an absolute
// deadline: the previous report's send time plus max(delay, 10 ms).
void ActOnce(DeviceThreadsContext& ctx, PlaybackState& state, const StopSignal& stop);

// The listener and action threads. The program starts them at start-up (before the
// mouse is opened); it stops them only while its desktop session is inactive (another user
// has the seat) and starts new ones when it is back; otherwise they end with the process.
// While nothing happens both sleep: the listener in its read (or, with no readable collection,
// until one is set), the action thread until a press is pending.
class DeviceThreads {
 public:
  explicit DeviceThreads(DeviceThreadsContext ctx);
  // Stop().
  ~DeviceThreads();
  DeviceThreads(const DeviceThreads&) = delete;
  DeviceThreads& operator=(const DeviceThreads&) = delete;

  // Starts both threads; true when they run. False, and nothing started, while the listener of
  // an earlier run is still alive (a stop that timed out): Stop again until it has ended.
  bool Start();
  // Ends both threads: pauses are cut short, a playing macro ends after its current step with
  // its release reports, and a read in progress is interrupted. A listener whose read cannot
  // be interrupted (a handle without InterruptRead) is left behind after 100 ms: when the read
  // returns it touches only its own control block and the link, and it reads nothing more.
  // True when both threads have ended; a later Stop asks a listener left behind again and
  // waits for it as long.
  // The action thread is waited for at most `actionGrace` (a send to a mouse that does not
  // answer takes seconds); one still busy then is kept and asked again by the next Stop.
  bool Stop() { return Stop(std::chrono::milliseconds(100)); }
  // The same with another wait for the listener (on a busy machine a thread may take longer to
  // notice its interrupted read).
  bool Stop(std::chrono::milliseconds listenerGrace,
            std::chrono::milliseconds actionGrace = kActionStopWait);
  bool Running() const { return listener_.joinable() || action_.joinable() || ListenerAlive(); }
  // A listener of this object has not ended yet (running, or left behind by a stop).
  bool ListenerAlive() const;
  // How often the two threads have come out of a wait or a read since Start. Stays still
  // while nothing happens.
  uint64_t Wakeups() const;

 private:
  // Shared with the listener, which may outlive this object at the end of the process.
  struct ListenerControl {
    std::atomic<bool> quit{false};
    std::atomic<bool> inRead{false};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> wakeups{0};
    StopSignal pause;
  };

  static void Listen(ListenerControl& control, DeviceThreadsContext& ctx);
  void ActionThread();

  DeviceThreadsContext ctx_;
  PlaybackState playback_;
  StopSignal stop_;
  std::atomic<uint64_t> actionWakeups_{0};
  std::atomic<bool> actionDone_{false};
  std::shared_ptr<ListenerControl> listenerControl_;
  std::thread listener_;
  std::thread action_;
};

}  // namespace kestran
