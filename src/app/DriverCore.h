#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PowerEvents.h"
#include "app/ProfileApply.h"
#include "app/SessionActivity.h"
#include "device/DeviceLink.h"
#include "device/DeviceThreads.h"
#include "device/Discovery.h"
#include "device/HidServices.h"
#include "device/SystemMouseSettings.h"
#include "device/UploadWorker.h"
#include "macro/MacroStore.h"
#include "settings/MacroBindings.h"
#include "settings/ProfileEdits.h"
#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"
#include "settings/Shared.h"
#include "settings/ShellServices.h"
#include "skin/SkinRecords.h"

namespace kestran {

// What a window attaches to the core. The core calls it at its places in the ordered start-up
// and end, always on the user-interface thread.
class CoreView {
 public:
  virtual ~CoreView() = default;
  // After config.ini is read: title, layouts, the pages' controls, the warning layout and the
  // window shape. A missing skin file ends the program on the way (the core has then ended).
  virtual void BuildView() = 0;
  // After the macro files are read: the macro editor's state and the menus. `macros` is the
  // store the view's macro editor edits (under its lock) for the life of the core.
  virtual void MacrosLoaded(MacroStore& macros) = 0;
  // Start-up is done and the profile is on the mouse: the tray icon.
  virtual void Started() = 0;
  // The records changed.
  virtual void Repaint() = 0;
  // A fixed OK message box.
  virtual void ShowMessage(const QString& text) = 0;
  // Another session took the seat: input the view holds (a recording's keyboard grab) ends.
  virtual void SeatLost() = 0;
  // The program ends: first (before the mouse gets the driver-exit report), then last.
  virtual void Ending() = 0;
  virtual void Ended() = 0;
};

// How the program runs. Serve: the window start and `--hidden`; the device threads act on the
// mouse's buttons until the program ends. ApplyOnce: `--apply` with no running copy; the mouse
// gets one profile and the program ends, leaving the mouse and the desktop as the profile set
// them (no driver-exit report, no device threads, no macros).
enum class CoreMode { Serve, ApplyOnce };

// The run of the program without any widget: its records (settings, current profile,
// language, macros, the link to the mouse, device threads, power and session events) and the
// ordered start-up and end. Every way the program starts drives this one object; a window
// attaches as its view. The records are read here; the skin edits them through SkinRecords,
// the view's macro editor gets the macro store at MacrosLoaded.
class DriverCore : public QObject, public ShellServices, private SkinRecords {
  Q_OBJECT
 public:
  explicit DriverCore(Paths paths, CoreMode mode = CoreMode::Serve, QObject* parent = nullptr);
  // The program never destroys a serving core (the device threads end with the process). Tests
  // destroy it only while no read of the mouse can be blocked: mouse absent or unplugged.
  ~DriverCore() override;

  // The HID services and system mouse settings to use instead of this machine's (tests).
  // Call before Start.
  void SetDeviceServices(std::unique_ptr<HidServices> hid,
                         std::unique_ptr<SystemMouseSettings> system);
  // The view stays attached for the life of the core (or until it attaches nullptr).
  void Attach(CoreView* view) { view_ = view; }
  // Where the fixed messages go: the view's message box (the default) or only a line on
  // stderr (a start that shows no window, and always without a view). The caller decides.
  enum class MessageTarget { Box, Stderr };
  void SetMessageTarget(MessageTarget target) { messageTarget_ = target; }

  // Runs the start-up steps in order (see StartSteps), checking before each one whether an end
  // has begun and stopping there. Serve: false when the program has ended during start-up (no
  // mouse, a mouse this user cannot drive, a required skin file missing, a signal while a
  // message box was open): the caller returns without an event loop. ApplyOnce: reads
  // config.ini and looks for the mouse; Apply tells what was found.
  bool Start();
  // The names of the start-up steps that ran, in order.
  const std::vector<std::string>& StartedSteps() const { return ranSteps_; }
  // Fast user switching, followed on `bus` (logind) once the start-up is done.
  void WatchSession(const QDBusConnection& bus);

