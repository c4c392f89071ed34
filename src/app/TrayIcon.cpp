#include "app/TrayIcon.h"

#include <QCursor>

namespace kestran {

int TrayMouseMessage(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return kMouseLeftDoubleClick;
    case QSystemTrayIcon::Context:
      return kMouseRightUp;
    case QSystemTrayIcon::Trigger:
      return kMouseLeftUp;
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
  menu_.Load(TrayMenuResource(mode));
  if (QMenu* popup = Popup()) {
    connect(popup, &QMenu::triggered, this, [this](QAction* action) {
      const TrayAction command = TrayCommand(action->data().toInt());
      if (command != TrayAction::None && onAction_) onAction_(command);
    });
  }
}

void TrayIcon::Add(const QIcon& icon, const QString& tip) {
  if (icon_.isVisible()) return;
  icon_.setIcon(icon);
  icon_.setToolTip(tip);
  icon_.show();
}

void TrayIcon::Remove() {
  icon_.hide();
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  const TrayCallbackResult result = TrayCallback(kTrayIconId, TrayMouseMessage(reason));
  switch (result.action) {
    case TrayAction::ShowMenu:
      // Top-left corner at the cursor; a click outside closes it without a command.
      if (QMenu* popup = Popup()) popup->popup(QCursor::pos());
      break;
    case TrayAction::None:
      break;
    default:
      if (onAction_) onAction_(result.action);
  }
}

}  // namespace kestran
