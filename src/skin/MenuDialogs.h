#pragma once

#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "skin/FunctionMenu.h"
#include "skin/ImageCache.h"

namespace kestran {

// What the function menus and the warning window need of the main window. Lives as long as
// the main window.
struct MenuContext {
  ImageCache& images;
  const SkinLayouts& layouts;
  MenuState& state;
  std::function<LanguageMode()> language;
  std::function<MacroDisplay()> macros;
  // AssignFunction (EditedSlot - MainRegion::kFirstSlot, code) on the shown settings.
  std::function<void(int code)> choose;
  // The main window paints its pending update at once (which destroys a chosen menu).
  std::function<void()> paintMainNow;
};

class FunctionSubmenuWindow;

// The function menu: ten rows from the menu images; rows 1..6 choose, 7..10 open a submenu.
// The menu, its submenu and the warning are popups of their owner (Wayland places them
// relative to it), at the positions the main window computes in Qt's global coordinates.
class FunctionMenuWindow : public QWidget {
  Q_OBJECT
 public:
  FunctionMenuWindow(MenuContext& context, QWidget* owner);
  // Moves to the anchor with the popup size and shows the menu.
  void Open(const QPoint& anchor);
  int menuWidth() const { return width_; }
  int rowHeight() const { return rowHeight_; }
  FunctionSubmenuWindow* submenu() const { return submenu_; }
  // A key press while the menu shows. The menu takes no keyboard focus (the window behind
  // keeps it, also on Wayland), so it takes every key meant for its owner while it is open.
  void KeyPressed(const QKeyEvent& event);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // Repaints the menu and replaces its submenu by the one of the hovered row, if any.
  void Refresh();
  void CloseSubmenu();
  void OpenSubmenu();
  // Chooses a row 1..6 and closes the menu.
  void ChooseRow(int row);

  MenuContext& ctx_;
  std::unique_ptr<QObject> keyboard_;
  int width_ = 0;
  int rowHeight_ = 0;
  bool pressed_ = false;
  QPointer<FunctionSubmenuWindow> submenu_;
};

// The submenu of one of the rows 7..10 (MenuState::MenuHoverRow when it was created).
class FunctionSubmenuWindow : public QWidget {
  Q_OBJECT
 public:
  FunctionSubmenuWindow(MenuContext& context, FunctionMenuWindow* menu);
  int itemCount() const { return count_; }
  int itemHeight() const { return itemHeight_; }
  int row() const { return row_; }
  // Height of the visible part: count * item height + 1, or 0 without items.
  int visibleHeight() const { return count_ ? count_ * itemHeight_ + 1 : 0; }
  QSize visibleSize() const { return QSize(width_, visibleHeight()); }
  // The highlighted item, 1..count or 255; the keyboard moves it as the mouse does.
  int hover() const { return hover_; }
  void SetHover(int item);
  // Chooses the highlighted item (a release over it does the same); nothing without one.
  void Choose();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  MenuContext& ctx_;
  FunctionMenuWindow* menu_;
  int row_ = 0;
  int width_ = 0;
  int itemHeight_ = 0;
  int count_ = 0;
  int hover_ = kNoRegion;
  bool pressed_ = false;
};

// The primary-click warning: modal, shaped by "/warning_mask.bmp", placed at the menu's
// anchor. exec() gives 1 (confirm) or 2 (cancel). The keyboard answers it too: its focus ring
// starts on confirm; Tab, Shift+Tab and the arrows move it to the other choice, Return, Enter
// and Space answer with the ringed choice, Escape cancels. Screen readers see an alert named by
// its message with the two choices as buttons.
class WarningDialog : public QDialog {
  Q_OBJECT
 public:
  WarningDialog(MenuContext& context, const QPoint& anchor, QWidget* owner);
  ~WarningDialog() override;
  // Shows the window and waits for its answer. Modal by its own means: a tool-tip window never
  // gets the keyboard focus, so its keys arrive at the window behind it, where Qt's modality
  // would drop them before anything could pass them on. While it waits every key of the
  // program goes to the warning and no pointer event reaches another of the program's windows
  // (popup menus aside, as with Qt's modality).
  int exec() override;
  void reject() override { done(2); }
  // The ringed choice: 1 confirm, 2 cancel.
  int focusedChoice() const { return focus_; }
  const MenuContext& context() const { return ctx_; }
  void KeyPressed(const QKeyEvent& event);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override { KeyPressed(*e); }
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void SetFocusedChoice(int choice);
  // Tells screen readers where the ring is.
  void NotifyFocus();

  MenuContext& ctx_;
  int focus_ = 1;
};

}  // namespace kestran
