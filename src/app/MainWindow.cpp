#include "app/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QThread>
#include <QWindow>

#include "app/X11Activation.h"
#include "device/Discovery.h"
#include "settings/ConfigFile.h"
#include "settings/InputDispatch.h"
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

MainWindow::MainWindow(Paths paths, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      paths_(std::move(paths)),
      presenter_(ShowMessageBox) {
  static const bool accessible = [] {
    QAccessible::installFactory(AccessibleWindow);
    return true;
  }();
  (void)accessible;
  setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole window: no erase
  setFocusPolicy(Qt::StrongFocus);
  skin_ = std::make_unique<MainWindowSkin>(
      this, MainWindowRecords{settings_, CurrentProfile_, language_, paths_, macros_, *this},
      SkinHost());
  skin_->SetFocusListener([this](const RegionKey& key) { NotifyRegionFocus(this, key); });
  skin_->SetRegionsChangedListener([this](const std::vector<ClickableRegion>& before,
                                          const std::vector<ClickableRegion>& after) {
    NotifyRegionChanges(this, before, after);
  });
  preview_ = std::make_unique<PreviewAnimator>(settings_, skin_->ui().CurrentPage,
                                               [this] { RequestRepaint(); });
}

MainWindow::~MainWindow() = default;

bool MainWindow::Initialise() {
  // The records start out at their defaults in the constructor. A frameless window has no
  // system menu, so "About" lives in the tray menu.
  ClearDeviceEventState();
  StartDeviceThreads();  // before the mouse is opened: they wait for its collections
  setWindowIcon(QApplication::windowIcon());
  // Settings of all profiles, the current profile and the language from config.ini.
  const StartupValues start = StartupRead(paths_.ConfigPath, settings_);
  CurrentProfile_ = start.CurrentProfile;
  language_ = start.Language;
  setWindowTitle(QString::fromUtf8(WindowTitle(language_)));
  LoadLayouts();
  if (ended_) return false;
  CreateMacroControls();
  LoadWarningLayout();
  if (ended_) return false;
  BuildWindowShape();
  paths_.MacroFilePath = paths_.UserMacroFile(language_);
  LoadMacroFiles();
  ResetEditorState();
  BuildMenus();
  deviceFound_ = FindDevice();
  if (!deviceFound_) {  // no mouse plugged in: say so and end
    ShowMessage(PlugInMessage(language_));
    ExitDriver();
    return false;
  }
  if (const DeviceAccess access = DiscoveryOutcome(link_); access != DeviceAccess::Usable) {
    // Running on would report every change as applied while nothing reaches the mouse.
    ShowUnusableDevice(access);
    ExitDriver();
    return false;
  }
  QThread::msleep(5);  // a short pause between opening the mouse and the first upload
  UploadSettings();
  AddTrayIcon();
  return !ended_;
}

void MainWindow::ShowMessage(const std::string& text) {
  StopRecording(PageNote::StoppedForDialog);  // a grabbed keyboard cannot answer it
  presenter_(isVisible() ? this : nullptr, QString::fromStdString(text));
}

void MainWindow::ExitDriver() {
  if (ended_) return;
  ended_ = true;
  RemoveTrayIcon();
  ExitDevice();
  hide();  // the window goes; the event loop ends with it
  emit Ended();
}

void MainWindow::HideToTray() {
  showMinimized();
  // Without a notification area (stock GNOME) a hidden window could never come back: it stays
  // minimised in the task list instead. The program still ends only through ExitDriver.
  if (tray_->Available()) hide();
  AddTrayIcon();
}

void MainWindow::ShowAndRestore(const QByteArray& activationToken) {
  if (ended_) return;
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
  if (!ended_) HideToTray();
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

// ---- Paint and input forwarding -------------------------------------------------------------

MainWindowHost MainWindow::SkinHost() {
  MainWindowHost host;
  host.uploadSettings = [this] { UploadSettings(); };
  host.hideToTray = [this] { HideToTray(); };
  host.switchLanguage = [this](LanguageMode mode) { SwitchLanguage(mode); };
  host.importProfile = [this] { ImportProfile(); };
  host.exportProfile = [this] { ExportProfile(); };
  host.importMacros = [this] { ImportMacros(); };
  host.exportMacros = [this] { ExportMacros(); };
  host.refreshMacroList = [this] { RefreshMacroList(); };
  host.addMacro = [this] {
    if (macroPage_) macroPage_->editor().AddMacro();
  };
  host.deleteMacro = [this] {
    if (macroPage_) macroPage_->editor().DeleteMacro();
  };
  host.applyRepeatCount = [this] {
    if (macroPage_) macroPage_->editor().ApplyRepeatCount(paths_.MacroFilePath);
  };
  host.toggleRecording = [this] {
    if (macroPage_) macroPage_->recorder().ToggleRecording();
  };
  host.stopRecording = [this] { StopRecording(); };
  host.beforeDialog = [this] { StopRecording(PageNote::StoppedForDialog); };
  host.toggleRepeatMode = [this] {
    if (macroPage_) macroPage_->editor().ToggleRepeatMode();
  };
  host.macroExtras = [this](MacroDisplay& display) {
    if (!macroPage_) return;
    const MacroEditor& editor = macroPage_->editor();
    display.recording = editor.Recording;
    display.downCount = editor.DownCount;
    display.upCount = editor.UpCount;
  };
  host.startPreviewIfIdle = [this] { preview_->StartIfIdle(); };
  host.preview = [this] {
    return PreviewDisplay{preview_->PreviewColour(), preview_->PreviewBlank()};
  };
  host.createMacroControls = [this] {
    if (macroControls_) macroControls_->ShowAt(skin_->layouts().Boxes);
  };
  host.destroyMacroControls = [this] {
    if (macroControls_) macroControls_->Hide();
  };
  return host;
}

void MainWindow::paintEvent(QPaintEvent* event) {
  skin_->Paint(event);
}
void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  skin_->MouseMove(event);
}
void MainWindow::mousePressEvent(QMouseEvent* event) {
  skin_->MousePress(event);
}
void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  skin_->MouseRelease(event);
}