  // ShellServices
  void ShowMessage(const std::string& text) override;
  void ExitDriver() override;

  // `--apply [N]`: profile N (0: the one config.ini names) made current and sent. ApplyOnce:
  // at once. Serve: the reports go from the upload thread; use ApplyAsync.
  ApplyResult Apply(int profile);
  // Serve: the same, answered on this thread once the reports have gone (or at once when the
  // mouse cannot take them now: session inactive, mouse being opened again, not usable).
  void ApplyAsync(int profile, std::function<void(const ApplyResult&)> answer);
  // Sends the current profile. Serve: the reports go from the upload thread and `done` (may
  // be empty) gets the reports not sent, on this thread, after the rest of the upload (the
  // repaint, the desktop's settings, the save). ApplyOnce: all at once, here.
  void UploadSettings(std::function<void(int failed)> done = {});
  // An upload is on its way to the mouse.
  bool Sending() const { return uploadsInFlight_ > 0; }

  // The profile in memory from or to a file's "Config7"; memory only, nothing is uploaded.
  void ImportProfileFrom(const std::string& path);
  void ExportProfileTo(const std::string& path);
  // The user macros in memory from or to a *.dat file.
  void ImportMacrosFrom(const std::string& path);
  void ExportMacrosTo(const std::string& path);
  // The language of config.ini (written at once) and the user macro file it selects; the
  // macros in memory are replaced unsaved.
  void SetLanguage(LanguageMode mode);
  void LoadUserMacros();

  // The user macros in memory hold changes the user macro file does not (see
  // UserMacrosUnsaved). The end of the program writes them unless they were discarded.
  bool MacrosUnsaved() const;
  // Writes the user macros to the language's user macro file, as Set does.
  void SaveUserMacros();
  // The user chose to end without writing them: the end leaves the file as it is.
  void DiscardMacroChanges();
  // Deleting user macro `deleted` of `count`: the buttons follow their macros, in memory
  // (called with the macro store's lock held) and then in both files.
  void RenumberMacroBindings(int deleted, int count);
  void SaveAfterMacroDelete(int deleted, int count);
  // The profile shown holds edits neither saved nor sent since start-up, Save, Apply, Cancel
  // or the last profile chosen (see ProfileEdits).
  bool ProfileEditsUnsaved() const { return edits_.Unsaved(settings_); }
  // The settings in memory match the file again (Save, Cancel, a profile chosen in the window).
  void SettleProfileEdits() { edits_.Settle(settings_); }
  // The buttons of profiles 1..5 bound to user macro `macro` (the shown profile as edited).
  std::vector<MacroUse> MacroUses(int macro) const;

  // While another user's session has the seat the mouse is closed (its write lock released for
  // that user's copy) and no press is acted on; when ours is active again the mouse is opened
  // and the current profile uploaded, as on plug-in.
  void OnSessionActive(bool active);
  bool SessionActive() const { return sessionActive_; }

  bool HasEnded() const { return ended_; }
  // A press of the mouse is being handled (a macro may be playing): no profile switch now.
  bool PressInHand() const { return events_.pending.load(); }
  // After ExitDriver: false when a device thread could not be stopped in time (a listener
  // stuck in a read); the process then must not run static destructors under it.
  bool DeviceThreadsEnded() const { return threadsEnded_; }
  CoreMode Mode() const { return mode_; }
  const Paths& paths() const override { return paths_; }
  // The shown profile's settings in memory.
  const ProfileSettings& settings() const { return settings_; }
  int CurrentProfile() const override { return CurrentProfile_; }
  LanguageMode Language() const override { return language_; }
  const MacroStore& macros() const override { return macros_; }
  // The records as the skin reads and edits them (tests edit the shown profile through it).
  SkinRecords& skinRecords() { return *this; }
  const DeviceLink& link() const { return link_; }
  PowerEvents& power() { return *power_; }

