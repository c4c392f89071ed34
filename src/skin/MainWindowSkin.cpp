/*
 * Puts the skin on a plain widget: paints its pages, feeds pointer events to a dispatcher, and
 * carries out the actions the dispatcher asks for through this object. Painting and repaint
 * requests both build a plan from the current records, layouts and interface state. A repaint
 * request compares that plan with the last one recorded as shown and marks only the difference.
 * Keyboard focus and programmatic clicks work from the regions of the current page and end in the
 * same dispatcher calls as the mouse. Work on macros, profiles and uploads is handed to the host.
 * Layouts must be loaded before the window shape is built.
 */
#include "skin/MainWindowSkin.h"

#include <QColorDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include "macro/MacroFile.h"
#include "settings/ConfigFile.h"
#include "settings/RegionNumbers.h"
#include "skin/WindowShape.h"

namespace kestran {

MainWindowSkin::MainWindowSkin(QWidget* window, SkinRecords& records, MainWindowHost& host)
    : window_(window),
      records_(records),
      host_(host),
      painter_(QString::fromStdString(records.paths().SkinsFolder)),
      dispatch_({records, records.paths().ConfigPath, layouts_.MainLayout.regions,
                 layouts_.AdvancedLayout.regions, layouts_.ColourLayout.regions},
                *this),
      menuContext_{painter_.images(),
                   layouts_,
                   menuState_,
                   [this] { return records_.Language(); },
                   [this] { return CurrentMacroDisplay(); },
                   [this](int code) {
                     // EditedSlot counts in region numbers, so the first slot's number is taken
                     // off to get a zero-based index: an EditedSlot equal to kFirstSlot gives 0.
                     AssignFunction(records_.ShownSettings(),
                                    dispatch_.state().EditedSlot - MainRegion::kFirstSlot, code);
                     window_->update();
                   },
                   [this] { window_->repaint(); }} {
  window_->setMouseTracking(true);
  // Qt no longer erases the background before a paint, so each paint must cover its whole area.
  // The painter does so by filling black where the page's picture falls short.
  window_->setAttribute(Qt::WA_OpaquePaintEvent);
  window_->setAttribute(Qt::WA_NoSystemBackground);
  MakeShapeVisible(*window_);
  painter_.images().SetDevicePixelRatio(window_->devicePixelRatioF());
}

MainWindowSkin::~MainWindowSkin() {
  // The menu was built on menuContext_, a member of this object, so it goes while that still
  // exists. Deleting null does nothing, which covers a menu never opened or already closed.
  delete menu_;
}

void MainWindowSkin::LoadPageLayouts() {
  // The namespace must be spelled out: inside the class the plain name finds this method, not the
  // free function.
  kestran::LoadPageLayouts(records_.paths().SkinsFolder, records_.Language(), records_.shell(),
                           layouts_);
}

void MainWindowSkin::LoadWarningLayout() {
  kestran::LoadWarningLayout(records_.paths().SkinsFolder, records_.Language(), records_.shell(),
                             layouts_);
}

void MainWindowSkin::ReloadLayouts() {
  kestran::LoadSkinLayouts(records_.paths().SkinsFolder, records_.Language(), records_.shell(),
                           layouts_);
  window_->update();
}

void MainWindowSkin::BuildWindowShape() {
  // Reads the control boxes from the layouts, to cut them out of the paint region. If neither the
  // mask nor the normal picture can be read, size and shape are empty and the widget keeps what it
  // had.
  painter_.BuildWindowShape(layouts_.Boxes);
  if (!painter_.size().isEmpty()) window_->setFixedSize(painter_.size());
  if (!painter_.windowShape().isEmpty()) window_->setMask(painter_.windowShape());
  window_->update();
}

MacroDisplay MainWindowSkin::CurrentMacroDisplay() const {
  MacroDisplay d;
  const MacroStore& store = records_.macros();
  d.macroNum = store.macroNum;
  // Captures the store by reference, so a name is looked up when asked for, not when the display
  // is built. An index that is no macro slot gives an empty name.
  d.userMacroName = [&store](int i) {
    if (!IsMacroSlot(i)) return std::string();
    return QString::fromStdU16String(MacroName(store.userSlots[i])).toStdString();
  };
  const int current = store.currentMacro;
  // The slot test comes first because it guards the array index; with no valid current macro the
  // flag is false.
  d.currentRepeat = IsMacroSlot(current) && store.userSlots[current].repeatMode == 1;
  host_.AddMacroState(d);
  return d;
}

// Leaves the preview empty. That is enough for finding and clicking regions, which therefore never
// ask the host for one.
PaintInputs MainWindowSkin::RecordInputs(const MacroDisplay& macros) const {
  return {dispatch_.state(),
          records_.ShownSettings(),
          records_.CurrentProfile(),
          records_.Language(),
          macros,
          {}};
}

// Used by both Paint and ChangedSinceShown, so that the two plans being compared include the
// preview alike.
PaintInputs MainWindowSkin::CurrentInputs(const MacroDisplay& macros) const {
  PaintInputs in = RecordInputs(macros);
  in.preview = host_.Preview();
  return in;
}

void MainWindowSkin::Paint(QPaintEvent* event) {
  // A choice in the submenu closes the menu at the next paint. The flag is cleared first, so one
  // choice closes it once.
  if (menuState_.SubmenuChosen) {
    menuState_.SubmenuChosen = false;
    CloseFunctionMenu();
  }
  const MacroDisplay macros = CurrentMacroDisplay();
  const PaintInputs in = CurrentInputs(macros);
  std::vector<PaintOp> plan = PlanMainWindow(in, layouts_);
  QRegion all(window_->rect());
  // Pixels outside the mask are never shown, so they must not count as missing when deciding
  // whether this paint covers everything.
  if (!window_->mask().isEmpty()) all &= window_->mask();
  const bool whole = (all - event->region()).isEmpty();
  // Read before any picture is fetched, so that the comparison at the end notices a decode made by
  // this paint.
  const int decodes = painter_.images().decodeCount();
  QPainter p(window_);
  BeginShapedPaint(p, *window_);
  const qreal ratio = painter_.PageRatio(in.ui.CurrentPage);
  if (ratio == window_->devicePixelRatioF()) {
    // Straight into the window's backing store (itself off-screen, shown in one copy), only
    // where the paint is needed.
    painter_.Paint(p, in, layouts_, plan, event->rect());
  } else {
    // At a fractional scale (1.5) the @2x page is composed whole and scaled down smoothly.
    const QImage& composed = painter_.Compose(in, layouts_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(0, 0, composed);
  }
  // The ring is drawn over the finished page and is not part of the plan. Comparing plans cannot
  // notice it, which is why focus changes update the whole window.
  if (focused_ && window_->hasFocus()) {
    for (const ClickableRegion& c : ClickableRegions(in, layouts_)) {
      if (!(c.key == *focused_)) continue;
      DrawFocusRing(p, QRect(c.rect.x, c.rect.y, c.rect.width, c.rect.height));
    }
  }
  // Only a full paint proves that the whole window shows this plan, so only then is it recorded
  // here. The full update requested in the other branch ends in a full paint, which asks for no
  // further one, so the two cannot loop.
  if (whole) {
    if (!preloaded_) {
      preloaded_ = true;
      // After the first paint: what a hover needs is decoded once the window shows.
      QTimer::singleShot(0, window_,
                         [this] { painter_.Preload(dispatch_.state().CurrentPage, layouts_); });
    }
    shown_ = ShownPlan{std::move(plan), in.ui.CurrentPage, in.language};
  } else if (painter_.images().decodeCount() != decodes) {
    window_->update();  // a picture changed on disk: it shows everywhere, not only here
  }
}

// Returns the part of the area to repaint and records the new plan as shown. The caller must
// really repaint the result: the next comparison starts from the new plan and would not report the
// same change again.
QRegion MainWindowSkin::ChangedSinceShown(const QRegion& area) {
  const MacroDisplay macros = CurrentMacroDisplay();
  const PaintInputs in = CurrentInputs(macros);
  ShownPlan next{PlanMainWindow(in, layouts_), in.ui.CurrentPage, in.language};
  std::optional<QRegion> changed;
  // Plans are comparable only on one page and in one language: equal steps over another page's
  // picture, or in another font, give different pixels.
  if (shown_ && shown_->page == next.page && shown_->language == next.language)
    changed = ChangedArea(shown_->plan, next.plan, LabelFont(next.language));
  // The area is repainted (or was already due): from here on the window shows the new plan.
  shown_ = std::move(next);
  // An empty region means that nothing changed, while no value means that the plans were not
  // compared or differ by more than 64 edits, and then the whole area is taken.
  return changed ? area & *changed : area;
}

std::vector<ClickableRegion> MainWindowSkin::Regions() const {
  const MacroDisplay macros = CurrentMacroDisplay();
  const PaintInputs in = RecordInputs(macros);
  return ClickableRegions(in, layouts_);
}

bool MainWindowSkin::ClickRegion(const RegionKey& key) {
  return ClickRegionAt(key, -1);
}

// Plays a full click on a region: move, press, release. A negative column keeps the region's own
// click point; otherwise only x is replaced and the region must accept a click there. False means
// that nothing was sent.
bool MainWindowSkin::ClickRegionAt(const RegionKey& key, int column) {
  const MacroDisplay macros = CurrentMacroDisplay();
  const PaintInputs in = RecordInputs(macros);
  auto point = RegionClickPoint(key, in, layouts_);
  if (!point) return false;
  if (column >= 0) {
    point->first = column;
    if (!RegionTakesClickAt(key, column, point->second, in, layouts_)) return false;
  }
  const auto [x, y] = *point;
  // Taken before the click so that the listener can compare; without a listener the work is
  // skipped.
  const std::vector<ClickableRegion> before =
      changedListener_ ? Regions() : std::vector<ClickableRegion>();
  // Press or release may run an action that destroys the window. The guarded pointer then turns
  // null, and the method returns before touching it; the click still counts as made.
  QPointer<QWidget> window = window_;
  dispatch_.MouseMove(x, y);
  dispatch_.LeftDown(x, y);
  if (!window) return true;
  dispatch_.LeftUp(x, y);
  if (!window) return true;
  // The hover follows the real pointer again.
  const QPoint pointer = window_->mapFromGlobal(QCursor::pos());
  // A pointer outside the window is reported as (-1, -1), the same as when it leaves, so no hover
  // stays behind from the simulated click.
  if (window_->rect().contains(pointer))
    dispatch_.MouseMove(pointer.x(), pointer.y());
  else
    dispatch_.MouseMove(-1, -1);
  if (changedListener_) changedListener_(before, Regions());
  return true;
}

void MainWindowSkin::SetFocusedRegion(std::optional<RegionKey> key) {
  if (focused_ == key) return;
  focused_ = key;
  window_->update();
  if (focused_ && focusListener_) focusListener_(*focused_);
}

// False means that focus did not move: no enabled region, or no neighbour in that direction.
bool MainWindowSkin::MoveFocus(Direction direction) {
  std::vector<ClickableRegion> regions = Regions();
  // The ring never rests where no click reaches.
  std::erase_if(regions, [](const ClickableRegion& r) { return !r.enabled; });
  if (regions.empty()) return false;
  std::vector<SkinRegion> rects;
  std::optional<size_t> from;
  for (size_t i = 0; i < regions.size(); ++i) {
    rects.push_back(regions[i].rect);
    if (focused_ && regions[i].key == *focused_) from = i;
  }
  // Reached with no focus yet, or when the focused region is gone or disabled, for instance after
  // a page change. Focus then starts at the first region.
  if (!from) {
    SetFocusedRegion(regions.front().key);
    return true;
  }
  const std::optional<size_t> to = Neighbour(rects, *from, direction);
  if (!to) return false;
  SetFocusedRegion(regions[*to].key);
  return true;
}

void MainWindowSkin::MouseMove(QMouseEvent* event) {
  if (dragging_) {
    if (event->buttons() & Qt::LeftButton) {
      // The offset is the point where the window was grabbed. Grabbed at (20, 10) with the pointer
      // now at (500, 300) on the screen, the window goes to (480, 290).
      window_->move(event->globalPosition().toPoint() - dragOffset_);
      return;
    }
    // The button is up although no release arrived here. The drag ends and this event goes on as
    // an ordinary hover move.
    dragging_ = false;
  }
  const QPoint p = event->position().toPoint();
  dispatch_.MouseMove(p.x(), p.y());
}

void MainWindowSkin::MousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (focused_) {  // the ring is for the keyboard: a click puts it away
    focused_.reset();
    window_->update();
  }
  const QPoint p = event->position().toPoint();
  // The region under the press is the one hovered: a window shown again under a pointer that
  // stayed put gets no move before the click (the toolkit drops a move to where it already was).
  dispatch_.MouseMove(p.x(), p.y());
  dispatch_.LeftDown(p.x(), p.y());
}

void MainWindowSkin::MouseRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (dragging_) dragging_ = false;
  const QPoint p = event->position().toPoint();
  dispatch_.LeftUp(p.x(), p.y());
}

