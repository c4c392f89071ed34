#include "app/DriverCore.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "device/FeatureReport.h"
#include "device/Upload.h"
#include "device/qt/HidServicesFactory.h"
#include "device/qt/ProgramLauncher.h"
#include "device/qt/RealtimeKit.h"
#include "device/qt/SystemMouseSettingsFactory.h"
#include "macro/MacroFile.h"
#include "macro/MacroRenumber.h"
#include "settings/ConfigFile.h"
#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {
// How long a copy of another user may keep the mouse after our session is back.
constexpr int kReopenTries = 20;
constexpr int kReopenPauseMs = 500;
// How long the device threads and the upload thread are waited for when the session goes away:
// one report in progress (the kernel gives a mouse 5 s to answer each) and a little more. Each
// later try waits only briefly, so the window stays responsive meanwhile.
constexpr std::chrono::milliseconds kDeviceStopWait{6000};
constexpr std::chrono::milliseconds kDeviceRetryWait{100};
// The upload thread before a suspend and at the end.
constexpr std::chrono::milliseconds kUploadStopWait{6000};
// A short pause between opening the mouse and the first upload, at every start.
constexpr unsigned long kOpenPauseMs = 5;

void PrintLine(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}
}  // namespace

DriverCore::DriverCore(Paths paths, CoreMode mode, QObject* parent)
    : QObject(parent), mode_(mode), paths_(std::move(paths)) {
  // Suspend and resume concern only a program that keeps serving the mouse.
  if (mode_ == CoreMode::Serve) power_ = std::make_unique<PowerEvents>([this] { OnPowerEvent(); });
}

DriverCore::~DriverCore() = default;

void DriverCore::SetDeviceServices(std::unique_ptr<HidServices> hid,
                                   std::unique_ptr<SystemMouseSettings> system) {
  hid_ = std::move(hid);
  system_ = std::move(system);
}

std::vector<DriverCore::StartStep> DriverCore::StartSteps() {
  using enum StartStepResult;
  const bool serve = mode_ == CoreMode::Serve;
  std::vector<StartStep> steps = {
      {"services",
       [this, serve] {
         // The records start out at their defaults in the constructor.
         events_.Clear();
         if (!hid_) hid_ = CreateHidServices();
         if (!system_) system_ = CreateSystemMouseSettings();
         if (serve) uploader_ = std::make_unique<UploadWorker>();
         // The device threads start before the mouse is opened: they wait for its collections.
         // In a session that is not active (watched before the start) the mouse is another
         // user's: it is opened, and the threads started, once ours is active.
         if (serve && sessionActive_) StartDeviceThreads();
         // A renumbering of the buttons' macros that a crash interrupted is finished before
         // the profiles are read.
         if (serve) RepairMacroBindings();
         return Next;
       }},
      {"config",
       [this] {
         // Settings of all profiles, the current profile and the language from config.ini.
         const StartupValues start = StartupRead(paths_.ConfigPath, settings_);
         CurrentProfile_ = start.CurrentProfile;
         language_ = start.Language;
         edits_.Settle(settings_);
         return Next;
       }},
      {"view",
       [this] {
         if (view_) view_->BuildView();
         paths_.MacroFilePath = paths_.UserMacroFile(language_);
         return Next;
       }},
  };
  if (serve) {
    // Each file's message box may be answered by an end (a signal while it is open).
    steps.push_back({"user macros", [this] {
                       LoadMacroFile(paths_.MacroFilePath, macros_, *this);
                       MarkUserMacrosSaved(macros_);
                       return Next;
                     }});
    steps.push_back({"constant macros", [this] {
                       LoadConstMacroFile(paths_.ConstMacroPath, macros_, *this);
                       return Next;
                     }});
  }
  steps.push_back({"macros view", [this] {
                     if (view_) view_->MacrosLoaded(macros_);
                     return Next;
                   }});
  steps.push_back({"device", [this, serve] {
                     if (!sessionActive_) {  // the mouse waits for our session
                       if (view_) view_->Started();
                       return Done;
                     }
                     const bool found = FindDevice();
                     // Applying once, Apply tells what was found.
                     if (!serve) {
                       if (found && DiscoveryOutcome(link_) == DeviceAccess::Usable)
                         QThread::msleep(kOpenPauseMs);
                       return Done;
                     }
                     if (!found) {  // no mouse plugged in: say so and end
                       ShowMessage(PlugInMessage(language_));
                       ExitDriver();
                       return Done;
                     }
                     if (const DeviceAccess access = DiscoveryOutcome(link_);
                         access != DeviceAccess::Usable) {
                       // Running on would report every change as applied while nothing
                       // reaches the mouse.
                       ShowUnusableDevice(access);
                       ExitDriver();
                       return Done;
                     }
                     return Next;
                   }});
  steps.push_back({"upload", [this] {
                     QThread::msleep(kOpenPauseMs);
                     UploadSettings();
                     return Next;
                   }});
  steps.push_back({"started", [this] {
                     if (view_) view_->Started();
                     return Next;
                   }});
  return steps;
}

