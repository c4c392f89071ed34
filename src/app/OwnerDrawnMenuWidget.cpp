#include "app/OwnerDrawnMenuWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QWindow>
#include <memory>
#include <optional>

namespace kestran {

namespace {
constexpr const char* kItemProperty = "zolMenuItem";

QColor ToColor(Rgb c) {
  return QColor(c.r, c.g, c.b);
}
QRect ToQRect(const PixelRect& r) {
  return QRect(r.left, r.top, r.width(), r.height());
}
PixelRect ToPixelRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// QMenu gives no action to the sizing call: find the one the option was made for.
const OwnerDrawnMenuItem* ItemForOption(const QStyleOptionMenuItem& option, const QWidget* widget) {
  const auto* menu = qobject_cast<const QMenu*>(widget);
  if (!menu) return nullptr;
  const bool separator = option.menuItemType == QStyleOptionMenuItem::Separator;
  for (const QAction* action : menu->actions()) {
    const OwnerDrawnMenuItem* item = MenuItemOf(action);
    if (!item) continue;
    if (separator ? action->isSeparator()
                  : (!action->isSeparator() && action->text() == option.text))
      return item;
  }
  return nullptr;
}

// Notes the last press, while a menu is open, that lands outside every popup on the window's
// own surface, in the window's coordinates.
// Whether `global` lies on an open popup: under X11 the menu that holds the pointer grab gets
// the presses meant for its open submenus too, in its own coordinates.
bool OnAnOpenPopup(QPoint global) {
  for (const QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->type() == Qt::Popup && w->geometry().contains(global)) return true;
  return false;
}

class OutsidePressCatcher : public QObject {
 public:
  struct Press {
    QPointF local;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
  };
  explicit OutsidePressCatcher(QWidget& window) : window_(&window) {
    qApp->installEventFilter(this);
  }
  ~OutsidePressCatcher() override { qApp->removeEventFilter(this); }
  const std::optional<Press>& press() const { return press_; }

  // Whether the noted press's release came while the menu was closing (it then goes with the
  // replayed press instead).
  bool released() const { return released_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    // A press reaches a window first, then its widget: note it once, on the window.
    auto* handle = qobject_cast<QWindow*>(watched);
    QWindow* target = window_ ? window_->windowHandle() : nullptr;
    if (!handle || !target) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonRelease) {
      if (!press_ || released_ || mouse->button() != press_->button) return false;
      released_ = true;  // before its press is replayed: kept back, sent after it
      return true;
    }
    QPointF local;
    if (handle == target) {
      local = mouse->position();  // Wayland: the compositor gives the press to the window
    } else if (handle->type() == Qt::Popup &&
               !QRectF(QPointF(), handle->size()).contains(mouse->position()) &&
               !OnAnOpenPopup(mouse->globalPosition().toPoint())) {
      local = target->mapFromGlobal(mouse->globalPosition());  // the menu's pointer grab
    } else {
      return false;  // a press on a menu
    }
    if (!QRectF(QPointF(), target->size()).contains(local)) return false;
    press_ = Press{local, mouse->button(), mouse->buttons(), mouse->modifiers()};
    released_ = false;
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::optional<Press> press_;
  bool released_ = false;
};

// Sees that a replayed press gets its release. Under X11 the release of a click that closes a
// menu can be lost: when the menu has already given up its pointer grab (closing on the press)
// the server hands the release to no one, and the widget that got the replayed press would keep
// every later pointer move (Qt sends them to the widget a button went down on), so the window's
// hover stayed where it was and the next click acted on that. So the first pointer event that
// shows the button up without its release brings the release to the window first, where the
// pointer was last seen with the button down (a click's release comes before it moves); a release
// that comes to another of the program's windows (the menu's) is brought to the window instead,
// and one that comes before the replayed press is delivered goes after it.
class ReleaseAfterReplay : public QObject {
 public:
  ReleaseAfterReplay(QWidget& window, QMouseEvent* replayed)
      : QObject(&window),
        window_(window.windowHandle()),
        replayed_(replayed),
        button_(replayed->button()),
        modifiers_(replayed->modifiers()),
        last_(replayed->position()) {
    qApp->installEventFilter(this);
  }
  ~ReleaseAfterReplay() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
      return false;
    auto* handle = qobject_cast<QWindow*>(watched);  // once per event, on its window
    if (!handle || done_) return false;
    if (!window_) return Finish();
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!delivered_) {
      if (event == replayed_) {
        delivered_ = true;
        if (releasedEarly_) {
          PostRelease(last_);
          return Finish(false);
        }
      } else if (type == QEvent::MouseButtonRelease && mouse->button() == button_) {
        releasedEarly_ = true;
        return true;
      }
      return false;
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == button_) {
      if (handle == window_) return Finish(false);  // the real one, where it belongs
      SendRelease(window_->mapFromGlobal(mouse->globalPosition()));
      return Finish(true);
    }
    if (mouse->buttons() & button_) {  // still held: a drag from the replayed press
      last_ = window_->mapFromGlobal(mouse->globalPosition());
      return false;
    }
    SendRelease(last_);
    return Finish(false);
  }

