#include "device/DeviceThreads.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "device/FeatureReport.h"
#include "settings/ConfigFile.h"
#include "settings/Diagnostics.h"
#include "settings/FunctionCodes.h"

namespace kestran {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kMouseButtonBits = 0x07;

// A send that failed although the write collection is open: one warning line for the run.
void NoteSend(DeviceLink& link, PlaybackState& state, bool sent) {
  if (sent || state.sendFailureReported || link.writeHandle.Get() == nullptr) return;
  state.sendFailureReported = true;
  DiagWarning(DiagArea::Device, "a playback report could not be sent to the mouse");
}

uint8_t MouseButtonBit(uint8_t code) {
  switch (code) {
    case kMouseLeft:
      return 0x01;
    case kMouseRight:
      return 0x02;
    case kMouseMiddle:
      return 0x04;
    default:
      return 0;
  }
}

// Plays one bound macro. Each step is read under the store's lock and performed after it is
// released, so the user-interface thread waits at most for one copy of four bytes. Every
// report waits for its deadline, counted from the moment the report before it went out, so a
// late wake-up never shortens the next step and errors do not add up.
void PlayMacro(DeviceThreadsContext& ctx, PlaybackState& state, const MacroBinding& binding,
               const StopSignal& stop) {
  const MacroSlot& slot = *binding.slot;
  int repetitions;
  {
    std::lock_guard<std::mutex> lock(ctx.macros.mutex);
    repetitions = RepetitionsFor(slot, binding.user, ctx.settings.MACRO_MODE2);
  }
  // Built only when shown: this runs between the press and the macro's first report.
  const bool debug = DiagDebugEnabled(DiagArea::Macro);
  if (debug)
    DiagDebug(DiagArea::Macro, "macro started: " + std::string(binding.user ? "user" : "built-in") +
                                   " macro, " + std::to_string(repetitions) + " repetition(s)");
  Clock::time_point due = Clock::now();
  int r = 0;
  for (; r < repetitions && !stop.Requested(); ++r) {
    for (int k = 0;; ++k) {
      {
        std::lock_guard<std::mutex> lock(ctx.macros.mutex);
        if (k >= slot.eventCount) break;  // the last step's wait is part of ReleaseAll's
      }
      if (!stop.SleepUntil(due)) break;
      MacroEvent event;
      {
        std::lock_guard<std::mutex> lock(ctx.macros.mutex);
        if (k >= slot.eventCount) break;
        event = slot.Event(k);
      }
      SendMacroEvent(ctx.link, state, event.code, event.action);
      due = Clock::now() + std::max<std::chrono::milliseconds>(
                               std::chrono::milliseconds(event.delay), kMinStepDelay);
    }
    ReleaseAll(ctx.link, state, stop, due);
    due = Clock::now();
    if (ctx.events.stopRequested) {
      ++r;  // this repetition is complete
      break;
    }
  }
  if (!debug) return;
  const bool stopped = stop.Requested() || ctx.events.stopRequested;
  DiagDebug(DiagArea::Macro, "macro stopped after " + std::to_string(r) + " of " +
                                 std::to_string(repetitions) + " repetition(s)" +
                                 (stopped ? ", stop requested" : ""));
}

void PerformFunction(DeviceThreadsContext& ctx, PlaybackState& state, int code,
                     const StopSignal& stop) {
  const MacroBinding binding = MacroForCode(ctx.macros, code);
  if (binding.slot != nullptr) {
    PlayMacro(ctx, state, binding, stop);
  } else if (auto usage = ConsumerUsageFor(code)) {
    NoteSend(ctx.link, state, SendConsumerKey(ctx.link, *usage));  // no release report follows
  } else if (code == FunctionCode::Calculator) {
    if (ctx.launcher) ctx.launcher->StartCalculator();
  } else if (code == FunctionCode::CommandShell) {
    if (ctx.launcher) ctx.launcher->StartCommandShell();
  }
}

// Both threads want to run above normal priority. An unprivileged process may not lower its
// nice value, so this usually fails, and that is accepted.
void RaiseThreadPriority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, tid, -2);
}

// Under load a press waits in the run queue behind other programs; a real-time thread does
// not. Both threads ask once, each for itself as it starts, so an idle program makes no call.
void PrioritiseThisThread(const std::function<bool(DeviceThread)>& makeRealtime,
                          DeviceThread thread) {
  if (!makeRealtime || !makeRealtime(thread)) RaiseThreadPriority();
}