bool DriverCore::Start() {
  // An end may begin inside any step (a message box is open while a signal comes, a missing
  // skin file): nothing after that step runs, so the mouse is not opened nor the profile applied
  // after the desktop's own values were put back.
  for (const StartStep& step : StartSteps()) {
    if (ended_) break;
    ranSteps_.push_back(step.name);
    if (step.run() == StartStepResult::Done) break;
  }
  return !ended_;
}

void DriverCore::WatchSession(const QDBusConnection& bus) {
  if (ended_ || mode_ != CoreMode::Serve) return;
  session_ =
      std::make_unique<SessionActivity>([this](bool active) { OnSessionActive(active); }, bus);
}

void DriverCore::ShowMessage(const std::string& text) {
  if (view_ && messageTarget_ == MessageTarget::Box)
    view_->ShowMessage(QString::fromStdString(text));
  else
    PrintLine(text);
}

void DriverCore::ExitDriver() {
  if (ended_) return;
  ended_ = true;
  if (view_) view_->Ending();
  SaveMacrosAtEnd();
  // The device threads end first: a playing macro sends its releases, a save of config.ini in
  // progress completes (no temporary file is left behind), and nothing sends after the
  // driver-exit report. A listener stuck in a read is left after the limit (see main).
  if (threads_) threadsEnded_ = threads_->Stop(kDeviceStopWait, kDeviceStopWait);
  // A profile applied once stays in effect: no driver-exit report, the desktop keeps it too.
  if (mode_ == CoreMode::Serve && system_) {
    // The driver-exit report goes last, from the upload thread: an upload on its way stops
    // before its next report. Waited for with a limit; a mouse that holds the thread longer
    // gets no driver-exit report.
    if (uploader_) {
      uploader_->Cancel();
      uploader_->Post(
          [this](const std::function<bool()>&) { return SendDriverExit(link_) ? 0 : 1; }, {}, 1);
      if (!uploader_->WaitIdle(2 * kUploadStopWait))
        qCWarning(LogCategory(DiagArea::Device))
            << "the mouse did not take the driver-exit report in time";
      system_->RestoreKept();
    } else {
      ExitDevice(link_, *system_);
    }
  }
  if (mode_ == CoreMode::ApplyOnce) link_.Release();  // the nodes and the lock go now
  if (view_) view_->Ended();
  emit Ended();
}

// ---- The device -------------------------------------------------------------------------------

void DriverCore::RequestRepaint() {
  // Queued: device threads call this and never touch the view themselves.
  QMetaObject::invokeMethod(
      this, [this] { Repaint(); }, Qt::QueuedConnection);
}

void DriverCore::Repaint() {
  if (view_) view_->Repaint();
}

void DriverCore::StartDeviceThreads() {
  launcher_ = std::make_unique<SystemProgramLauncher>();
  threads_ = std::make_unique<DeviceThreads>(DeviceThreadsContext{
      link_, settings_, macros_, events_, paths_.ConfigPath, CurrentProfile_,
      [this] { RequestRepaint(); }, launcher_.get(), MakeCallingThreadRealtime});
  threads_->Start();
}

bool DriverCore::FindDevice() {
  // Removals may be noticed on another thread; the handler always runs on this one.
  hid_->SetRemovalHandler([this](const std::string& path) {
    QMetaObject::invokeMethod(
        this, [this, path] { OnDeviceRemoved(path); }, Qt::QueuedConnection);
  });
  return kestran::FindDevice(link_, *hid_);
}

void DriverCore::ShowUnusableDevice(DeviceAccess access) {
  const std::string text = UnusableDeviceMessage(
      access, access == DeviceAccess::Busy ? link_.busyPath : link_.deniedPath, language_);
  // A window start leaves the line on stderr too (the box names no terminal); a start without
  // a box prints it once.
  if (view_ && messageTarget_ == MessageTarget::Box) PrintLine(text);
  ShowMessage(text);
}

void DriverCore::OnDeviceRemoved(const std::string& path) {
  if (HandleDeviceChange(link_,
                         DeviceNotification{kDeviceRemoveComplete, kDeviceInterfaceType, path}))
    ExitDriver();
}

