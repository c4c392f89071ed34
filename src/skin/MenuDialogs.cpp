#include "skin/MenuDialogs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <memory>
#include <optional>

#include "skin/MainPainter.h"
#include "skin/SkinAccessible.h"
#include "skin/WindowShape.h"

namespace kestran {

namespace {
// Popups placed relative to their owner. A tool-tip type window is an xdg_popup with the owner
// as parent on Wayland (a top-level window there cannot choose its position) and an
// override-redirect window at its exact position on X11. Not Qt::Popup: that grabs the pointer,
// so the main window would lose the press that closes the menu, and the menu would lose the
// hover moves that switch its submenu while the submenu is open.
constexpr Qt::WindowFlags kPopupFlags = Qt::ToolTip | Qt::FramelessWindowHint;

void SetupSkinnedWindow(QWidget* w) {
  w->setMouseTracking(true);
  w->setAttribute(Qt::WA_OpaquePaintEvent);  // never erased before a paint
  w->setAttribute(Qt::WA_NoSystemBackground);
}

void CopyBand(QPainter& p, const QImage& source, const QRect& band) {
  DrawImagePart(p, source, band);
}

void DrawCentred(QPainter& p, const QFontMetrics& m, const SkinRegion& r, const std::string& text,
                 QColor colour) {
  const QString t = QString::fromStdString(text);
  int x = 0, y = 0;
  LabelOrigin(r, m.horizontalAdvance(t), m.height(), false, x, y);
  p.setPen(colour);
  p.drawText(x, y + m.ascent(), t);
}

const QColor kRedText(255, 0, 0);
const QColor kWhiteText(255, 255, 255);

// While a popup shows, every key meant for its owner's window, for the popup or for a popup of
// its own goes to the popup and no further: these popups never take the keyboard focus (a
// tool-tip window cannot), so the keys arrive at the window behind them, first at its platform
// window, then at its focus widget.
class PopupKeyboard : public QObject {
 public:
  PopupKeyboard(QWidget* owner, QWidget* popup, std::function<void(const QKeyEvent&)> onPress)
      : owner_(owner), popup_(popup), onPress_(std::move(onPress)) {
    qApp->installEventFilter(this);
  }
  ~PopupKeyboard() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
      return false;
    if (!popup_ || !popup_->isVisible() || !Watches(watched)) return false;
    if (type == QEvent::ShortcutOverride) {
      event->accept();  // no shortcut of the window acts either
      return true;
    }
    if (type == QEvent::KeyPress) onPress_(*static_cast<QKeyEvent*>(event));
    return true;
  }

 private:
  // Whether a widget or platform window belongs to the owner's window, the popup, or a popup
  // made by the popup (the submenu).
  bool Mine(const QWidget* top) const {
    if (owner_ && top == owner_->window()) return true;
    for (const QWidget* w = top; w; w = w->parentWidget())
      if (w == popup_) return true;
    return false;
  }
  bool Watches(QObject* watched) const {
    if (auto* widget = qobject_cast<QWidget*>(watched)) return Mine(widget->window());
    if (auto* window = qobject_cast<QWindow*>(watched)) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) return Mine(top);
    }
    return false;
  }

  QPointer<QWidget> owner_;
  QPointer<QWidget> popup_;
  std::function<void(const QKeyEvent&)> onPress_;
};

std::optional<MenuKey> MenuKeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Up:
      return MenuKey::Up;
    case Qt::Key_Down:
      return MenuKey::Down;
    case Qt::Key_Left:
      return MenuKey::Left;
    case Qt::Key_Right:
      return MenuKey::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // A held key repeats: the press that opened the menu must not choose in it.
      return event.isAutoRepeat() ? std::nullopt : std::optional(MenuKey::Choose);
    case Qt::Key_Escape:
      return MenuKey::Close;
    default:
      return std::nullopt;
  }
}

std::optional<WarningKey> WarningKeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Right:
    case Qt::Key_Down:
      return WarningKey::Next;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
      return WarningKey::Previous;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The Space that opened the warning on a button field may still be held.
      return event.isAutoRepeat() ? std::nullopt : std::optional(WarningKey::Choose);
    case Qt::Key_Escape:
      return WarningKey::Cancel;
    default:
      return std::nullopt;
  }
}

