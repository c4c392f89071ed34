#pragma once

#include <QMenu>
#include <QProxyStyle>
#include <memory>

#include "app/OwnerDrawnMenu.h"

namespace kestran {

// Draws and sizes the items of the program's menus from their item records; every other
// part of the menu look is the platform's. Menu margins and frame are 0.
class OwnerDrawnMenuStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
};

// The item record an action of a OwnerDrawnMenu draws from; nullptr for other actions. Any
// OwnerDrawnMenu's style can draw any other's items.
const OwnerDrawnMenuItem* MenuItemOf(const QAction* action);

// Shows `menu` with its top-left corner at `globalPos` and waits for a choice, as QMenu::exec
// does. A press that closes the menu by landing outside it on `window` still reaches what it
// lands on there (the toolkit drops it on Wayland, replays it elsewhere): it is kept from the
// toolkit and replayed here once the menu is gone, the same way on every platform. Returns the
// chosen action, nullptr when the menu was dismissed.
QAction* ExecPopupMenu(QMenu& menu, const QPoint& globalPos, QWidget& window);

// A menu whose every item, submenus included, is drawn by the program. Load converts a menu
// depth first; each action's data is its item id (command, -1 submenu, 0 separator).
class OwnerDrawnMenu {
 public:
  OwnerDrawnMenu();
  ~OwnerDrawnMenu();
  OwnerDrawnMenu(const OwnerDrawnMenu&) = delete;
  OwnerDrawnMenu& operator=(const OwnerDrawnMenu&) = delete;

  // Replaces the held menu with a fresh one and rebuilds the records from index 0.
  void Load(const MenuResource& resource);
  // The top-level menu; nullptr before the first Load.
  QMenu* Menu() const { return menu_.get(); }
  // The submenu at a top-level position (the popup a program shows), or nullptr.
  QMenu* Popup(int position) const;
  const OwnerDrawnMenuRecords& records() const { return records_; }

 private:
  void Convert(QMenu& menu, const MenuResource& items);

  std::unique_ptr<OwnerDrawnMenuStyle> style_;  // outlives the menus that use it
  OwnerDrawnMenuRecords records_;
  std::unique_ptr<QMenu> menu_;
};

}  // namespace kestran
