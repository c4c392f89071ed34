#include "device/DeviceThreads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "device/FeatureReport.h"
#include "settings/ConfigFile.h"
#include "settings/FunctionCodes.h"

namespace kestran {

namespace {

constexpr uint8_t kMouseButtonBits = 0x07;
constexpr std::chrono::milliseconds kListenerGrace{100};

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
// released, so the user-interface thread waits at most for one copy of four bytes.
void PlayMacro(DeviceThreadsContext& ctx, PlaybackState& state, const MacroBinding& binding,
               const StopSignal& stop) {
  const MacroSlot& slot = *binding.slot;
  int repetitions;
  {
    std::lock_guard<std::mutex> lock(ctx.macros.mutex);
    repetitions = RepetitionsFor(slot, binding.user, ctx.settings.MACRO_MODE2);
  }
  for (int r = 0; r < repetitions && !stop.Requested(); ++r) {
    for (int k = 0; !stop.Requested(); ++k) {
      MacroEvent event;
      {
        std::lock_guard<std::mutex> lock(ctx.macros.mutex);
        if (k >= slot.eventCount) break;
        event = slot.Event(k);
      }
      SendMacroEvent(ctx.link, state, event.code, event.action);
      std::this_thread::sleep_for(std::max<std::chrono::milliseconds>(
          std::chrono::milliseconds(event.delay), kMinStepDelay));
    }
    ReleaseAll(ctx.link, state);
    if (ctx.events.stopRequested) break;
  }
}

void PerformFunction(DeviceThreadsContext& ctx, PlaybackState& state, int code,
                     const StopSignal& stop) {
  const MacroBinding binding = MacroForCode(ctx.macros, code);
  if (binding.slot != nullptr) {
    PlayMacro(ctx, state, binding, stop);
  } else if (auto usage = ConsumerUsageFor(code)) {
    SendConsumerKey(ctx.link, *usage);  // the mouse expects no release report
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

}  // namespace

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
  if (code < kMouseLeft)
    SendKeyboardKeys(link, state.HeldKeys);
  else
    SendMouseButtons(link, state.MouseButtonState);
}

void ReleaseAll(DeviceLink& link, PlaybackState& state) {
  std::this_thread::sleep_for(kReleasePause);
  state.MouseButtonState = uint8_t(state.MouseButtonState | kMouseButtonBits);
  SendMouseButtons(link, state.MouseButtonState);
  std::this_thread::sleep_for(kReleasePause);
  state.HeldKeys.fill(0);
  SendKeyboardKeys(link, state.HeldKeys);
}

void StopSignal::Request() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  raised_.notify_all();
}

bool StopSignal::SleepFor(std::chrono::steady_clock::duration duration) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return !raised_.wait_for(lock, duration, [this] { return stop_.load(); });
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
}

void DeviceThreads::Start() {
  if (Running()) return;
  stop_.Reset();
  listenerControl_ = std::make_shared<ListenerControl>();
  // The listener owns a share of its control block and holds the link itself (a record of the
  // whole run); it reaches this object's context only while no stop is requested.
  listener_ = std::thread([control = listenerControl_, link = &ctx_.link, ctx = &ctx_] {
    RaiseThreadPriority();
    for (;;) {
      control->inRead = true;
      if (control->quit) break;
      const bool read = ReadInputReport(*link) > 0;
      control->inRead = false;
      if (control->quit) break;
      if (read) HandleInputReport(*ctx);
      control->pause.SleepFor(kPollPeriod);
    }
  });
  action_ = std::thread([this] { ActionThread(); });
}

void DeviceThreads::Stop(const std::function<void()>& wakeListener) {
  stop_.Request();
  if (action_.joinable()) action_.join();
  if (!listener_.joinable()) return;
  ListenerControl& control = *listenerControl_;
  control.quit = true;  // then inRead: a listener not seen inside a read sees quit before one
  control.pause.Request();
  if (wakeListener) wakeListener();
  // Failing reads (no handle, a removed mouse) return at once; a read that still has not
  // returned after a short while waits for a report that may never come.
  const auto giveUp = std::chrono::steady_clock::now() + kListenerGrace;
  while (!wakeListener && control.inRead && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!wakeListener && control.inRead)
    listener_.detach();
  else
    listener_.join();
}

void DeviceThreads::ActionThread() {
  RaiseThreadPriority();
  while (!stop_.Requested()) {
    ActOnce(ctx_, playback_, stop_);
    stop_.SleepFor(kPollPeriod);
  }
}

}  // namespace kestran
