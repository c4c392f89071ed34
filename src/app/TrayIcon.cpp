#include "app/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <string>

#include "settings/Diagnostics.h"

namespace kestran {

int TrayMouseMessage(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return kMouseLeftDoubleClick;
    case QSystemTrayIcon::Context:
      return kMouseRightUp;
    case QSystemTrayIcon::Trigger:
      // A StatusNotifierItem click; XEmbed trays also send a double click after it.
      return kMouseLeftDoubleClick;
    case QSystemTrayIcon::MiddleClick:
      return kMouseMiddleUp;
    default:
      return 0;
  }
}

TrayIcon::TrayIcon(ActionHandler onAction, QObject* parent)
    : QObject(parent),
      onAction_(std::move(onAction)),
      watcher_(std::make_unique<TrayHostWatcher>()) {
  connect(watcher_.get(), &TrayHostWatcher::Changed, this, &TrayIcon::OnTrayChanged);
}

void TrayIcon::BuildMenu(LanguageMode mode) {
  if (icon_) icon_->setContextMenu(nullptr);
  menu_.Load(TrayMenuResource(mode));
  if (QMenu* popup = Popup()) {
    // The platform opens and places it: at the icon on XEmbed trays (drawn by the program),
    // through the StatusNotifierItem's menu elsewhere. Wayland has no cursor position to use.
    if (icon_ && !xembed_) icon_->setContextMenu(popup);
    connect(popup, &QMenu::aboutToShow, this, [] { DiagDebug(DiagArea::App, "tray: menu shown"); });
    connect(popup, &QMenu::aboutToHide, this,
            [] { DiagDebug(DiagArea::App, "tray: menu hidden"); });
    // Each command once, from its own action: the submenu's commands too, whether a click in
    // the popup or a StatusNotifierItem host triggers them.
    for (QAction* action : popup->findChildren<QAction*>()) {
      const int32_t id = action->data().toInt();
      if (TrayCommand(id) == TrayAction::None) continue;
      connect(action, &QAction::triggered, this, [this, id] {
        if (onAction_) onAction_(TrayCommand(id), TrayCommandProfile(id));
        ShowChecks();  // what the handler made of it, not what the click toggled
      });
    }
    ShowChecks();
  }
}

void TrayIcon::SetState(const TrayMenuState& state, const QString& tip) {
  state_ = state;
  ShowChecks();
  if (tip == tip_) return;
  tip_ = tip;
  DiagDebug(DiagArea::App, "tray: tip " + tip_.toStdString());
  if (icon_) icon_->setToolTip(tip_);
}

void TrayIcon::ShowChecks() {
  QMenu* popup = Popup();
  if (!popup) return;
  for (QAction* action : popup->findChildren<QAction*>())
    if (action->isCheckable())
      action->setChecked(TrayCommandChecked(action->data().toInt(), state_));
}

void TrayIcon::Add(const QIcon& icon, const QString& tip) {
  if (added_) return;
  added_ = true;
  image_ = icon;
  tip_ = tip;
  ShowIfPossible();
}

void TrayIcon::Remove() {
  added_ = false;
  if (icon_) icon_->hide();
}

void TrayIcon::OnTrayChanged() {
  ShowIfPossible();
}

void TrayIcon::ShowIfPossible() {
  if (!added_ || !Available()) return;
  if (!icon_) {
    // Qt makes a StatusNotifierItem when a host is registered now, else an XEmbed icon.
    xembed_ = !(watcher_ && watcher_->StatusNotifierHostPresent());
    if (creating_) return;  // called again while catching up: the first call goes on
    if (xembed_) {
      // Our watcher reads the tray's arrival on a connection of its own. Qt's connection got
      // the same message and may not have handled it yet; handled after the icon is made, it
      // can make Qt dock the icon again or replace its window (seen: the icon's first window
      // gone while trayer embedded it). So Qt catches up with the X server first.
      creating_ = true;
      QGuiApplication::sync();
      creating_ = false;
      if (icon_ || !added_ || !Available()) return;  // done, or undone, while catching up
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
    if (QMenu* popup = Popup(); popup && !xembed_) icon_->setContextMenu(popup);
    if (xembed_) qApp->installEventFilter(this);
  }
  icon_->setIcon(image_);
  icon_->setToolTip(tip_);
  icon_->show();
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  DiagDebug(DiagArea::App, "tray: icon activated, reason " + std::to_string(int(reason)));
  const TrayCallbackResult result = TrayCallback(kTrayIconId, TrayMouseMessage(reason));
  switch (result.action) {
    case TrayAction::ShowMenu:
      // A StatusNotifierItem host shows the context menu itself.
      if (!icon_ || !xembed_) break;
      awaitingRelease_ = true;
      if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) PopupAtPointer();
      break;
    case TrayAction::None:
      break;
    default:
      if (onAction_) onAction_(result.action, 0);
  }
}

}  // namespace kestran

namespace kestran {

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  // A second right click soon after the first arrives as a double click, which Qt's XEmbed
  // icon ignores: it is a right click like any other.
  if (event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
      watched->inherits("QSystemTrayIconSys"))
    Activate(QSystemTrayIcon::Context);
  if (awaitingRelease_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
    PopupAtPointer();
  return QObject::eventFilter(watched, event);
}

void TrayIcon::PopupAtPointer() {
  awaitingRelease_ = false;
  // After the release has been handled everywhere: the menu then takes the pointer cleanly.
  QTimer::singleShot(0, this, [this] {
    QMenu* popup = Popup();
    if (popup && added_ && !popup->isVisible()) popup->popup(QCursor::pos());
  });
}

}  // namespace kestran