// ---- Keyboard ---------------------------------------------------------------------------------

void MainWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      skin_->MoveFocus(Direction::Left);
      return;
    case Qt::Key_Right:
      skin_->MoveFocus(Direction::Right);
      return;
    case Qt::Key_Up:
      skin_->MoveFocus(Direction::Up);
      return;
    case Qt::Key_Down:
      skin_->MoveFocus(Direction::Down);
      return;
    case Qt::Key_Space:
      if (skin_->FocusedRegion()) skin_->ClickRegion(*skin_->FocusedRegion());
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool MainWindow::focusNextPrevChild(bool next) {
  // One chain: the regions of the page and the visible macro controls, in reading order.
  struct Stop {
    std::optional<RegionKey> region;
    QWidget* widget = nullptr;
  };
  std::vector<Stop> stops;
  std::vector<SkinRegion> rects;
  for (const ClickableRegion& r : skin_->Regions()) {
    stops.push_back({r.key, nullptr});
    rects.push_back(r.rect);
  }
  if (macroControls_) {
    for (QWidget* w : macroControls_->Controls()) {
      if (!w->isVisible()) continue;
      stops.push_back({std::nullopt, w});
      const QRect g = w->geometry();
      rects.push_back({g.x(), g.y(), g.width(), g.height()});
    }
  }
  if (stops.empty()) return false;
  const std::vector<size_t> order = ReadingOrder(rects);
  std::optional<size_t> at;
  QWidget* focus = focusWidget();
  for (size_t k = 0; k < order.size(); ++k) {
    const Stop& stop = stops[order[k]];
    const bool here = stop.widget
                          ? (focus && (focus == stop.widget || stop.widget->isAncestorOf(focus)))
                          : (hasFocus() && skin_->FocusedRegion() == stop.region);
    if (here) at = k;
  }
  const size_t n = order.size();
  const size_t to = !at ? (next ? 0 : n - 1) : next ? (*at + 1) % n : (*at + n - 1) % n;
  const Stop& stop = stops[order[to]];
  if (stop.widget) {
    skin_->SetFocusedRegion(std::nullopt);
    stop.widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  } else {
    setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    skin_->SetFocusedRegion(stop.region);
  }
  return true;
}

void MainWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();  // the ring shows only while the window has the focus
}

void MainWindow::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace kestran
