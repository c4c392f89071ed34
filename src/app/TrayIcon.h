#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "app/OwnerDrawnMenuWidget.h"
#include "app/TrayHostWatcher.h"
#include "app/TrayMenu.h"

namespace kestran {

// The notification-area icon and its owner-drawn menu. Decisions come from TrayCallback and
// TrayCommand; this class only shows things and forwards the menu's commands.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // `profile`: the profile of ApplyProfile (1..5), else 0.
  using ActionHandler = std::function<void(TrayAction action, int profile)>;
  explicit TrayIcon(ActionHandler onAction, QObject* parent = nullptr);

  // Loads the tray menu of the language (replacing the previous one).
  void BuildMenu(LanguageMode mode);
  // Shows the icon; no effect while it is added. Without a notification area nothing fails
  // and the icon appears as soon as a tray arrives (a tray started after the program).
  void Add(const QIcon& icon, const QString& tip);
  void Remove();
  // The check marks and the tip, kept across menu rebuilds; the tip shows at once where the
  // icon is shown.
  void SetState(const TrayMenuState& state, const QString& tip);
  const TrayMenuState& state() const { return state_; }
  bool IsAdded() const { return added_; }
  // Whether the platform shows it now: added, and a tray is there.
  bool IsShown() const { return icon_ && icon_->isVisible(); }
  QString Tip() const { return tip_; }

  // The platform's activation, handled as the tray callback with this icon's identifier. A
  // single click (Trigger) restores like a double click: a StatusNotifierItem host (Plasma,
  // GNOME's AppIndicator) reports every click that way. On a StatusNotifierItem host the menu
  // is the icon's context menu, which the host opens and places itself; on an XEmbed tray we
  // open it at the pointer when the right button comes up.
  void Activate(QSystemTrayIcon::ActivationReason reason);
  // Whether the desktop shows tray icons now (stock GNOME does not). Tests replace it, and
  // call OnTrayChanged when their tray comes.
  bool Available() const { return available_(); }
  void SetAvailabilityCheck(std::function<bool()> check) { available_ = std::move(check); }
  // A tray came or went: an added icon is shown once there is one.
  void OnTrayChanged();
  // The menu the platform shows for the icon (the popup once BuildMenu has run).
  QMenu* ContextMenu() const { return icon_ ? icon_->contextMenu() : Popup(); }
  // The menu shown on a right click; nullptr before BuildMenu.
  QMenu* Popup() const { return menu_.Popup(0); }
  const OwnerDrawnMenu& menu() const { return menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowIfPossible();
  void PopupAtPointer();
  // Sets each checkable item from state_ (a click toggles it before the state is known).
  void ShowChecks();

  ActionHandler onAction_;
  // Qt picks the icon's kind (StatusNotifierItem or XEmbed) once, when the first icon is made
  // or availability is first asked: so nothing asks Qt before our watcher sees a tray.
  std::unique_ptr<TrayHostWatcher> watcher_;
  std::function<bool()> available_ = [this] { return watcher_ && watcher_->Present(); };
  std::unique_ptr<QSystemTrayIcon> icon_;  // made once a tray is there
  // An XEmbed icon: Qt would open its context menu on the right button's press, and the
  // release (or the window manager's focus change) closed it again at once. So it gets no
  // context menu; the menu opens on the release instead.
  bool xembed_ = false;
  bool awaitingRelease_ = false;
  bool creating_ = false;  // ShowIfPossible lets Qt catch up with the X server
  bool added_ = false;
  QIcon image_;
  QString tip_;
  TrayMenuState state_;
  OwnerDrawnMenu menu_;
};

// The mouse message the tray callback sees for a platform activation.
int TrayMouseMessage(QSystemTrayIcon::ActivationReason reason);

}  // namespace kestran
