// The main window's skin host and input: paint and mouse go to the skin, the keyboard walks
// the regions and the macro page's controls.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/MainWindow.h"
#include "settings/InputDispatch.h"

namespace kestran {

// ---- The skin's host, paint and input ----------------------------------------------------------

void MainWindow::UploadSettings() {
  core_.UploadSettings();
}
// The skin can call this before start-up has made the macro page; the macro actions that use it
// then do nothing.
void MainWindow::AddMacro() {
  if (macroPage_) macroPage_->editor().AddMacro();
}
void MainWindow::DeleteMacro() {
  if (macroPage_) macroPage_->editor().DeleteMacro();
}
void MainWindow::ApplyRepeatCount() {
  if (macroPage_) macroPage_->editor().ApplyRepeatCount(core_.paths().MacroFilePath);
}
void MainWindow::SaveMacros() {
  core_.SaveUserMacros();
  // Whether macros are unsaved is part of what AddMacroState reports, so the page is repainted
  // after a save.
  update();
}
void MainWindow::ToggleRecording() {
  if (macroPage_) macroPage_->recorder().ToggleRecording();
}
void MainWindow::ToggleRepeatMode() {
  if (macroPage_) macroPage_->editor().ToggleRepeatMode();
}
void MainWindow::AddMacroState(MacroDisplay& display) {
  // Without a macro page the caller's display keeps the values it came with.
  if (!macroPage_) return;
  const MacroEditor& editor = macroPage_->editor();
  display.recording = editor.Recording;
  display.downCount = editor.DownCount;
  display.upCount = editor.UpCount;
  display.unsaved = core_.MacrosUnsaved();
}
void MainWindow::StartPreviewIfIdle() {
  preview_->StartIfIdle();
}
PreviewDisplay MainWindow::Preview() {
  return PreviewDisplay{preview_->PreviewColour(), preview_->PreviewBlank()};
}
void MainWindow::ShowMacroControls() {
  if (macroControls_) macroControls_->ShowAt(skin_->layouts().Boxes);
}
void MainWindow::HideMacroControls() {
  if (macroControls_) macroControls_->Hide();
}
void MainWindow::SettingsSettled() {
  // Settled first, because RefreshTray takes its check marks and tip from the current profile.
  core_.SettleProfileEdits();
  RefreshTray();  // a profile chosen in the window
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
void MainWindow::leaveEvent(QEvent* event) {
  skin_->PointerLeft();
  QWidget::leaveEvent(event);
}
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The base class returns false, so the watched control still gets its Enter event.
  if (event->type() == QEvent::Enter) skin_->PointerLeft();
  return QWidget::eventFilter(watched, event);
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
      // With no region in the ring, Space is still used up here and does nothing.
      if (skin_->FocusedRegion()) skin_->ClickRegion(*skin_->FocusedRegion());
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool MainWindow::focusNextPrevChild(bool next) {
  // One chain: the regions of the page and the visible macro controls, in reading order.
  // Disabled ones are passed over: focus cannot rest there, and a stop without a ring would
  // lose the place in the chain.
  std::vector<std::optional<RegionKey>> keys;
  // The three lists run in parallel: one index names the same stop in each. A region has a key and
  // a null widget, a macro control a widget and no key, which is how the chosen stop is told apart
  // below.
  std::vector<QWidget*> widgets;
  std::vector<TabStop> stops;
  std::optional<size_t> at;
  QWidget* focus = focusWidget();
  for (const ClickableRegion& r : skin_->Regions()) {
    // The focused region may still be set while a macro control has the keyboard, so it counts as
    // the current place only if the window itself has the focus.
    if (hasFocus() && skin_->FocusedRegion() == r.key) at = stops.size();
    keys.push_back(r.key);
    widgets.push_back(nullptr);
    stops.push_back({r.rect, r.line, r.enabled});
  }
  if (macroControls_) {
    for (QWidget* w : macroControls_->Controls()) {
      if (!w->isVisible()) continue;
      // The focus may rest on a child inside a control; the control is then the current stop.
      if (focus && (focus == w || w->isAncestorOf(focus))) at = stops.size();
      const QRect g = w->geometry();
      keys.push_back(std::nullopt);
      widgets.push_back(w);
      // A control that takes focus by click only counts as disabled here: Qt::ClickFocus is 2 and
      // Qt::TabFocus is 1, so the test gives 0.
      stops.push_back({{g.x(), g.y(), g.width(), g.height()},
                       -1,
                       w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0});
    }
  }
  const std::optional<size_t> to = NextTabStop(stops, at, next);
  // With no stop to go to, the focus and the ring stay where they are.
  if (!to) return false;
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  if (QWidget* w = widgets[*to]) {
    // Cleared so that Space and the arrows do not later start from a region the user has tabbed
    // away from.
    skin_->SetFocusedRegion(std::nullopt);
    w->setFocus(reason);
  } else {
    setFocus(reason);
    skin_->SetFocusedRegion(keys[*to]);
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
