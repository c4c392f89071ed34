#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MacroPage.h"
#include "app/MacroPageControls.h"
#include "app/PowerEvents.h"
#include "app/ProfileApply.h"
#include "app/ProfileExchange.h"
#include "app/TrayIcon.h"
#include "device/DeviceLink.h"
#include "device/DeviceThreads.h"
#include "device/Discovery.h"
#include "device/HidServices.h"
#include "device/SystemMouseSettings.h"
#include "macro/MacroStore.h"
#include "settings/PreviewAnimator.h"
#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"
#include "settings/Shared.h"
#include "settings/ShellServices.h"
#include "skin/MainWindowSkin.h"

namespace kestran {

// The main window: owns every record of the run and runs the ordered start-up. It ends the
// program only through ExitDriver; closing it only hides it.
class MainWindow : public QWidget, public ShellServices {
  Q_OBJECT
 public:
  // How message boxes are shown; tests replace it to record the texts.
  using MessagePresenter = std::function<void(QWidget* parent, const QString& text)>;

  explicit MainWindow(Paths paths, QWidget* parent = nullptr);
  // The program never destroys its window (the device threads end with the process). Tests
  // destroy it only while no read of the mouse can be blocked: mouse absent or unplugged.
  ~MainWindow() override;

  // `prints`: the presenter writes the text to stderr itself (a start without a window).
  void SetMessagePresenter(MessagePresenter presenter, bool prints = false) {
    presenter_ = std::move(presenter);
    presenterPrints_ = prints;
  }
  MessagePresenter messagePresenter() const { return presenter_; }
  // The HID services and system mouse settings to use instead of this machine's (tests).
  // Call before Initialise.
  void SetDeviceServices(std::unique_ptr<HidServices> hid,
                         std::unique_ptr<SystemMouseSettings> system);

  // Runs the start-up steps in order. False when the program has ended during start-up
  // (no mouse, or a required skin file missing): the caller returns 0 without an event loop.
  bool Initialise();

  // ShellServices
  void ShowMessage(const std::string& text) override;
  void ExitDriver() override;

  // The file dialogs of profile import and export; tests replace them.
  void SetFileChooser(ExchangeFileChooser chooser) { fileChooser_ = std::move(chooser); }

  // Re-reads everything the language selects (the language regions).
  void SwitchLanguage(LanguageMode mode);
  // The profile in memory from or to a chosen file's "Config7" (the import and export regions).
  void ImportProfile();
  void ExportProfile();
  // The macro page's Import and Export buttons.
  void ImportMacros();
  void ExportMacros();

  // `--apply [N]` from a later start: profile N (0: the one config.ini names) shown and sent.
  ApplyResult ApplyFromCommandLine(int profile);

  void HideToTray();
  // Ends a running recording (before the macros in memory are replaced, before any dialog,
  // and when the window hides: its keyboard grab ends with it); the macro page says why.
  void StopRecording(PageNote why = PageNote::RecordingStopped);
  // Brings the window back (tray "Show Window", a second instance starting with its activation
  // token, if any).
  void ShowAndRestore(const QByteArray& activationToken = {});

  // Fast user switching: while another user's session has the seat the mouse is closed (its
  // write lock released for that user's copy) and no press is acted on; when ours is active
  // again the mouse is opened and the current profile uploaded, as on plug-in.
  void OnSessionActive(bool active);
  bool SessionActive() const { return sessionActive_; }

  bool HasEnded() const { return ended_; }
  const Paths& paths() const { return paths_; }
  ProfileSettings& settings() { return settings_; }
  int CurrentProfile() const { return CurrentProfile_; }
  LanguageMode Language() const { return language_; }
  MacroStore& macros() { return macros_; }
  MacroPageControls* macroControls() { return macroControls_.get(); }
  // The macro editor over those controls (made at start-up, after the macro files are read).
  MacroPage* macroPage() { return macroPage_.get(); }
  MainWindowSkin& skin() { return *skin_; }
  MainWindowSkin* skinIfMade() { return skin_.get(); }
  DeviceLink& link() { return link_; }
  TrayIcon& tray() { return *tray_; }
  PowerEvents& power() { return *power_; }

 signals:
  // Emitted once, when ExitDriver has run: the application leaves its event loop.
  void Ended();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Paint and input are forwarded to the skin's painter and to the input dispatch.
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The keyboard: Tab and Shift+Tab walk the regions and the macro page's controls in reading
  // order, the arrows move between regions, Space clicks the region in the ring. Return and
  // Escape stay with the key filter and do nothing.
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Start-up steps that belong to other components.
  void ClearDeviceEventState();
  void StartDeviceThreads();
  void LoadLayouts();
  void CreateMacroControls();
  void LoadWarningLayout();
  void BuildWindowShape();
  void LoadMacroFiles();
  void ResetEditorState();
  void BuildMenus();
  void RefreshMacroList();
  bool FindDevice();
  // The mouse is there but this program cannot drive it (its nodes may not be opened, or another
  // copy of the program holds it): why and what to do, in a message box and on stderr.
  void ShowUnusableDevice(DeviceAccess access);
  int UploadSettings();  // the reports that could not be sent
  void AddTrayIcon();
  void RemoveTrayIcon();
  void OnTrayAction(TrayAction action);
  // Suspend, resume: the current profile is sent again.
  void OnPowerEvent();
  // The driver-exit report, then the desktop's own pointer speed and wheel lines as they were
  // before this program first changed them (the user's values, not a fixed default).
  void ExitDevice();
  // Opens the mouse again after the session came back; a copy of the other user that still
  // holds it is waited for a little.
  void ReopenDevice(int triesLeft);
  // Device-change notifications: the removal of the mouse ends the program.
  void OnDeviceRemoved(const std::string& path);
  // Asks for a repaint from any thread; the paint happens on the user-interface thread.
  void RequestRepaint();

  Paths paths_;
  ProfileSettings settings_;
  Shared<int32_t> CurrentProfile_ = 0;  // read by the action thread for SaveDpiLevel
  LanguageMode language_ = LanguageMode::Chinese;
  MessagePresenter presenter_;
  bool presenterPrints_ = false;
  ExchangeFileChooser fileChooser_ = ChooseExchangeFile;
  std::unique_ptr<HidServices> hid_;
  std::unique_ptr<SystemMouseSettings> system_;
  DeviceLink link_;
  MacroStore macros_;
  DeviceEventState events_;
  std::unique_ptr<ProgramLauncher> launcher_;
  // Stopped only while the session is inactive; otherwise they end with the process.
  std::unique_ptr<DeviceThreads> threads_;
  bool deviceFound_ = false;
  bool sessionActive_ = true;
  bool ended_ = false;
  // Layouts, shape, paint, input dispatch, function menus (made by the constructor).
  std::unique_ptr<MainWindowSkin> skin_;
  MainWindowHost SkinHost();
  // The macro page's four controls (made at start-up after the layouts), shown on the advanced page
  // only.
  std::unique_ptr<MacroPageControls> macroControls_;
  // Declared after the controls it uses.
  std::unique_ptr<MacroPage> macroPage_;
  // The notification-area icon with its menu, and the power events.
  std::unique_ptr<TrayIcon> tray_ =
      std::make_unique<TrayIcon>([this](TrayAction action) { OnTrayAction(action); });
  std::unique_ptr<PowerEvents> power_ = std::make_unique<PowerEvents>([this] { OnPowerEvent(); });
  // The colour page's swatch animation; declared last so that its thread ends first.
  std::unique_ptr<PreviewAnimator> preview_;
};

}  // namespace kestran
