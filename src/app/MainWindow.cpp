#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QMessageBox>
#include <QShowEvent>
#include <QWindow>

#include "app/AppFollower.h"
#include "app/TrayMenu.h"
#include "app/X11Activation.h"
#include "settings/InputDispatch.h"
#include "settings/RegionNumbers.h"
#include "settings/qt/LogCategories.h"
#include "skin/SkinAccessible.h"

namespace kestran {

namespace {
void ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

// Screen readers see the skinned window's regions as its children.
QAccessibleInterface* AccessibleWindow(const QString&, QObject* object) {
  auto* window = qobject_cast<MainWindow*>(object);
  if (!window) return nullptr;
  return new SkinWindowAccessible(window, [window] { return window->skinIfMade(); });
}
}  // namespace

MainWindow::MainWindow(DriverCore& core, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      core_(core),
      presenter_(ShowMessageBox),
      question_([this](QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons) {
        return AskQuestion(parent, text, buttons);
      }) {
  static const bool accessible = [] {
    QAccessible::installFactory(AccessibleWindow);
    return true;
  }();
  (void)accessible;
  setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers all of its area: no erase
  setFocusPolicy(Qt::StrongFocus);
  skin_ = std::make_unique<MainWindowSkin>(this, core_.skinRecords(),
                                           static_cast<MainWindowHost&>(*this));
  skin_->SetFocusListener([this](const RegionKey& key) { NotifyRegionFocus(this, key); });
  skin_->SetRegionsChangedListener([this](const std::vector<ClickableRegion>& before,
                                          const std::vector<ClickableRegion>& after) {
    NotifyRegionChanges(this, before, after);
  });
  preview_ = std::make_unique<PreviewAnimator>(core_.settings(), skin_->ui().CurrentPage,
                                               [this] { Repaint(); });
  core_.Attach(this);
  connect(&core_, &DriverCore::SendingChanged, this, [this] { ShowTitle(); });
}

void MainWindow::ShowTitle() {
  QString title = QString::fromUtf8(WindowTitle(core_.Language()));
  // The window (and its task-bar entry) tells that an upload is on its way to the mouse.
  if (core_.Sending())
    title +=
        IsEnglish(core_.Language()) ? QStringLiteral(" – sending…") : QStringLiteral(" – 发送中…");
  setWindowTitle(title);
}

MainWindow::~MainWindow() {
  core_.Attach(nullptr);
}

// ---- The core's start-up and end --------------------------------------------------------------

void MainWindow::BuildView() {
  // A frameless window has no system menu, so "About" lives in the tray menu.
  setWindowIcon(QApplication::windowIcon());
  ShowTitle();
  skin_->LoadPageLayouts();
  if (core_.HasEnded()) return;
  macroControls_ = std::make_unique<MacroPageControls>(
      this, [this](QWidget* control) { skin_->StyleControl(control); });
  macroControls_->SetAccessibleNames(core_.Language());
  // The pointer entering a control leaves the regions (see eventFilter).
  for (QWidget* control : macroControls_->Controls()) control->installEventFilter(this);
  macroControls_->Note.installEventFilter(this);
  skin_->LoadWarningLayout();
  if (core_.HasEnded()) return;
  skin_->BuildWindowShape();
}

void MainWindow::MacrosLoaded(MacroStore& macros) {
  if (!macroPage_ && macroControls_)
    macroPage_ = std::make_unique<MacroPage>(*macroControls_, macros, core_, [this] { update(); });
  if (macroPage_) macroPage_->editor().ResetState();
  WireMacroDelete();
  BuildMenus();
}

void MainWindow::Started() {
  AddTrayIcon();
}

void MainWindow::Repaint() {
  update();
  RefreshTray();  // the core repaints after every change of profile it makes
}

void MainWindow::ShowMessage(const QString& text) {
  StopRecording(PageNote::StoppedForDialog);  // a grabbed keyboard cannot answer it
  presenter_(isVisible() ? this : nullptr, text);
}

void MainWindow::SeatLost() {
  StopRecording();
}

void MainWindow::Ending() {
  StopRecording();  // what was recorded is kept, and written with the other macros
  tray_->Remove();
}

void MainWindow::Ended() {
  hide();  // the window goes; the event loop ends with the core's Ended signal
}

// ---- Showing and hiding -----------------------------------------------------------------------

void MainWindow::HideToTray() {
  showMinimized();
  // Without a notification area (stock GNOME) a hidden window could never come back: it stays
  // minimised in the task list instead. The program still ends only through ExitDriver.
  const bool tray = tray_->Available();
  qCDebug(LogCategory(DiagArea::App))
      << (tray ? "the window hides to the tray" : "no tray: the window stays minimised");
  if (tray) hide();
  AddTrayIcon();
}

void MainWindow::ShowAndRestore(const QByteArray& activationToken) {
  if (core_.HasEnded()) return;
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  // A Wayland client can neither un-minimise nor raise its own window, nor learn whether it is
  // minimised (Qt reports it normal at once): a shown window is mapped afresh, which brings it
  // back normal.
  if (wayland && isVisible()) {
    hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);  // else it maps minimised again
  }
  show();
  showNormal();
  raise();
  if (wayland && !activationToken.isEmpty() && windowHandle()) {
    // Qt's Wayland client activates with the token it finds here, at once.
    qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    windowHandle()->requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qCDebug(LogCategory(DiagArea::App))
        << "asked the compositor to activate the window with the later start's token";
    return;
  }
  if (ActivateWithStartupId(*this, activationToken)) return;
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides: the program keeps serving the mouse's buttons.
  event->ignore();
  if (!core_.HasEnded()) HideToTray();
}

// The colour swatch animates only while it can be seen.
void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!preview_) return;
  preview_->SetShown(true);
  if (skin_->ui().CurrentPage == Page::Colour) preview_->StartIfIdle();
}

