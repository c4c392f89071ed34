#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "app/MainWindow.h"
#include "device/Discovery.h"
#include "device/Upload.h"
#include "device/qt/HidServicesFactory.h"
#include "device/qt/ProgramLauncher.h"
#include "device/qt/RealtimeKit.h"
#include "device/qt/SystemMouseSettingsFactory.h"
#include "macro/MacroFile.h"
#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {
// How long a copy of another user may keep the mouse after our session is back.
constexpr int kReopenTries = 20;
constexpr int kReopenPauseMs = 500;
constexpr std::chrono::milliseconds kListenerStopWait{5000};
}  // namespace

// The start-up and exit steps that call into the other subsystems. The order of the steps is
// kept in MainWindow::Initialise and MainWindow::ExitDriver.

void MainWindow::SetDeviceServices(std::unique_ptr<HidServices> hid,
                                   std::unique_ptr<SystemMouseSettings> system) {
  hid_ = std::move(hid);
  system_ = std::move(system);
}

void MainWindow::RequestRepaint() {
  // Queued: device threads call this and never touch the widget themselves.
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void MainWindow::ClearDeviceEventState() {
  events_.Clear();
}

void MainWindow::StartDeviceThreads() {
  if (!hid_) hid_ = CreateHidServices();
  if (!system_) system_ = CreateSystemMouseSettings();
  launcher_ = std::make_unique<SystemProgramLauncher>();
  threads_ = std::make_unique<DeviceThreads>(DeviceThreadsContext{
      link_, settings_, macros_, events_, paths_.ConfigPath, CurrentProfile_,
      [this] { RequestRepaint(); }, launcher_.get(), MakeCallingThreadRealtime});
  threads_->Start();
}

void MainWindow::LoadLayouts() {
  skin_->LoadPageLayouts();
}
void MainWindow::CreateMacroControls() {
  macroControls_ = std::make_unique<MacroPageControls>(
      this, [this](QWidget* control) { skin_->StyleControl(control); });
  macroControls_->SetAccessibleNames(language_);
}
void MainWindow::LoadWarningLayout() {
  skin_->LoadWarningLayout();
}
void MainWindow::BuildWindowShape() {
  skin_->BuildWindowShape();
}

void MainWindow::LoadMacroFiles() {
  LoadMacroFile(paths_.MacroFilePath, macros_, *this);
  LoadConstMacroFile(paths_.ConstMacroPath, macros_, *this);
}

void MainWindow::ResetEditorState() {
  if (!macroPage_ && macroControls_)
    macroPage_ = std::make_unique<MacroPage>(*macroControls_, macros_, *this, [this] { update(); });
  if (macroPage_) macroPage_->editor().ResetState();
}
void MainWindow::BuildMenus() {
  if (macroPage_) macroPage_->BuildContextMenu(language_);
  tray_->BuildMenu(language_);
}

void MainWindow::StopRecording(PageNote why) {
  if (macroPage_) macroPage_->recorder().StopRecording(why);
}

bool MainWindow::FindDevice() {
  // Removals may be noticed on another thread; the handler always runs on this one.
  hid_->SetRemovalHandler([this](const std::string& path) {
    QMetaObject::invokeMethod(
        this, [this, path] { OnDeviceRemoved(path); }, Qt::QueuedConnection);
  });
  return kestran::FindDevice(link_, *hid_);
}

void MainWindow::ShowUnusableDevice(DeviceAccess access) {
  const std::string text = UnusableDeviceMessage(
      access, access == DeviceAccess::Busy ? link_.busyPath : link_.deniedPath, language_);
  // The line on stderr is for a window start; a presenter that prints already wrote it.
  if (!presenterPrints_) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
  ShowMessage(text);
}

void MainWindow::OnDeviceRemoved(const std::string& path) {
  if (HandleDeviceChange(link_,
                         DeviceNotification{kDeviceRemoveComplete, kDeviceInterfaceType, path}))
    ExitDriver();
}

int MainWindow::UploadSettings() {
  UploadContext context{link_,           settings_,           *system_, paths_.ConfigPath,
                        CurrentProfile_, [this] { update(); }};
  return kestran::UploadSettings(context);
}

ApplyResult MainWindow::ApplyFromCommandLine(int profile) {
  if (ended_ || !system_) return {};
  return ApplyProfile(
      {link_, settings_, CurrentProfile_, *system_, paths_.ConfigPath, [this] { update(); }},
      profile);
}

void MainWindow::AddTrayIcon() {
  tray_->Add(QApplication::windowIcon(), QString::fromUtf8(WindowTitle(language_)));
}
void MainWindow::RemoveTrayIcon() {
  tray_->Remove();
}

void MainWindow::OnTrayAction(TrayAction action) {
  if (action == TrayAction::ShowWindow) ShowAndRestore();
  if (action == TrayAction::ExitDriver) ExitDriver();
  if (action == TrayAction::About) {
    StopRecording(PageNote::StoppedForDialog);  // a grabbed keyboard cannot answer it
    presenter_(isVisible() ? this : nullptr,
               QString::fromStdString(AboutText(language_, KESTRAN_VERSION)));
  }
}

void MainWindow::OnPowerEvent() {
  // Suspend and resume alike: the mouse may have lost its settings. While another user has the
  // seat the mouse is theirs; ours gets the upload when the session is back.
  if (system_ && !ended_ && sessionActive_) UploadSettings();
}

void MainWindow::OnSessionActive(bool active) {
  if (ended_ || active == sessionActive_) return;
  sessionActive_ = active;
  if (!active) {
    StopRecording();
    // No press is acted on, and the nodes close only once no thread reads them.
    const bool stopped = !threads_ || threads_->Stop(kListenerStopWait);
    threads_.reset();
    if (stopped)
      link_.Release();
    else
      qCWarning(LogCategory(DiagArea::Device))
          << "the mouse stays open while the session is inactive: its reader did not stop";
    return;
  }
  ReopenDevice(kReopenTries);
}

void MainWindow::ReopenDevice(int triesLeft) {
  if (ended_ || !sessionActive_ || threads_) return;
  ClearDeviceEventState();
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
    QTimer::singleShot(kReopenPauseMs, this, [this, triesLeft] { ReopenDevice(triesLeft - 1); });
    return;
  }
  if (access != DeviceAccess::Usable) {
    ShowUnusableDevice(access);
    ExitDriver();
    return;
  }
  StartDeviceThreads();
  UploadSettings();
}

void MainWindow::ExitDevice() {
  if (system_) kestran::ExitDevice(link_, *system_);
}

}  // namespace kestran
