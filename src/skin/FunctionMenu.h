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
// 1 over warning region 0, else 2 over region 1, else 255.
int WarningHoverAt(const SkinLayout& warning, int x, int y);

}  // namespace kestran