// The warning's modality (see WarningDialog::exec): an application-wide filter, so it sees the
// events of every window before Qt hands them on to widgets.
class ModalInput : public QObject {
 public:
  explicit ModalInput(WarningDialog* dialog) : dialog_(dialog) { qApp->installEventFilter(this); }
  ~ModalInput() override { qApp->removeEventFilter(this); }

  // Hands the last release kept from another window to it, once the warning is over: the click
  // that opened the warning went down there, and until its release arrives Qt keeps giving that
  // window's widget the pointer moves meant for other windows (the menu opening next).
  void DeliverKeptRelease() {
    if (!keptWindow_ || !kept_) return;
    QCoreApplication::postEvent(keptWindow_, kept_.release());
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!dialog_) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        if (InPopupMenu(watched)) return false;
        if (event->type() == QEvent::ShortcutOverride) {
          event->accept();  // no shortcut acts either
        } else if (event->type() == QEvent::KeyPress) {
          dialog_->KeyPressed(*static_cast<QKeyEvent*>(event));
        }
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        if (watched == dialog_->windowHandle()) {
          // Straight to the warning: the click that opened it went down on the window behind,
          // and Qt would hand the warning's moves to that window until a button goes down.
          QCoreApplication::sendEvent(dialog_, event);
          return true;
        }
        if (InPopupMenu(watched) || InDialog(watched)) return false;
        if (event->type() == QEvent::MouseButtonRelease) NoteRelease(watched, event);
        return true;
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
        return !InPopupMenu(watched) && !InDialog(watched);
      default:
        return false;
    }
  }

 private:
  // The top-level platform window an event for `watched` belongs to.
  static QWindow* TopWindowOf(QObject* watched) {
    if (auto* window = qobject_cast<QWindow*>(watched)) {
      while (window->parent()) window = window->parent();
      return window;
    }
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window()->windowHandle();
    return nullptr;
  }
  static bool InPopupMenu(QObject* watched) {
    const QWindow* top = TopWindowOf(watched);
    return top && top->type() == Qt::Popup;
  }
  bool InDialog(QObject* watched) const {
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == dialog_;
    const QWindow* top = TopWindowOf(watched);
    return top && top == dialog_->windowHandle();
  }

  void NoteRelease(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);  // once per release, on its window
    if (!window) return;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    keptWindow_ = window;
    kept_ = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, mouse->position(),
                                          mouse->scenePosition(), mouse->globalPosition(),
                                          mouse->button(), mouse->buttons(), mouse->modifiers());
  }

  QPointer<WarningDialog> dialog_;
  QPointer<QWindow> keptWindow_;
  std::unique_ptr<QMouseEvent> kept_;
};

// One of the warning's two choices for screen readers: a button named by its label.
class WarningChoiceAccessible : public DrawnPartAccessible<WarningDialog>,
                                public QAccessibleActionInterface {
 public:
  WarningChoiceAccessible(WarningDialog* dialog, const MenuContext& context, int choice)
      : DrawnPartAccessible(dialog), ctx_(context), choice_(choice) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    return QString::fromStdString(ctx_.layouts.WarningLayout.Label(choice_ - 1));
  }
  QRect rect() const override {
    if (!owner_) return {};
    const SkinRegion& r = ctx_.layouts.WarningLayout.Region(choice_ - 1);
    return QRect(owner_->mapToGlobal(QPoint(r.x, r.y)), QSize(r.width, r.height));
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.focused = owner_ && owner_->isVisible() && owner_->focusedChoice() == choice_;
    s.invisible = !owner_ || !owner_->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !owner_) return;
    // Later, from the event loop: the screen reader's call is answered first.
    QPointer<WarningDialog> dialog = owner_;
    const int choice = choice_;
    QMetaObject::invokeMethod(
        owner_.data(),
        [dialog, choice] {
          if (dialog && dialog->isVisible()) dialog->done(choice);
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Return")};
    return {};
  }

 private:
  const MenuContext& ctx_;
  int choice_;
};

