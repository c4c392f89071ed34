#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DriverCore.h"
#include "app/MacroPage.h"
#include "app/MacroPageControls.h"
#include "app/ProfileExchange.h"
#include "app/TrayIcon.h"
#include "settings/PreviewAnimator.h"
#include "skin/MainWindowSkin.h"

namespace kestran {

class AppFollower;

// The main window: the view and the input dispatch over the driver core. It attaches itself to
// the core, which runs the ordered start-up and ends the program; closing the window only hides
// it.
class MainWindow : public QWidget, public CoreView, private MainWindowHost {
  Q_OBJECT
 public:
  // How message boxes are shown; tests replace it to record the texts.
  using MessagePresenter = std::function<void(QWidget* parent, const QString& text)>;

  // The core must outlive the window.
  explicit MainWindow(DriverCore& core, QWidget* parent = nullptr);
  ~MainWindow() override;

  void SetMessagePresenter(MessagePresenter presenter) { presenter_ = std::move(presenter); }
  // How questions are asked (a macro still bound, unwritten macros at Exit Driver): the text
  // and the buttons offered; the answer is the button chosen. Tests replace it.
  using QuestionPresenter = std::function<QMessageBox::StandardButton(
      QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons)>;
  void SetQuestionPresenter(QuestionPresenter presenter) { question_ = std::move(presenter); }

  // The file dialogs of profile import and export; tests replace them.
  void SetFileChooser(ExchangeFileChooser chooser) { fileChooser_ = std::move(chooser); }

  // Re-reads everything the language selects (the language regions).
  void SwitchLanguage(LanguageMode mode) override;
  // The profile in memory from or to a chosen file's "Config7" (the import and export regions).
  void ImportProfile() override;
  void ExportProfile() override;
  // The macro page's Import and Export buttons.
  void ImportMacros() override;
  void ExportMacros() override;

  void HideToTray() override;
  // Ends a running recording (before the macros in memory are replaced, before any dialog,
  // and when the window hides: its keyboard grab ends with it); the macro page says why.
  void StopRecording(PageNote why = PageNote::RecordingStopped);
  // Brings the window back (tray "Show Window", a second instance starting with its activation
  // token, if any).
  void ShowAndRestore(const QByteArray& activationToken = {});

  DriverCore& core() { return core_; }
  MacroPageControls* macroControls() { return macroControls_.get(); }
  // The macro editor over those controls (made at start-up, after the macro files are read).
  MacroPage* macroPage() { return macroPage_.get(); }
  MainWindowSkin& skin() { return *skin_; }
  MainWindowSkin* skinIfMade() { return skin_.get(); }
  TrayIcon& tray() { return *tray_; }
  // The follower of the application in front whose switch and choice the tray shows and sets;
  // nullptr: none (the item then switches nothing).
  void SetFollower(AppFollower* follower);
  // The tray's check marks and tip from the current profile and the follower, when they changed.
  void RefreshTray();

  // CoreView
  void BuildView() override;
  void MacrosLoaded(MacroStore& macros) override;
  void Started() override;
  void Repaint() override;
  void ShowMessage(const QString& text) override;
  void SeatLost() override;
  void Ending() override;
  void Ended() override;

 signals:
  // The tray's "Application Profiles…" was chosen.
  void openAppProfiles();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Paint and input are forwarded to the skin's painter and to the input dispatch.
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The pointer off the regions, out of the window or into one of the macro page's controls
  // (whose own moves the window never sees): no region stays drawn as hovered.
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The keyboard: Tab and Shift+Tab walk the regions and the macro page's controls in reading
  // order, the arrows move between regions, Space clicks the region in the ring. Return and
  // Escape stay with the key filter and do nothing.
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // MainWindowHost: what the skin asks of the window (the rest is public above).
  void UploadSettings() override;
  void AddMacro() override;
  void DeleteMacro() override;
  void ToggleRecording() override;
  void ApplyRepeatCount() override;
  void SaveMacros() override;
  void ToggleRepeatMode() override;
  void EndRecording() override { StopRecording(); }
  void BeforeDialog() override { StopRecording(PageNote::StoppedForDialog); }
  void ShowMacroControls() override;
  void HideMacroControls() override;
  void RefreshMacroList() override;
  void StartPreviewIfIdle() override;
  PreviewDisplay Preview() override;
  void SettingsSettled() override;
  void AddMacroState(MacroDisplay& display) override;

  // The window title, with a "sending" note while an upload is on its way.
  void ShowTitle();
  void BuildMenus();
  void AddTrayIcon();
  void OnTrayAction(TrayAction action, int profile);
  // The tray's Profile submenu: profile N made current and sent as `--apply N` does.
  void ApplyFromTray(int profile);
  // The tray's "Follow applications": the switch of app-profiles.ini turned over.
  void ToggleFollowing();
  // Exit Driver with unwritten macros asks Save, Discard or Cancel; false: the user cancelled.
  bool ConfirmExit();
  // The macro editor's Delete: asks before a macro that buttons use goes, and lets the
  // bindings follow their macros.
  void WireMacroDelete();
  // A question box in the interface language (the default QuestionPresenter).
  QMessageBox::StandardButton AskQuestion(QWidget* parent, const QString& text,
                                          QMessageBox::StandardButtons buttons);
  // Runs a file dialog of profile or macro exchange after ending a recording (it would take
  // the dialog's keys); empty when cancelled.
  std::string ChooseFile(ExchangeDialog kind);

  DriverCore& core_;
  MessagePresenter presenter_;
  QuestionPresenter question_;
  ExchangeFileChooser fileChooser_ = ChooseExchangeFile;
  // Layouts, shape, paint, input dispatch, function menus (made by the constructor).
  std::unique_ptr<MainWindowSkin> skin_;
  // The macro page's four controls (made at start-up after the layouts), shown on the advanced
  // page only.
  std::unique_ptr<MacroPageControls> macroControls_;
  // Declared after the controls it uses.
  std::unique_ptr<MacroPage> macroPage_;
  // The notification-area icon with its menu.
  std::unique_ptr<TrayIcon> tray_ = std::make_unique<TrayIcon>(
      [this](TrayAction action, int profile) { OnTrayAction(action, profile); });
  QPointer<AppFollower> follower_;
  // The colour page's swatch animation; declared last so that its thread ends first.
  std::unique_ptr<PreviewAnimator> preview_;
};

}  // namespace kestran