// Timed waits of the calling thread end as close to their deadline as the kernel can make
// them, instead of within the default 50 us of slack.
void MinimiseTimerSlack() {
  (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace

const char* DeviceThreadName(DeviceThread thread) {
  return thread == DeviceThread::Listener ? "listener" : "action";
}

void ApplyMacroEvent(PlaybackState& state, uint8_t code, uint8_t action) {
  auto& held = state.HeldKeys;
  if (code < kMouseLeft) {
    if (action == kActionPress) {
      auto free = std::find(held.begin(), held.end(), uint8_t(0));
      if (free != held.end()) *free = code;
    } else if (action == kActionRelease) {
      auto found = std::find(held.begin(), held.end(), code);
      if (found != held.end()) std::copy(found + 1, held.end(), found);
      held.back() = 0;
    }
    return;
  }
  const uint8_t bit = MouseButtonBit(code);
  if (action == kActionPress)
    state.MouseButtonState = uint8_t(state.MouseButtonState & ~bit);
  else if (action == kActionRelease)
    state.MouseButtonState = uint8_t(state.MouseButtonState | bit);
}

void SendMacroEvent(DeviceLink& link, PlaybackState& state, uint8_t code, uint8_t action) {
  ApplyMacroEvent(state, code, action);
  const bool sent = code < kMouseLeft ? SendKeyboardKeys(link, state.HeldKeys)
                                      : SendMouseButtons(link, state.MouseButtonState);
  NoteSend(link, state, sent);
}

void ReleaseAll(DeviceLink& link, PlaybackState& state, const StopSignal& stop,
                Clock::time_point due) {
  stop.SleepUntil(due + kReleasePause);
  state.MouseButtonState = uint8_t(state.MouseButtonState | kMouseButtonBits);
  NoteSend(link, state, SendMouseButtons(link, state.MouseButtonState));
  stop.SleepUntil(Clock::now() + kReleasePause);
  state.HeldKeys.fill(0);
  NoteSend(link, state, SendKeyboardKeys(link, state.HeldKeys));
}

void StopSignal::Request() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  raised_.notify_all();
}

bool StopSignal::SleepFor(Clock::duration duration) const {
  return SleepUntil(Clock::now() + duration);
}

bool StopSignal::SleepUntil(Clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return !raised_.wait_until(lock, deadline, [this] { return stop_.load(); });
}

void DeviceEventState::Wake() {
  { std::lock_guard<std::mutex> lock(wakeMutex_); }
  woken_.notify_all();
}

bool DeviceEventState::WaitForPending(const StopSignal& stop) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  woken_.wait(lock, [&] { return pending.load() || stop.Requested(); });
  return !stop.Requested();
}

bool ListenOnce(DeviceThreadsContext& ctx) {
  if (ReadInputReport(ctx.link) <= 0) return false;
  HandleInputReport(ctx);
  return true;
}

void HandleInputReport(DeviceThreadsContext& ctx) {
  const uint8_t code = ctx.link.inputBuffer[1];
  if (code <= kButtonEventBase) return;
  DeviceEventState& ev = ctx.events;
  if (ctx.link.inputBuffer[2] == kReleaseMark) {
    if (ctx.settings.MACRO_MODE2 != 0) ev.stopRequested = true;
  } else if (!ev.pending) {
    ev.eventCode = code;
    ev.pending = true;  // sequentially consistent: the code is visible before pending
    ev.Wake();
  } else if (ctx.settings.MACRO_MODE2 == 0) {
    ev.stopRequested = true;  // a further press ends the playing macro; it is not queued
  }
}

void ActOnce(DeviceThreadsContext& ctx, PlaybackState& state, const StopSignal& stop) {
  DeviceEventState& ev = ctx.events;
  if (!ev.pending) return;
  const uint8_t code = ev.eventCode;
  for (int i = 0; i < kButtonSlots; ++i) {
    if (kButtonEventBase + DeviceButtonNumber[size_t(i)] != code) continue;
    if (ctx.settings.DpiFollowFlag[size_t(i)] != 0) {
      // The stage of the report read last, not necessarily of this press.
      SetDeviceLevel(ctx.settings, ctx.link.inputBuffer[2]);
      if (ctx.requestRepaint) ctx.requestRepaint();
      SaveDpiLevel(ctx.configPath, ctx.currentProfile, ctx.settings);
    }
    PerformFunction(ctx, state, ctx.settings.K[size_t(i)], stop);
  }
  ev.pending = false;
  ev.stopRequested = false;
}

DeviceThreads::DeviceThreads(DeviceThreadsContext ctx) : ctx_(std::move(ctx)) {}

DeviceThreads::~DeviceThreads() {
  Stop();
  if (action_.joinable()) action_.join();  // it uses this object: waited for, however long
}