void MainWindow::hideEvent(QHideEvent* event) {
  StopRecording();  // hidden to the tray or minimised
  QWidget::hideEvent(event);
  if (preview_) preview_->SetShown(false);
}

// ---- Tray -------------------------------------------------------------------------------------

void MainWindow::AddTrayIcon() {
  RefreshTray();
  tray_->Add(QApplication::windowIcon(), tray_->Tip());
}

void MainWindow::SetFollower(AppFollower* follower) {
  if (follower_) disconnect(follower_, nullptr, this, nullptr);
  follower_ = follower;
  if (follower_) connect(follower_, &AppFollower::Changed, this, &MainWindow::RefreshTray);
  RefreshTray();
}

void MainWindow::RefreshTray() {
  const int profile = core_.CurrentProfile();
  const std::string application = follower_ ? follower_->chosenFor().toStdString() : "";
  tray_->SetState({profile, follower_ && follower_->rules().enabled},
                  QString::fromStdString(TrayTip(core_.Language(), profile, application)));
}

void MainWindow::OnTrayAction(TrayAction action, int profile) {
  switch (action) {
    case TrayAction::ShowWindow:
      ShowAndRestore();
      break;
    case TrayAction::ExitDriver:
      if (ConfirmExit()) core_.ExitDriver();
      break;
    case TrayAction::About:
      ShowMessage(QString::fromStdString(AboutText(core_.Language(), KESTRAN_VERSION)));
      break;
    case TrayAction::ApplyProfile:
      ApplyFromTray(profile);
      break;
    case TrayAction::ToggleFollow:
      ToggleFollowing();
      break;
    case TrayAction::AppProfiles:
      emit openAppProfiles();
      break;
    default:
      break;
  }
}

void MainWindow::ApplyFromTray(int profile) {
  if (core_.HasEnded()) return;
  if (follower_) follower_->ForgetChoice();  // the user chose, not a rule
  // The road of `--apply N`: the reports go from the upload thread, the window shows the
  // profile at once. The user sees the profile checked; a failure leaves its line on stderr.
  core_.ApplyAsync(profile, [this, profile](const ApplyResult& result) {
    if (!result.ok())
      qCWarning(LogCategory(DiagArea::App)).noquote()
          << "profile" << profile
          << "from the tray menu was not sent:" << ApplyMessage(result, LanguageMode::English);
    RefreshTray();
  });
  RefreshTray();
}

void MainWindow::ToggleFollowing() {
  if (!follower_) return;
  AppRules rules = follower_->rules();
  rules.enabled = !rules.enabled;
  // Through the file, so that the file and the running follower agree; a failed write leaves
  // its warning line and the switch as it was.
  follower_->SaveRules(rules);
  RefreshTray();
}

// ---- Macro page, language, files --------------------------------------------------------------

QMessageBox::StandardButton MainWindow::AskQuestion(QWidget* parent, const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text, buttons,
                  parent);
  const bool en = IsEnglish(core_.Language());
  const std::pair<QMessageBox::StandardButton, QString> texts[] = {
      {QMessageBox::Yes, en ? QStringLiteral("Delete") : QStringLiteral("删除")},
      {QMessageBox::No, en ? QStringLiteral("Keep") : QStringLiteral("保留")},
      {QMessageBox::Save, en ? QStringLiteral("Save") : QStringLiteral("保存")},
      {QMessageBox::Discard, en ? QStringLiteral("Discard") : QStringLiteral("不保存")},
      {QMessageBox::Cancel, en ? QStringLiteral("Cancel") : QStringLiteral("取消")}};
  for (const auto& [button, label] : texts)
    if (QAbstractButton* b = box.button(button)) b->setText(label);
  box.setDefaultButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                             : QMessageBox::No);
  const int chosen = box.exec();
  return static_cast<QMessageBox::StandardButton>(chosen);
}