 signals:
  // Emitted once, when ExitDriver has run: the application leaves its event loop.
  void Ended();
  // Sending() changed.
  void SendingChanged(bool sending);

 private:
  // SkinRecords
  ProfileSettings& ShownSettings() override { return settings_; }
  void SelectProfile(int profile) override { CurrentProfile_ = profile; }
  void RestoreDefaultMacros(const std::function<void()>& afterLoad) override;
  ShellServices& shell() override { return *this; }

  // One step of the start-up. Done: the start-up is over (ApplyOnce after the mouse was looked
  // for, or the step ended the program).
  enum class StartStepResult { Next, Done };
  struct StartStep {
    const char* name;
    std::function<StartStepResult()> run;
  };
  // services, config, view, user macros and constant macros (Serve), macros view, device,
  // upload, started.
  std::vector<StartStep> StartSteps();
  void StartDeviceThreads();
  // Finishes a renumbering of the buttons' macros that a crash interrupted (before the
  // profiles are read).
  void RepairMacroBindings();
  // An end by ExitDriver or by a signal keeps the user's unwritten macros.
  void SaveMacrosAtEnd();
  bool FindDevice();
  // The mouse is there but this program cannot drive it (its nodes may not be opened, or another
  // copy of the program holds it): why and what to do, in a message box and on stderr.
  void ShowUnusableDevice(DeviceAccess access);
  // Suspend, resume: the current profile is sent again.
  void OnPowerEvent();
  // Opens the mouse again after the session came back; a copy of the other user that still
  // holds it is waited for a little.
  void ReopenDevice(int triesLeft);
  // Lets every device thread and the upload thread let go of the mouse, each waited for at
  // most `wait`; false (the mouse stays open) when one is still busy with it.
  bool QuietDevice(std::chrono::milliseconds wait);
  // Why the mouse cannot take a profile now (session inactive, being opened again).
  ApplyHold Hold() const;
  // Device-change notifications: the removal of the mouse ends the program.
  void OnDeviceRemoved(const std::string& path);
  // Asks for a repaint from any thread; the view repaints on the user-interface thread.
  void RequestRepaint();
  void Repaint();

  const CoreMode mode_;
  Paths paths_;
  ProfileSettings settings_;
  ProfileEdits edits_;
  Shared<int32_t> CurrentProfile_ = 0;  // read by the action thread for SaveDpiLevel
  LanguageMode language_ = LanguageMode::Chinese;
  CoreView* view_ = nullptr;
  MessageTarget messageTarget_ = MessageTarget::Box;
  std::unique_ptr<HidServices> hid_;
  std::unique_ptr<SystemMouseSettings> system_;
  DeviceLink link_;
  MacroStore macros_;
  DeviceEventState events_;
  std::unique_ptr<ProgramLauncher> launcher_;
  // Stopped while the session is inactive and by ExitDriver.
  std::unique_ptr<DeviceThreads> threads_;
  bool sessionActive_ = true;
  // From the session's return until the mouse is opened again (or given up).
  bool reopening_ = false;
  uint64_t sessionChanges_ = 0;  // a retry of an earlier activation is dropped
  bool ended_ = false;
  bool threadsEnded_ = true;
  std::vector<std::string> ranSteps_;
  // Serve: the device I/O of the user-interface thread (uploads, the driver-exit report).
  std::unique_ptr<UploadWorker> uploader_;
  int uploadsInFlight_ = 0;
  // Every macro delete of the run (deleted macro, macro count before): an upload that was on its
  // way meanwhile saves its buttons renumbered alike.
  std::vector<std::pair<int, int>> macroDeletes_;
  std::unique_ptr<PowerEvents> power_;
  std::unique_ptr<SessionActivity> session_;
};

// `--apply` with no copy of the program running: the core (in ApplyOnce mode, no view) starts,
// applies profile `profile` and ends.
ApplyResult ApplyOnce(DriverCore& core, int profile);

}  // namespace kestran