bool DeviceThreads::Start() {
  if (!stop_.Requested() && (action_.joinable() || listener_.joinable())) return true;
  if (action_.joinable() && actionDone_) action_.join();
  // A thread left behind by a stop that timed out may still be in a read of the handle the
  // new listener would read (two readers would share its buffer, and a release would close it
  // under the old one), or in a send.
  if (action_.joinable() || ListenerAlive()) return false;
  stop_.Reset();
  actionDone_ = false;
  listenerControl_ = std::make_shared<ListenerControl>();
  // The listener owns a share of its control block and holds the link itself (a record of the
  // whole run); it reaches this object's context only while no stop is requested.
  listener_ =
      std::thread([control = listenerControl_, ctx = &ctx_, makeRealtime = ctx_.makeRealtime] {
        PrioritiseThisThread(makeRealtime, DeviceThread::Listener);
        // A stop may have come while it asked, and taken the context with it.
        if (!control->quit) Listen(*control, *ctx);
        control->done = true;
      });
  action_ = std::thread([this] {
    ActionThread();
    actionDone_ = true;
  });
  return true;
}

bool DeviceThreads::ListenerAlive() const {
  return listenerControl_ && !listenerControl_->done;
}

void DeviceThreads::Listen(ListenerControl& control, DeviceThreadsContext& ctx) {
  DeviceLink& link = ctx.link;
  const HidHandle* dead = nullptr;  // its device is gone: nothing more will come from it
  auto pause = kReadRetryPause;
  bool goneReported = false;
  bool failureReported = false;
  for (;;) {
    if (control.quit) return;
    HidHandle* handle = link.readHandle.Get();
    if (handle == nullptr || handle == dead || handle->Info().inputReportLength == 0) {
      // Nothing to read (yet): sleep until discovery sets a handle or a stop comes.
      link.readHandle.WaitForChange(handle, [&] { return control.quit.load(); });
      ++control.wakeups;
      continue;
    }
    control.inRead = true;  // then quit: Stop interrupts a read it sees begun
    if (control.quit) return;
    const bool read = ReadInputReport(link) > 0;
    control.inRead = false;
    ++control.wakeups;
    if (control.quit) return;
    if (read) {
      pause = kReadRetryPause;
      HandleInputReport(ctx);
    } else if (handle->Gone()) {
      if (!goneReported)
        DiagWarning(DiagArea::Device, "the mouse is gone: its input reports can no longer be read");
      goneReported = true;
      dead = handle;
    } else {
      if (!failureReported)
        DiagWarning(DiagArea::Device, "reading an input report of the mouse failed; trying again");
      failureReported = true;
      control.pause.SleepFor(pause);
      pause = std::min<std::chrono::milliseconds>(pause * 2, kReadRetryPauseMax);
    }
  }
}

bool DeviceThreads::Stop(std::chrono::milliseconds listenerGrace,
                         std::chrono::milliseconds actionGrace) {
  stop_.Request();
  ctx_.events.Wake();
  // Both are asked first, then waited for: the listener stops reading even while the action
  // thread is held by a send (a mouse that does not answer holds each for seconds).
  ListenerControl* control = listenerControl_.get();  // also one an earlier stop left behind
  if (control) {
    control->quit = true;
    control->pause.Request();
    ctx_.link.readHandle.Wake();
    if (control->inRead) {
      if (HidHandle* handle = ctx_.link.readHandle.Get()) handle->InterruptRead();
    }
  }
  bool ended = true;
  if (action_.joinable()) {
    const auto giveUp = Clock::now() + actionGrace;
    while (!actionDone_ && Clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (actionDone_)
      action_.join();
    else
      ended = false;  // kept joinable: a later Stop or Start asks again
  }
  if (!control) return ended;
  const auto giveUp = Clock::now() + listenerGrace;
  while (!control->done && Clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!control->done) {
    if (listener_.joinable()) listener_.detach();
    return false;
  }
  if (listener_.joinable()) listener_.join();
  return ended;
}

uint64_t DeviceThreads::Wakeups() const {
  const uint64_t listener = listenerControl_ ? listenerControl_->wakeups.load() : 0;
  return listener + actionWakeups_;
}

void DeviceThreads::ActionThread() {
  PrioritiseThisThread(ctx_.makeRealtime, DeviceThread::Action);
  MinimiseTimerSlack();
  while (ctx_.events.WaitForPending(stop_)) {
    ++actionWakeups_;
    ActOnce(ctx_, playback_, stop_);
  }
}

}  // namespace kestran
