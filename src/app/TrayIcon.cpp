#include "app/TrayIcon.h"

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
    : QObject(parent), onAction_(std::move(onAction)) {
  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
}

void TrayIcon::BuildMenu(LanguageMode mode) {
  icon_.setContextMenu(nullptr);
  menu_.Load(TrayMenuResource(mode));
  if (QMenu* popup = Popup()) {
    // The platform opens and places it: at the icon on XEmbed trays (drawn by the program),
    // through the StatusNotifierItem's menu elsewhere. Wayland has no cursor position to use.
    icon_.setContextMenu(popup);
    connect(popup, &QMenu::triggered, this, [this](QAction* action) {
      const TrayAction command = TrayCommand(action->data().toInt());
      if (command != TrayAction::None && onAction_) onAction_(command);
    });
  }
}

void TrayIcon::Add(const QIcon& icon, const QString& tip) {
  if (added_) return;
  added_ = true;
  icon_.setIcon(icon);
  icon_.setToolTip(tip);
  // Without a notification area (stock GNOME) Qt's tray code has nothing to talk to and only
  // warns: nothing of it is started.
  if (Available()) icon_.show();
}

void TrayIcon::Remove() {
  added_ = false;
  icon_.hide();
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  const TrayCallbackResult result = TrayCallback(kTrayIconId, TrayMouseMessage(reason));
  switch (result.action) {
    case TrayAction::ShowMenu:  // shown by the platform as the icon's context menu
      break;
    case TrayAction::None:
      break;
    default:
      if (onAction_) onAction_(result.action);
  }
}

}  // namespace kestran