void DriverCore::UploadSettings(std::function<void(int failed)> done) {
  if (!system_) return;
  UploadContext context{
      link_, settings_, *system_, paths_.ConfigPath, CurrentProfile_, [this] { Repaint(); }};
  if (!uploader_) {  // applying once: nothing else runs meanwhile
    const int failed = kestran::UploadSettings(context);
    edits_.Settle(settings_);
    if (done) done(failed);
    return;
  }
  PrepareUpload(context);
  auto sent = std::make_shared<ProfileSettings>(settings_);
  edits_.Settle(settings_);  // written and on their way: edits from here on are new
  const int profile = CurrentProfile_;
  const std::size_t deletesBefore = macroDeletes_.size();
  if (uploadsInFlight_++ == 0) emit SendingChanged(true);
  uploader_->Post(
      [this, sent](const std::function<bool()>& cancelled) {
        return SendUploadReports(link_, *sent, cancelled);
      },
      [this, sent, profile, deletesBefore, done = std::move(done)](int failed) {
        QMetaObject::invokeMethod(
            this,
            [this, sent, profile, deletesBefore, done, failed] {
              // Macros deleted while the reports went moved the later ones down: the buttons
              // saved with the profile must name the macros they named when it was sent.
              for (std::size_t i = deletesBefore; i < macroDeletes_.size(); ++i)
                RenumberBindings(*sent, macroDeletes_[i].first, macroDeletes_[i].second);
              // After the end the desktop has its own values back: they stay.
              if (!ended_) {
                UploadContext finish{
                    link_, settings_, *system_, paths_.ConfigPath, profile, [this] { Repaint(); }};
                FinishUpload(finish, *sent);
              }
              if (--uploadsInFlight_ == 0) emit SendingChanged(false);
              if (done) done(failed);
            },
            Qt::QueuedConnection);
      },
      kUploadReports);
}

ApplyHold DriverCore::Hold() const {
  if (!sessionActive_) return ApplyHold::SessionInactive;
  if (reopening_) return ApplyHold::Reopening;
  return ApplyHold::None;
}

ApplyResult DriverCore::Apply(int profile) {
  if (ended_ || !system_) return {};
  if (const ApplyHold hold = Hold(); hold != ApplyHold::None) {
    ApplyResult result;
    result.hold = hold;
    return result;
  }
  const ApplyResult result = ApplyProfile(
      {link_, settings_, CurrentProfile_, *system_, paths_.ConfigPath, [this] { Repaint(); }},
      profile);
  edits_.Settle(settings_);
  return result;
}

void DriverCore::ApplyAsync(int profile, std::function<void(const ApplyResult&)> answer) {
  if (!uploader_) {
    answer(Apply(profile));
    return;
  }
  ApplyResult result;
  result.hold = Hold();
  if (ended_ || !system_ || result.hold != ApplyHold::None) {
    answer(result);
    return;
  }
  result = SelectProfileToApply(
      {link_, settings_, CurrentProfile_, *system_, paths_.ConfigPath, [this] { Repaint(); }},
      profile);
  edits_.Settle(settings_);  // the profile chosen is the file's
  if (result.access != DeviceAccess::Usable) {
    answer(result);
    return;
  }
  Repaint();
  UploadSettings([result, answer = std::move(answer)](int failed) mutable {
    result.failedReports = failed;
    answer(result);
  });
}

void DriverCore::OnPowerEvent() {
  // Suspend and resume alike: the mouse may have lost its settings. While another user has the
  // seat the mouse is theirs; ours gets the upload when the session is back.
  if (!system_ || ended_ || !sessionActive_ || reopening_) return;
  UploadSettings();
  // Before a suspend logind waits for us (a delay lock, released when this returns): the
  // reports go before the machine sleeps, for as long as logind's delay allows at most.
  if (uploader_) uploader_->WaitIdle(kUploadStopWait);
}

bool DriverCore::QuietDevice(std::chrono::milliseconds wait) {
  bool quiet = true;
  if (uploader_) {
    uploader_->Cancel();
    quiet = uploader_->WaitIdle(wait);
  }
  if (threads_ && threads_->Stop(wait, wait)) threads_.reset();  // no press is acted on
  return quiet && !threads_;
}

void DriverCore::OnSessionActive(bool active) {
  if (ended_ || active == sessionActive_) return;
  sessionActive_ = active;
  ++sessionChanges_;
  reopening_ = false;
  if (!active) {
    if (view_) view_->SeatLost();
    // The nodes close only once nothing reads or writes them; a thread still busy keeps them.
    if (QuietDevice(kDeviceStopWait))
      link_.Release();
    else
      qCWarning(LogCategory(DiagArea::Device))
          << "the mouse stays open while the session is inactive: a device thread did not stop";
    return;
  }
  reopening_ = true;
  ReopenDevice(kReopenTries);
}

