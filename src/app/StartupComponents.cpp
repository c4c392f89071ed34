#include <QApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

#include "app/MainWindow.h"
#include "device/Discovery.h"
#include "device/Upload.h"
#include "device/qt/HidServicesFactory.h"
#include "device/qt/ProgramLauncher.h"
#include "device/qt/SystemMouseSettingsFactory.h"
#include "macro/MacroFile.h"

namespace kestran {

// The start-up and exit steps that call into the other subsystems. The order of the steps is
// kept in CZOL_ZUroroDlg::Initialise and CZOL_ZUroroDlg::ExitDriver.

void CZOL_ZUroroDlg::SetDeviceServices(std::unique_ptr<HidServices> hid,
                                       std::unique_ptr<SystemMouseSettings> system) {
  hid_ = std::move(hid);
  system_ = std::move(system);
}

void CZOL_ZUroroDlg::RequestRepaint() {
  // Queued: device threads call this and never touch the widget themselves.
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void CZOL_ZUroroDlg::ClearDeviceEventState() {
  events_.Clear();
}

void CZOL_ZUroroDlg::StartDeviceThreads() {
  if (!hid_) hid_ = CreateHidServices();
  if (!system_) system_ = CreateSystemMouseSettings();
  launcher_ = std::make_unique<SystemProgramLauncher>();
  threads_ = std::make_unique<DeviceThreads>(
      DeviceThreadsContext{link_, settings_, macros_, events_, paths_.ConfigPath, CurrentProfile_,
                           [this] { RequestRepaint(); }, launcher_.get()});
  threads_->Start();
}

void CZOL_ZUroroDlg::LoadLayouts() {
  skin_->LoadPageLayouts();
}
void CZOL_ZUroroDlg::CreateMacroControls() {
  macroControls_ = std::make_unique<MacroPageControls>(
      this, [this](QWidget* control) { skin_->StyleControl(control); });
  macroControls_->SetAccessibleNames(language_);
}
void CZOL_ZUroroDlg::LoadWarningLayout() {
  skin_->LoadWarningLayout();
}
void CZOL_ZUroroDlg::BuildWindowShape() {
  skin_->BuildWindowShape();
}

void CZOL_ZUroroDlg::LoadMacroFiles() {
  LoadMacroFile(paths_.MacroFilePath, macros_, *this);
  LoadConstMacroFile(paths_.ConstMacroPath, macros_, *this);
}

void CZOL_ZUroroDlg::ResetEditorState() {
  if (!macroPage_ && macroControls_)
    macroPage_ = std::make_unique<MacroPage>(*macroControls_, macros_, *this, [this] { update(); });
  if (macroPage_) macroPage_->editor().ResetState();
}
void CZOL_ZUroroDlg::BuildMenus() {
  if (macroPage_) macroPage_->BuildContextMenu(language_);
  tray_->BuildMenu(language_);
}

void CZOL_ZUroroDlg::StopRecording() {
  if (macroPage_) macroPage_->recorder().StopRecording();
}

bool CZOL_ZUroroDlg::FindDevice() {
  // Removals may be noticed on another thread; the handler always runs on this one.
  hid_->SetRemovalHandler([this](const std::string& path) {
    QMetaObject::invokeMethod(
        this, [this, path] { OnDeviceRemoved(path); }, Qt::QueuedConnection);
  });
  return kestran::FindDevice(link_, *hid_);
}

namespace {
// The shipped udev rule: beside a portable copy, or where an install to this prefix put it;
// its bare name when neither is there.
std::string ShippedUdevRule() {
  const QString exe = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {exe + QStringLiteral("/") + QLatin1String(kUdevRuleName),
        exe + QStringLiteral("/../lib/udev/rules.d/") + QLatin1String(kUdevRuleName)}) {
    if (QFileInfo::exists(candidate)) return QFileInfo(candidate).canonicalFilePath().toStdString();
  }
  return kUdevRuleName;
}
}  // namespace

void CZOL_ZUroroDlg::ShowUnusableDevice(DeviceAccess access) {
  const std::string text =
      access == DeviceAccess::Busy
          ? AlreadyDrivenMessage(language_, link_.busyPath)
          : AccessDeniedMessage(language_, link_.deniedPath, ShippedUdevRule());
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  ShowMessage(text);
}

void CZOL_ZUroroDlg::OnDeviceRemoved(const std::string& path) {
  if (HandleDeviceChange(link_,
                         DeviceNotification{kDeviceRemoveComplete, kDeviceInterfaceType, path}))
    ExitDriver();
}

int CZOL_ZUroroDlg::UploadSettings() {
  UploadContext context{link_,           settings_,           *system_, paths_.ConfigPath,
                        CurrentProfile_, [this] { update(); }};
  return kestran::UploadSettings(context);
}

ApplyResult CZOL_ZUroroDlg::ApplyFromCommandLine(int profile) {
  if (ended_ || !system_) return {};
  return ApplyProfile(
      {link_, settings_, CurrentProfile_, *system_, paths_.ConfigPath, [this] { update(); }},
      profile);
}

void CZOL_ZUroroDlg::AddTrayIcon() {
  tray_->Add(QApplication::windowIcon(), QString::fromUtf8(WindowTitle(language_)));
}
void CZOL_ZUroroDlg::RemoveTrayIcon() {
  tray_->Remove();
}

void CZOL_ZUroroDlg::OnTrayAction(TrayAction action) {
  if (action == TrayAction::ShowWindow) ShowAndRestore();
  if (action == TrayAction::ExitDriver) ExitDriver();
  if (action == TrayAction::About)
    presenter_(isVisible() ? this : nullptr,
               QString::fromStdString(AboutText(language_, KESTRAN_VERSION)));
}

void CZOL_ZUroroDlg::OnPowerEvent() {
  // Suspend and resume alike: the mouse may have lost its settings.
  if (system_ && !ended_) UploadSettings();
}

void CZOL_ZUroroDlg::ExitDevice() {
  if (system_) kestran::ExitDevice(link_, *system_);
}

}  // namespace kestran
