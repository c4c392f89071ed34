#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "device/DeviceLink.h"
#include "macro/MacroStore.h"
#include "settings/ProfileSettings.h"
#include "settings/Shared.h"

namespace kestran {

// Timing of the two device threads.
inline constexpr std::chrono::milliseconds kPollPeriod{2};
inline constexpr std::chrono::milliseconds kMinStepDelay{10};
inline constexpr std::chrono::milliseconds kReleasePause{10};

// Input report byte 1: 0xF0 + device button number for a button event (0xF0 and below are
// ignored); byte 2: kReleaseMark for a release, else a press (for the mouse's DPI functions
// the new stage).
inline constexpr uint8_t kButtonEventBase = 0xF0;
inline constexpr uint8_t kReleaseMark = 0x80;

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
};

// What playback holds on the mouse. Action thread only.
struct PlaybackState {
  std::array<uint8_t, 6> HeldKeys{};  // usages in the order pressed, 0 for a free slot
  uint8_t MouseButtonState = 0xFF;    // active low: bit 0 left, 1 right, 2 middle
};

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
// 10 ms, all mouse buttons up, 10 ms, all keys up.
void ReleaseAll(DeviceLink& link, PlaybackState& state);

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
};

// One pass of each thread's loop, so tests and benchmarks can drive them step by step.
// Listener: reads one input report (failing at once while the read collection is not open)
// and updates the event state. Returns false when the read failed.
bool ListenOnce(DeviceThreadsContext& ctx);
// Action: handles a pending press, if any, then clears pending and stopRequested. `quit` ends
// a playing macro early (only tests ever set it).
void ActOnce(DeviceThreadsContext& ctx, PlaybackState& state, const std::atomic<bool>& quit);

// The listener and action threads. The program starts them once (start-up step 3, before the
// mouse is opened) and never stops them: they end with the process, so the program keeps this
// object and the records it shares alive until then. Tests stop them with Stop().
class DeviceThreads {
 public:
  explicit DeviceThreads(DeviceThreadsContext ctx);
  // Stop() without a wake function: blocks while the listener waits in a read.
  ~DeviceThreads();
  DeviceThreads(const DeviceThreads&) = delete;
  DeviceThreads& operator=(const DeviceThreads&) = delete;

  void Start();
  // Ends both threads and waits for them. A listener blocked in a read only notices once the
  // read returns: `wakeListener` must make it return (for example inject an input report or
  // unplug the virtual mouse) unless the read collection is not open.
  void Stop(const std::function<void()>& wakeListener = {});
  bool Running() const { return listener_.joinable(); }

 private:
  void ListenerThread();
  void ActionThread();

  DeviceThreadsContext ctx_;
  PlaybackState playback_;
  std::atomic<bool> quit_{false};
  std::thread listener_;
  std::thread action_;
};

}  // namespace kestran