// The warning for screen readers: an alert named by its message, holding its two choices.
class WarningAccessible : public QAccessibleWidget {
 public:
  WarningAccessible(WarningDialog* dialog, const MenuContext& context)
      : QAccessibleWidget(dialog, QAccessible::AlertMessage) {
    for (int choice = 1; choice <= 2; ++choice)
      choices_[choice - 1] = QAccessible::registerAccessibleInterface(
          new WarningChoiceAccessible(dialog, context, choice));
  }
  ~WarningAccessible() override {
    for (QAccessible::Id id : choices_) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return 2; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 || index == 1 ? QAccessible::accessibleInterface(choices_[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < 2; ++i)
      if (child && QAccessible::accessibleInterface(choices_[i]) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < 2; ++i) {
      QAccessibleInterface* c = child(i);
      if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }

 private:
  QAccessible::Id choices_[2] = {};
};

QAccessibleInterface* WarningAccessibleFactory(const QString&, QObject* object) {
  auto* dialog = qobject_cast<WarningDialog*>(object);
  return dialog ? new WarningAccessible(dialog, dialog->context()) : nullptr;
}
}  // namespace

// ---- FunctionMenuWindow

FunctionMenuWindow::FunctionMenuWindow(MenuContext& context, QWidget* owner)
    : QWidget(owner, kPopupFlags), ctx_(context) {
  SetupSkinnedWindow(this);
  setWindowTitle(QStringLiteral("MainMenuDlg"));
  const QImage& mask = ctx_.images.Get(QStringLiteral("/menu_mask.jpg"));
  width_ = mask.width();
  rowHeight_ = mask.height() / kMenuRows;
  ctx_.state.MenuHoverRow = kNoRegion;
  keyboard_ =
      std::make_unique<PopupKeyboard>(owner, this, [this](const QKeyEvent& e) { KeyPressed(e); });
}

void FunctionMenuWindow::KeyPressed(const QKeyEvent& event) {
  const std::optional<MenuKey> key = MenuKeyOf(event);
  if (!key) return;
  const MenuKeyState now{ctx_.state.MenuHoverRow,
                         submenu_ && submenu_->isVisible() ? submenu_->hover() : kNoRegion};
  const MenuKeyStep step = MenuKeyPress(now, *key, ctx_.macros().macroNum);
  switch (step.outcome) {
    case MenuKeyStep::None:
      return;
    case MenuKeyStep::Moved: {
      const bool rowChanged = step.state.row != ctx_.state.MenuHoverRow;
      ctx_.state.MenuHoverRow = step.state.row;
      update();
      if (step.state.item == kNoRegion) {
        CloseSubmenu();  // the keyboard opens a submenu only on Right
        return;
      }
      if (rowChanged || !submenu_) OpenSubmenu();
      if (submenu_) submenu_->SetHover(step.state.item);
      return;
    }
    case MenuKeyStep::Choose:
      if (step.state.item == kNoRegion)
        ChooseRow(step.code);
      else if (submenu_)
        submenu_->Choose();
      return;
    case MenuKeyStep::Close:
      CloseSubmenu();
      hide();
      deleteLater();
      return;
  }
}

void FunctionMenuWindow::Open(const QPoint& anchor) {
  setGeometry(anchor.x(), anchor.y(), kMenuPopupSize, kMenuPopupSize);
  const QRect visible(0, 0, width_, kMenuRows * rowHeight_ + 1);
  if (width_ <= 0 || rowHeight_ <= 0) return;  // no readable mask: nothing to show
  // The window is no larger than its region: where a mask only limits input (Wayland), the
  // rest of a 300 x 300 window would show.
  resize(visible.size().boundedTo(size()));
  setMask(QRegion(visible));
  show();
}

void FunctionMenuWindow::paintEvent(QPaintEvent*) {
  QImage surface = ctx_.images.Get(QStringLiteral("/menu_normal.jpg"));
  if (surface.isNull()) {
    surface = QImage(qMax(width_, 1), qMax(kMenuRows * rowHeight_ + 1, 1), QImage::Format_RGB32);
    surface.fill(Qt::black);
  }
  QPainter p(&surface);
  const int row = ctx_.state.MenuHoverRow;
  if (row != kNoRegion) {
    const QImage& band = ctx_.images.Get(pressed_ ? QStringLiteral("/menu_down.jpg")
                                                  : QStringLiteral("/menu_over.jpg"));
    CopyBand(p, band, QRect(0, rowHeight_ * (row - 1), width_, rowHeight_));
  }
  const QFont font = LabelFont(ctx_.language());
  p.setFont(font);
  const QFontMetrics m(font);
  for (int i = 1; i <= kMenuRows; ++i)
    DrawCentred(p, m, {0, rowHeight_ * (i - 1), width_, rowHeight_}, MenuRowText(i, ctx_.layouts),
                i == row ? kRedText : kWhiteText);
  p.end();
  QPainter window(this);
  DrawImagePart(window, surface, QRect(0, 0, width_, kMenuRows * rowHeight_ + 1));
}

void FunctionMenuWindow::Refresh() {
  update();
  OpenSubmenu();
}

void FunctionMenuWindow::CloseSubmenu() {
  if (!submenu_) return;
  submenu_->hide();
  submenu_->deleteLater();
  submenu_ = nullptr;
}

void FunctionMenuWindow::OpenSubmenu() {
  CloseSubmenu();
  const int row = ctx_.state.MenuHoverRow;
  if (row < 7 || row > 10) return;
  const int macroNum = ctx_.macros().macroNum;
  submenu_ = new FunctionSubmenuWindow(ctx_, this);
  const QPoint origin = geometry().topLeft();
  submenu_->setGeometry(origin.x() + width_, origin.y() + SubmenuOffset(row, rowHeight_, macroNum),
                        kMenuPopupSize, kSubmenuPopupHeight);
  submenu_->resize(submenu_->size().boundedTo(submenu_->visibleSize()));
  if (submenu_->visibleHeight() > 0 && submenu_->width() > 0) submenu_->show();
}

void FunctionMenuWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int row = MenuRowAt(pt.x(), pt.y(), width_, rowHeight_);
  const int previous = ctx_.state.MenuHoverRow;
  ctx_.state.MenuHoverRow = row;
  if (row != previous) Refresh();
}

void FunctionMenuWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  Refresh();
}

void FunctionMenuWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = false;
  Refresh();
  const int row = ctx_.state.MenuHoverRow;
  if (row >= 1 && row <= 6) ChooseRow(row);
}

void FunctionMenuWindow::ChooseRow(int row) {
  ctx_.choose(row);
  hide();
  deleteLater();
}

// ---- FunctionSubmenuWindow

FunctionSubmenuWindow::FunctionSubmenuWindow(MenuContext& context, FunctionMenuWindow* menu)
    : QWidget(menu, kPopupFlags), ctx_(context), menu_(menu) {
  SetupSkinnedWindow(this);
  const QImage& mask = ctx_.images.Get(QStringLiteral("/advanced menu_mask.jpg"));
  width_ = mask.width();
  itemHeight_ = mask.height() / 12;
  row_ = ctx_.state.MenuHoverRow;
  count_ = SubmenuItemCount(row_, ctx_.macros().macroNum);
  if (visibleHeight() > 0 && width_ > 0) setMask(QRegion(0, 0, width_, visibleHeight()));
  hover_ = kNoRegion;
  ctx_.state.SubmenuChosen = false;
  pressed_ = false;
}

void FunctionSubmenuWindow::paintEvent(QPaintEvent*) {
  QImage surface = ctx_.images.Get(QStringLiteral("/advanced menu_normal.jpg"));
  if (surface.isNull()) {
    surface = QImage(qMax(width_, 1), qMax(visibleHeight(), 1), QImage::Format_RGB32);
    surface.fill(Qt::black);
  }
  QPainter p(&surface);
  if (hover_ != kNoRegion) {
    const QImage& band = ctx_.images.Get(pressed_ ? QStringLiteral("/advanced menu_down.jpg")
                                                  : QStringLiteral("/advanced menu_over.jpg"));
    CopyBand(p, band, QRect(0, itemHeight_ * (hover_ - 1), width_, itemHeight_));
  }
  const QFont font = LabelFont(ctx_.language());
  p.setFont(font);
  const QFontMetrics m(font);
  const MacroDisplay macros = ctx_.macros();
  for (int i = 1; i <= count_; ++i)
    DrawCentred(p, m, {0, itemHeight_ * (i - 1), width_, itemHeight_},
                SubmenuItemText(row_, i, ctx_.layouts, macros),
                i == hover_ ? kRedText : kWhiteText);
  p.end();
  QPainter window(this);
  DrawImagePart(window, surface, QRect(0, 0, width_, visibleHeight()));
}

void FunctionSubmenuWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int item = SubmenuItemAt(pt.x(), pt.y(), width_, itemHeight_, count_);
  if (item != hover_) {
    hover_ = item;
    update();
  }
}

void FunctionSubmenuWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void FunctionSubmenuWindow::SetHover(int item) {
  hover_ = item >= 1 && item <= count_ ? item : kNoRegion;
  update();
}

void FunctionSubmenuWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = false;
  Choose();
}

void FunctionSubmenuWindow::Choose() {
  if (hover_ == kNoRegion) return;
  ctx_.choose(SubmenuCode(ctx_.state.MenuHoverRow, hover_));
  ctx_.state.SubmenuChosen = true;
  repaint();
  menu_->hide();  // the menu's close request; the main window's next paint destroys it
  ctx_.paintMainNow();
  hide();
  deleteLater();
}

// ---- WarningDialog

WarningDialog::WarningDialog(MenuContext& context, const QPoint& anchor, QWidget* owner)
    : QDialog(owner, kPopupFlags), ctx_(context) {
  static const bool accessible = (QAccessible::installFactory(WarningAccessibleFactory), true);
  (void)accessible;
  SetupSkinnedWindow(this);
  setWindowTitle(QStringLiteral("WarningDlg"));
  setAccessibleName(QString::fromStdString(ctx_.layouts.WarningLayout.Label(2)));
  const QImage& mask = ctx_.images.Get(QStringLiteral("/warning_mask.bmp"));
  const QSize size = mask.isNull() ? QSize(1, 1) : mask.size();
  if (!mask.isNull()) setMask(ShapeFromMask(mask));
  MakeShapeVisible(*this);
  setGeometry(QRect(anchor, size));
}

WarningDialog::~WarningDialog() = default;

int WarningDialog::exec() {
  QPointer<WarningDialog> self(this);
  ModalInput modal(this);
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  setResult(0);
  show();
  NotifyFocus();
  if (isVisible()) loop.exec(QEventLoop::DialogExec);
  modal.DeliverKeptRelease();
  return self ? result() : 2;  // taken away unanswered: nothing was confirmed
}

void WarningDialog::KeyPressed(const QKeyEvent& event) {
  const std::optional<WarningKey> key = WarningKeyOf(event);
  if (!key || !isVisible()) return;
  const WarningKeyStep step = WarningKeyPress(focus_, *key);
  SetFocusedChoice(step.focus);
  if (step.result) done(step.result);
}

void WarningDialog::SetFocusedChoice(int choice) {
  if (choice == focus_) return;
  focus_ = choice;
  update();
  NotifyFocus();
}

void WarningDialog::NotifyFocus() {
  if (!QAccessible::isActive() || !isVisible()) return;
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(this);
  QAccessibleInterface* choice = tree ? tree->child(focus_ - 1) : nullptr;
  if (!choice) return;
  QAccessibleEvent event(choice, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void WarningDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  BeginShapedPaint(p, *this);  // the image's corners outside the shape are not drawn
  const QImage& normal = ctx_.images.Get(QStringLiteral("/warning_normal.jpg"));
  if (!normal.isNull()) p.drawImage(0, 0, normal);
  const SkinLayout& layout = ctx_.layouts.WarningLayout;
  const int hover = ctx_.state.WarningHover;
  if (hover == 1 || hover == 2) {
    const SkinRegion& r = layout.Region(hover - 1);
    CopyBand(p, ctx_.images.Get(QStringLiteral("/warning_over.jpg")),
             QRect(r.x, r.y, r.width, r.height));
  }
  const QFont font = LabelFont(ctx_.language());
  p.setFont(font);
  const QFontMetrics m(font);
  for (int k = 0; k < kWarningCapacity; ++k)
    DrawCentred(p, m, layout.Region(k), layout.Label(k), kRedText);
  const SkinRegion& ringed = layout.Region(focus_ - 1);
  DrawFocusRing(p, QRect(ringed.x, ringed.y, ringed.width, ringed.height));
}

void WarningDialog::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  ctx_.state.WarningHover = WarningHoverAt(ctx_.layouts.WarningLayout, pt.x(), pt.y());
  if (ctx_.state.WarningHover != ctx_.state.PreviousWarningHover) {
    ctx_.state.PreviousWarningHover = ctx_.state.WarningHover;
    update();
  }
}

void WarningDialog::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int hover = ctx_.state.WarningHover;
  if (hover == 1 || hover == 2) done(hover);
}

}  // namespace kestran