void DriverCore::ReopenDevice(int triesLeft) {
  if (ended_ || !sessionActive_) return;
  bool retry = false;
  // Whatever ends this attempt but a retry ends the reopening.
  struct Done {
    DriverCore* core;
    bool& retry;
    ~Done() {
      if (!retry) core->reopening_ = false;
    }
  } doneGuard{this, retry};
  auto again = [&] {
    retry = true;
    // Only for this activation: a later change of the session makes its own attempts.
    QTimer::singleShot(kReopenPauseMs, this, [this, triesLeft, epoch = sessionChanges_] {
      if (epoch == sessionChanges_) ReopenDevice(triesLeft - 1);
    });
  };
  if (threads_ || (uploader_ && uploader_->Busy())) {
    // A thread that did not let go when the session went away: asked again, never joined by
    // a second reader on its handle.
    if (!QuietDevice(kDeviceRetryWait)) {
      if (triesLeft > 0) return again();
      qCWarning(LogCategory(DiagArea::Device))
          << "a device thread never let go of the mouse: its buttons are not acted on";
      UploadSettings();
      return;
    }
  }
  events_.Clear();
  if (link_.found) {  // never closed (see OnSessionActive)
    StartDeviceThreads();
    UploadSettings();
    return;
  }
  if (!FindDevice()) {  // unplugged while the session was away: as a removal
    ExitDriver();
    return;
  }
  const DeviceAccess access = DiscoveryOutcome(link_);
  if (access == DeviceAccess::Busy && triesLeft > 0) {
    // The other user's copy lets go when its session goes inactive, which may come later.
    link_.Release();
    return again();
  }
  if (access != DeviceAccess::Usable) {
    ShowUnusableDevice(access);
    ExitDriver();
    return;
  }
  QThread::msleep(kOpenPauseMs);
  StartDeviceThreads();
  UploadSettings();
}

// ---- Files ------------------------------------------------------------------------------------

// The profile travels as "Config7" (kExchangeSection); other sections of the chosen file stay.
// Missing keys read as 0; a file that gives no button the primary click (no "Config7",
// unreadable) gives the factory defaults instead. CurrentProfile keeps its number.
void DriverCore::ImportProfileFrom(const std::string& path) {
  LoadUsableProfile(path, kExchangeSection, language_, settings_);
}

// Writes what is in memory, unapplied edits included. A failed write goes unnoticed.
void DriverCore::ExportProfileTo(const std::string& path) {
  SaveProfile(path, kExchangeSection, settings_);
}

// The chosen file's macros replace the user macros in memory; nothing is saved until a later
// save writes the user macro file.
void DriverCore::ImportMacrosFrom(const std::string& path) {
  ImportMacros(path, macros_, *this);
}

void DriverCore::ExportMacrosTo(const std::string& path) {
  ExportMacros(path, macros_);
}

void DriverCore::RestoreDefaultMacros(const std::function<void()>& afterLoad) {
  kestran::RestoreDefaultMacros(paths_, language_, macros_, *this, afterLoad);
}

void DriverCore::SetLanguage(LanguageMode mode) {
  language_ = mode;
  WriteLanguage(paths_.ConfigPath, mode);
}

void DriverCore::LoadUserMacros() {
  paths_.MacroFilePath = paths_.UserMacroFile(language_);
  LoadMacroFile(paths_.MacroFilePath, macros_, *this);
  MarkUserMacrosSaved(macros_);
}

// ---- Unwritten macros and the bindings of deleted ones ------------------------------------------

bool DriverCore::MacrosUnsaved() const {
  return UserMacrosUnsaved(macros_);
}

void DriverCore::SaveUserMacros() {
  SaveUserMacroFile(paths_.MacroFilePath, macros_);
}

void DriverCore::DiscardMacroChanges() {
  MarkUserMacrosSaved(macros_);
}

void DriverCore::SaveMacrosAtEnd() {
  if (mode_ != CoreMode::Serve || !MacrosUnsaved()) return;
  if (!SaveUserMacroFile(paths_.MacroFilePath, macros_))
    qCWarning(LogCategory(DiagArea::Files))
        << "the changed macros could not be written to" << paths_.MacroFilePath.c_str();
}

void DriverCore::RenumberMacroBindings(int deleted, int count) {
  RenumberBindings(settings_, deleted, count);
  RenumberBindings(edits_.settled(), deleted, count);  // the files follow alike
  macroDeletes_.push_back({deleted, count});
}

void DriverCore::SaveAfterMacroDelete(int deleted, int count) {
  kestran::SaveAfterMacroDelete(paths_.MacroFilePath, paths_.ConfigPath, macros_, deleted, count);
}

std::vector<MacroUse> DriverCore::MacroUses(int macro) const {
  return FindMacroUses(paths_.ConfigPath, CurrentProfile_, settings_, macro);
}

void DriverCore::RepairMacroBindings() {
  RepairMacroRenumbering(paths_.UserMacroFile(ReadLanguage(paths_.ConfigPath)), paths_.ConfigPath);
}

ApplyResult ApplyOnce(DriverCore& core, int profile) {
  core.Start();
  const ApplyResult result = core.Apply(profile);
  core.ExitDriver();
  return result;
}

}  // namespace kestran