void MainWindowSkin::PointerLeft() {
  if (dragging_) return;  // the move follows the pointer wherever it is
  dispatch_.MouseMove(-1, -1);
}

void MainWindowSkin::StyleControl(QWidget* control) const {
  QPalette palette = control->palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
    palette.setColor(role, Qt::black);
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    palette.setColor(role, Qt::white);
  control->setPalette(palette);
  control->setAutoFillBackground(true);
  control->setFont(LabelFont(records_.Language()));
}

// ---- DispatchActions

void MainWindowSkin::Invalidate(RepaintArea area) {
  // Without a paint region the whole window is the area.
  const QRegion region = area == RepaintArea::PaintRegion && !painter_.paintRegion().isEmpty()
                             ? painter_.paintRegion()
                             : QRegion(window_->rect());
  // Only what differs from what the window shows: a hover change repaints the regions it
  // changes, not the whole window.
  const QRegion changed = ChangedSinceShown(region);
  if (changed.isEmpty()) return;
  // update() only schedules a paint, so the region is also gathered here for PaintNow, which may
  // have to show several changes at once.
  pending_ += changed;
  window_->update(changed);
}

void MainWindowSkin::PaintNow() {
  if (pending_.isEmpty()) return;
  const QRegion region = pending_;
  // Emptied before repaint(), which runs Paint at once, so that anything invalidated meanwhile is
  // kept for the next call.
  pending_ = QRegion();
  if (window_->isVisible()) window_->repaint(region);
}

