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
  // Shows the icon; no effect while it is added. Without a notification area the icon is
  // added but nothing is shown or started, and nothing fails.
  void Add(const QIcon& icon, const QString& tip);
  void Remove();
  bool IsAdded() const { return added_; }
  QString Tip() const { return icon_.toolTip(); }

  // The platform's activation, handled as the tray callback with this icon's identifier. A
  // single click (Trigger) restores like a double click: a StatusNotifierItem host (Plasma,
  // GNOME's AppIndicator) reports every click that way. The menu is the icon's context menu,
  // which the platform opens and places itself.
  void Activate(QSystemTrayIcon::ActivationReason reason);
  // Whether the desktop shows tray icons at all (stock GNOME does not). Tests replace it.
  bool Available() const { return available_(); }
  void SetAvailabilityCheck(std::function<bool()> check) { available_ = std::move(check); }
  // The menu the platform shows for the icon (the popup once BuildMenu has run).
  QMenu* ContextMenu() const { return icon_.contextMenu(); }
  // The menu shown on a right click; nullptr before BuildMenu.
  QMenu* Popup() const { return menu_.Popup(0); }
  const CZolMenu& menu() const { return menu_; }

 private:
  ActionHandler onAction_;
  std::function<bool()> available_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  QSystemTrayIcon icon_;
  bool added_ = false;
  CZolMenu menu_;
};

// The mouse message the tray callback sees for a platform activation.
int TrayMouseMessage(QSystemTrayIcon::ActivationReason reason);

}  // namespace kestran