 private:
  QMouseEvent* Release(QPointF local) const {
    return new QMouseEvent(QEvent::MouseButtonRelease, local, local, window_->mapToGlobal(local),
                           button_, Qt::NoButton, modifiers_);
  }
  void PostRelease(QPointF local) { QCoreApplication::postEvent(window_, Release(local)); }
  void SendRelease(QPointF local) {
    done_ = true;  // the release passes this filter untouched
    std::unique_ptr<QMouseEvent> release(Release(local));
    QCoreApplication::sendEvent(window_, release.get());
  }
  // Ends the watch; returns whether the event at hand is kept from its receiver.
  bool Finish(bool swallow = false) {
    done_ = true;
    deleteLater();
    return swallow;
  }

  QPointer<QWindow> window_;
  const QEvent* replayed_;
  Qt::MouseButton button_;
  Qt::KeyboardModifiers modifiers_;
  QPointF last_;  // in the window
  bool delivered_ = false;
  bool releasedEarly_ = false;
  bool done_ = false;
};

// Sends a press noted while a menu was open to the window, as the toolkit sends a press: the
// widget under it takes the focus when it takes focus by click, then gets the press, and its
// release when that came already (else ReleaseAfterReplay sees that it follows).
void ReplayPress(QWidget& window, const OutsidePressCatcher::Press& press, bool released) {
  QWindow* handle = window.windowHandle();
  if (!handle || !window.isVisible()) return;
  const QPoint at = press.local.toPoint();
  QWidget* under = window.childAt(at);
  for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (!w->isEnabled()) break;
    if (w->focusPolicy() & Qt::ClickFocus) {
      w->setFocus(Qt::MouseFocusReason);
      break;
    }
  }
  // Posted, so that it comes after what closing the menu still has to do.
  auto* replayed = new QMouseEvent(QEvent::MouseButtonPress, press.local, press.local,
                                   handle->mapToGlobal(press.local), press.button, press.buttons,
                                   press.modifiers);
  if (!released) new ReleaseAfterReplay(window, replayed);
  QCoreApplication::postEvent(handle, replayed);
  if (released)
    QCoreApplication::postEvent(
        handle, new QMouseEvent(QEvent::MouseButtonRelease, press.local, press.local,
                                handle->mapToGlobal(press.local), press.button,
                                press.buttons & ~press.button, press.modifiers));
}
}  // namespace

QAction* ExecPopupMenu(QMenu& menu, const QPoint& globalPos, QWidget& window) {
  // The toolkit's own replay would deliver such a press twice where it works.
  menu.setAttribute(Qt::WA_NoMouseReplay);
  for (QMenu* submenu : menu.findChildren<QMenu*>()) submenu->setAttribute(Qt::WA_NoMouseReplay);
  QPointer<QWidget> guard(&window);
  std::optional<OutsidePressCatcher::Press> press;
  bool released = false;
  QAction* chosen = nullptr;
  {
    OutsidePressCatcher catcher(window);
    chosen = menu.exec(globalPos);
    press = catcher.press();
    released = catcher.released();
  }
  if (!chosen && press && guard) ReplayPress(*guard, *press, released);
  return chosen;
}

const OwnerDrawnMenuItem* MenuItemOf(const QAction* action) {
  if (!action) return nullptr;
  const QVariant value = action->property(kItemProperty);
  return value.isValid() ? reinterpret_cast<const OwnerDrawnMenuItem*>(value.value<quintptr>())
                         : nullptr;
}

void OwnerDrawnMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
  if (element == CE_MenuEmptyArea) {
    painter->fillRect(option->rect, ToColor(kMenuBackground));
    return;
  }
  if (element != CE_MenuItem) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const auto* menu = qobject_cast<const QMenu*>(widget);
  const auto* menuOption = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (!menu || !menuOption) return;
  const OwnerDrawnMenuItem* item = MenuItemOf(menu->actionAt(option->rect.center()));
  if (!item) return;  // not one of ours: left undrawn

  const ItemPaint paint =
      PlanItemPaint(*item, ToPixelRect(option->rect), option->state & State_Selected);
  painter->save();
  if (paint.outline) {
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(ToQRect(paint.outlineRect).adjusted(0, 0, -1, -1));
  }
  for (const Fill& fill : paint.fills) painter->fillRect(ToQRect(fill.rect), ToColor(fill.colour));
  if (paint.text) {
    painter->setPen(ToColor(kMenuText));
    painter->drawText(ToQRect(paint.textRect),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QString::fromStdString(item->text));
  }
  painter->restore();
  const bool submenu = menuOption->menuItemType == QStyleOptionMenuItem::SubMenu;
  const bool checked =
      menuOption->checkType != QStyleOptionMenuItem::NotCheckable && menuOption->checked;
  if (submenu || checked) {
    // The submenu arrow and the check mark stay the platform's, in the square at the right end
    // (the text keeps its place 10 pixels in).
    QStyleOptionMenuItem mark = *menuOption;
    const int side = qMin(option->rect.height(), kSubmenuArrowSide);
    mark.rect =
        QRect(option->rect.right() - side + 1, option->rect.top(), side, option->rect.height());
    for (QPalette::ColorRole role :
         {QPalette::ButtonText, QPalette::Text, QPalette::WindowText, QPalette::HighlightedText})
      mark.palette.setColor(role, ToColor(kMenuText));
    mark.state |= State_On;
    mark.state &= ~State_Selected;  // drawn as on a flat item: white on the item's colours
    QProxyStyle::drawPrimitive(submenu ? PE_IndicatorArrowRight : PE_IndicatorMenuCheckMark, &mark,
                               painter, widget);
  }
}

void OwnerDrawnMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                        QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case PE_PanelMenu:
      painter->fillRect(option->rect, ToColor(kMenuBackground));
      return;
    case PE_FrameMenu:
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

QSize OwnerDrawnMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                            const QSize& size, const QWidget* widget) const {
  if (type == CT_MenuItem) {
    const auto* menuOption = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (const OwnerDrawnMenuItem* item =
            menuOption ? ItemForOption(*menuOption, widget) : nullptr) {
      // Measured in the font the item is drawn with, so the platform's wider fonts still fit.
      const QFontMetrics metrics(widget ? widget->font() : menuOption->font);
      const PixelSize measured =
          FitItem(*item, metrics.horizontalAdvance(QString::fromStdString(item->text)),
                  menuOption->checkType != QStyleOptionMenuItem::NotCheckable);
      // QMenu drops items of empty size; the menu is as wide as its widest item anyway.
      return QSize(qMax(measured.width, 1), measured.height);
    }
  }
  if (type == CT_Menu) return size;
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int OwnerDrawnMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                     const QWidget* widget) const {
  switch (metric) {
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuPanelWidth:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

OwnerDrawnMenu::OwnerDrawnMenu() : style_(std::make_unique<OwnerDrawnMenuStyle>()) {}
OwnerDrawnMenu::~OwnerDrawnMenu() = default;

void OwnerDrawnMenu::Load(const MenuResource& resource) {
  menu_.reset();  // its actions point at the records about to be rebuilt
  records_.Reset();
  menu_ = std::make_unique<QMenu>();
  menu_->setStyle(style_.get());
  Convert(*menu_, resource);
}

QMenu* OwnerDrawnMenu::Popup(int position) const {
  if (!menu_ || position < 0 || position >= menu_->actions().size()) return nullptr;
  return menu_->actions()[position]->menu();
}

void OwnerDrawnMenu::Convert(QMenu& menu, const MenuResource& items) {
  for (const MenuResourceItem& source : items) {
    const bool submenu = !source.children.empty();
    const int32_t id = submenu ? kSubmenuItemId : source.id;
    OwnerDrawnMenuItem* record = records_.Add(source.text, id);
    QAction* action;
    QMenu* child = nullptr;
    if (submenu) {
      child = new QMenu(QString::fromStdString(source.text), &menu);
      child->setStyle(style_.get());
      action = menu.addMenu(child);
    } else if (id == kSeparatorItemId) {
      action = menu.addSeparator();
    } else {
      action = menu.addAction(QString::fromStdString(source.text));
      action->setCheckable(source.checkable);
    }
    action->setData(id);
    if (record)
      action->setProperty(kItemProperty,
                          QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(record)));
    if (child) Convert(*child, source.children);
  }
}

}  // namespace kestran