void MainWindowSkin::StartDrag(int x, int y) {
  // On X11 the window follows the pointer itself. A move handed to the window manager
  // (_NET_WM_MOVERESIZE) that reaches it after the button is already up, as after a tap,
  // waits for a release that never comes, and the window follows the pointer until the next
  // click; our own implicit grab sees every release. Elsewhere (Wayland) only the compositor
  // can move a window, and it checks the button itself.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    QWindow* handle = window_->windowHandle();
    // Falls through to our own drag when there is no native window yet or the platform refuses the
    // move.
    if (handle && handle->startSystemMove()) return;
  }
  dragging_ = true;
  dragOffset_ = QPoint(x, y);
}

void MainWindowSkin::UploadSettings() {
  host_.UploadSettings();
}
void MainWindowSkin::HideToTray() {
  host_.HideToTray();
}
void MainWindowSkin::Minimise() {
  window_->showMinimized();
}

void MainWindowSkin::ResetAllProfiles() {
  ResetHooks hooks;
  hooks.RestoreDefaultMacros = [this] {
    // Recording ends before the macros it may be writing to are replaced.
    host_.EndRecording();
    records_.RestoreDefaultMacros([this] {
      if (dispatch_.state().CurrentPage == Page::Advanced) RefreshMacroList();
      window_->update();
    });
  };
  hooks.UploadSettings = [this] { host_.UploadSettings(); };
  kestran::ResetAllProfiles(records_.paths().ConfigPath, records_.CurrentProfile(),
                            records_.Language(), records_.ShownSettings(), hooks);
}

