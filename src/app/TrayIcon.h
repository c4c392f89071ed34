#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

#include "app/TrayMenu.h"
#include "app/ZolMenuWidget.h"

namespace kestran {

// The notification-area icon and its owner-drawn menu. Decisions come from TrayCallback and
// TrayCommand; this class only shows things and forwards ShowWindow and ExitDriver.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  using ActionHandler = std::function<void(TrayAction)>;
  explicit TrayIcon(ActionHandler onAction, QObject* parent = nullptr);

  // Loads the tray menu of the language (replacing the previous one).
  void BuildMenu(LanguageMode mode);
  // Shows the icon; no effect while it is shown. Without a notification area nothing
  // appears and nothing fails.
  void Add(const QIcon& icon, const QString& tip);
  void Remove();
  bool IsAdded() const { return icon_.isVisible(); }
  QString Tip() const { return icon_.toolTip(); }

  // The platform's activation, handled as the tray callback with this icon's identifier.
  void Activate(QSystemTrayIcon::ActivationReason reason);
  // The menu shown on a right click; nullptr before BuildMenu.
  QMenu* Popup() const { return menu_.Popup(0); }
  const CZolMenu& menu() const { return menu_; }

 private:
  ActionHandler onAction_;
  QSystemTrayIcon icon_;
  CZolMenu menu_;
};

// The mouse message the tray callback sees for a platform activation.
int TrayMouseMessage(QSystemTrayIcon::ActivationReason reason);

}  // namespace kestran