bool MainWindow::ConfirmExit() {
  StopRecording(PageNote::StoppedForDialog);  // kept, and counted among the changes
  if (!core_.MacrosUnsaved()) return true;
  const QString text = IsEnglish(core_.Language())
                           ? QStringLiteral(
                                 "The macros have changes that are not saved. Save them before the "
                                 "driver exits?")
                           : QStringLiteral("宏有尚未保存的更改。关闭驱动前保存吗？");
  switch (question_(isVisible() ? this : nullptr, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
    case QMessageBox::Save:
      core_.SaveUserMacros();
      return true;
    case QMessageBox::Discard:
      core_.DiscardMacroChanges();
      return true;
    default:
      return false;
  }
}

void MainWindow::WireMacroDelete() {
  if (!macroPage_) return;
  MacroEditor::DeleteHooks hooks;
  hooks.confirm = [this](int macro) {
    const std::vector<MacroUse> uses = core_.MacroUses(macro);
    if (uses.empty()) return true;
    const LanguageMode language = core_.Language();
    const std::string name =
        QString::fromStdU16String(MacroName(core_.macros().userSlots[size_t(macro)])).toStdString();
    const std::string text =
        DeleteUsedMacroQuestion(name, uses, language, [this, language](int slot) {
          // The caption the main page shows beside the button.
          std::string caption =
              skin_->layouts().MainLayout.Label(MainRegion::kFirstSlotCaption + slot);
          if (caption.empty())
            caption = (IsEnglish(language) ? "Button " : "按键") + std::to_string(slot + 1);
          return caption;
        });
    return question_(isVisible() ? this : nullptr, QString::fromStdString(text),
                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  hooks.renumber = [this](int deleted, int count) { core_.RenumberMacroBindings(deleted, count); };
  hooks.deleted = [this](int deleted, int count) {
    core_.SaveAfterMacroDelete(deleted, count);
    update();
  };
  macroPage_->editor().SetDeleteHooks(std::move(hooks));
}

void MainWindow::StopRecording(PageNote why) {
  if (macroPage_) macroPage_->recorder().StopRecording(why);
}

// The advanced page's macro list, refilled from the macros in memory.
void MainWindow::RefreshMacroList() {
  if (macroPage_) macroPage_->editor().RefreshMacroList();
}

void MainWindow::BuildMenus() {
  if (macroPage_) macroPage_->BuildContextMenu(core_.Language());
  tray_->BuildMenu(core_.Language());
  RefreshTray();  // the tip is in the language too
}

// Everything the language selects is read again; settings, the current profile and the page
// stay, and nothing is sent to the mouse. The macros in memory are replaced unsaved.
void MainWindow::SwitchLanguage(LanguageMode mode) {
  StopRecording();  // the recorded macro is about to be replaced
  core_.SetLanguage(mode);
  skin_->ReloadLayouts();        // main, colour, advanced, warning
  if (core_.HasEnded()) return;  // a layout file was missing
  core_.LoadUserMacros();
  if (macroControls_) macroControls_->SetAccessibleNames(mode);
  if (skin_->ui().CurrentPage == Page::Advanced) {  // other pages fill it on entry
    if (macroControls_) macroControls_->ShowAt(skin_->layouts().Boxes);  // the new boxes
    RefreshMacroList();
    update();
  }
  BuildMenus();
  ShowTitle();
}

std::string MainWindow::ChooseFile(ExchangeDialog kind) {
  StopRecording(PageNote::StoppedForDialog);
  return fileChooser_(this, kind, core_.paths().ProgramFolder);
}

void MainWindow::ImportProfile() {
  const std::string path = ChooseFile(ExchangeDialog::Open);
  if (path.empty()) return;
  core_.ImportProfileFrom(path);
  update();
}

void MainWindow::ExportProfile() {
  const std::string path = ChooseFile(ExchangeDialog::Save);
  if (path.empty()) return;
  core_.ExportProfileTo(path);
  update();
}

void MainWindow::ImportMacros() {
  const std::string path = ChooseFile(ExchangeDialog::OpenMacros);
  if (path.empty()) return;
  core_.ImportMacrosFrom(path);
  RefreshMacroList();
  update();
}

void MainWindow::ExportMacros() {
  const std::string path = ChooseFile(ExchangeDialog::SaveMacros);
  if (path.empty()) return;
  core_.ExportMacrosTo(path);
}

}  // namespace kestran
