// The main window's skin host and input: paint and mouse go to the skin, the keyboard walks
// the regions and the macro page's controls.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/MainWindow.h"
#include "settings/InputDispatch.h"

namespace kestran {

// ---- The skin's host, paint and input ----------------------------------------------------------

MainWindowHost MainWindow::SkinHost() {
  MainWindowHost host;
  host.uploadSettings = [this] { core_.UploadSettings(); };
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
    if (macroPage_) macroPage_->editor().ApplyRepeatCount(core_.paths().MacroFilePath);
  };
  host.saveMacros = [this] {
    core_.SaveUserMacros();
    update();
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
    display.unsaved = core_.MacrosUnsaved();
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
