#pragma once

#include <cstdint>
#include <string>

#include "settings/SkinRegion.h"
#include "skin/PaintPlan.h"
#include "skin/SkinLayout.h"

namespace kestran {

// Program-wide state of the function menus and the warning window. The warning hover is not
// reset when the window opens again.
struct MenuState {
  int32_t MenuHoverRow = kNoRegion;  // 1..12 or 255
  bool SubmenuChosen = false;        // the main window's next paint destroys the menu
  int32_t WarningHover = kNoRegion;  // 1 confirm, 2 cancel, 255
  int32_t PreviousWarningHover = kNoRegion;
};

inline constexpr int kMenuRows = 10;
inline constexpr int kMenuPopupSize = 300;       // the menu window is 300 x 300
inline constexpr int kSubmenuPopupHeight = 400;  // the submenu window is 300 x 400

// First row 1..12 whose band h*(i-1) <= y < h*i holds the point (with 0 <= x < width), else 255.
int MenuRowAt(int x, int y, int width, int rowHeight);
// Items of the submenu a row opens: row 7: 6, row 8: 10, row 9: the user macros, row 10: 8.
int SubmenuItemCount(int row, int macroNum);
// Vertical offset of a row's submenu from the menu's top, so its last item lines up with the row.
int SubmenuOffset(int row, int rowHeight, int macroNum);
// Function code of item i of a row's submenu; 0 for no row or item.
int SubmenuCode(int row, int item);
// First item 1..count under the point, else 255.
int SubmenuItemAt(int x, int y, int width, int itemHeight, int count);
// Text of a menu row (1..10) and of a submenu item.
std::string MenuRowText(int row, const SkinLayouts& layouts);
std::string SubmenuItemText(int row, int item, const SkinLayouts& layouts,
                            const MacroDisplay& macros);
// The keyboard in an open function menu.
enum class MenuKey { Up, Down, Left, Right, Choose, Close };

// Where the keyboard stands in an open function menu: the highlighted row (1..10 or 255) and,
// once it went into the row's submenu, the highlighted item there (1..count; 255 while the
// keyboard is in the menu itself).
struct MenuKeyState {
  int row = kNoRegion;
  int item = kNoRegion;
  bool operator==(const MenuKeyState&) const = default;
};

struct MenuKeyStep {
  enum Outcome { None, Moved, Choose, Close };
  Outcome outcome = None;
  MenuKeyState state;  // after the key
  int code = 0;        // the function chosen (Choose)
};

// One key in an open menu with `macroNum` user macros. Up and Down move the highlight and wrap
// around (from no row, Down starts at the first row and Up at the last); Right, or Choose on
// rows 7..10, goes into the row's submenu at its first item (not into an empty one); Choose on
// rows 1..6 or on a submenu item chooses its code; Left or Close in a submenu goes back to its
// row; Close in the menu closes it.
MenuKeyStep MenuKeyPress(MenuKeyState state, MenuKey key, int macroNum);

// 1 over warning region 0, else 2 over region 1, else 255.
int WarningHoverAt(const SkinLayout& warning, int x, int y);

// The keyboard in the warning window, whose focus is on one of its two choices: 1 (confirm, where
// it starts) or 2 (cancel).
enum class WarningKey { Next, Previous, Choose, Cancel };

struct WarningKeyStep {
  int focus = 1;   // after the key
  int result = 0;  // the window's answer, 1 or 2, when the key ends it; else 0
};

// Next and Previous move to the other choice (with two, both ways lead there); Choose answers
// with the focused choice; Cancel answers 2 wherever the focus is.
WarningKeyStep WarningKeyPress(int focus, WarningKey key);

}  // namespace kestran