void MainWindowSkin::SwitchLanguage(LanguageMode mode) {
  host_.SwitchLanguage(mode);
}

void MainWindowSkin::ImportProfile() {
  host_.ImportProfile();
}
void MainWindowSkin::ExportProfile() {
  host_.ExportProfile();
}
void MainWindowSkin::ImportMacros() {
  host_.ImportMacros();
}
void MainWindowSkin::ExportMacros() {
  host_.ExportMacros();
}
void MainWindowSkin::AddMacro() {
  host_.AddMacro();
}
void MainWindowSkin::DeleteMacro() {
  host_.DeleteMacro();
}
void MainWindowSkin::ToggleRecording() {
  host_.ToggleRecording();
}
void MainWindowSkin::ApplyRepeatCount() {
  host_.ApplyRepeatCount();
}
void MainWindowSkin::SaveMacros() {
  host_.SaveMacros();
}
void MainWindowSkin::ToggleRepeatMode() {
  host_.ToggleRepeatMode();
}

bool MainWindowSkin::ChooseColour(uint32_t& rgb) {
  host_.BeforeDialog();
  const QColor colour = QColorDialog::getColor(Qt::black, window_);
  // Cancelling the dialog gives an invalid colour, and rgb is left as it was.
  if (!colour.isValid()) return false;
  // Drops the alpha byte that QColor puts on top: 0xFFFF8000 becomes 0xFF8000.
  rgb = colour.rgb() & 0xFFFFFFu;
  return true;
}

void MainWindowSkin::WindowOrigin(int& x, int& y) {
  const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
  x = origin.x();
  y = origin.y();
}

int MainWindowSkin::ShowPrimaryClickWarning(int x, int y) {
  host_.BeforeDialog();
  WarningDialog dialog(menuContext_, QPoint(x, y), window_);
  return dialog.exec();
}

void MainWindowSkin::OpenFunctionMenu(int x, int y) {
  menu_ = new FunctionMenuWindow(menuContext_, window_);
  menu_->Open(QPoint(x, y));
}

void MainWindowSkin::CloseFunctionMenu() {
  if (!menu_) return;
  menu_->hide();
  menu_->deleteLater();  // may be inside one of its own (or its submenu's) handlers
  // A second close then does nothing, and the destructor does not delete a menu already handed to
  // deleteLater.
  menu_ = nullptr;
}

void MainWindowSkin::CreateMacroControls() {
  host_.ShowMacroControls();
}
void MainWindowSkin::DestroyMacroControls() {
  host_.HideMacroControls();
}
void MainWindowSkin::RefreshMacroList() {
  host_.RefreshMacroList();
}
void MainWindowSkin::StartPreviewIfIdle() {
  host_.StartPreviewIfIdle();
}

void MainWindowSkin::SettingsSettled() {
  host_.SettingsSettled();
}

}  // namespace kestran
