/*
 * Works out what a mouse position or a key means in the function menu, its submenus and the
 * warning window. The functions keep no state: the caller passes in where things stand and gets
 * back a row, an item or the next step. Rows 1..6 are function codes themselves, while rows 7..10
 * open submenus whose items SubmenuCode turns into codes.
 */
#include "skin/FunctionMenu.h"

namespace kestran {

int MenuRowAt(int x, int y, int width, int h) {
  // Twelve bands are tested although the menu has ten rows, so 11 and 12 can come back; the
  // functions below give them no text and no submenu.
  for (int i = 1; i <= 12; ++i)
    if (x >= 0 && x < width && y >= h * (i - 1) && y < h * i) return i;
  return kNoRegion;
}

int SubmenuItemCount(int row, int macroNum) {
  switch (row) {
    case 7:
      return 6;
    case 8:
      return 10;
    case 9:
      return macroNum > 0 ? macroNum : 0;
    case 10:
      return 8;
    default:
      return 0;
  }
}

// Each offset is (row - item count) * h. Row 8 has 10 items, so -2h puts item 10 at 7h..8h, the
// band of row 8 itself.
int SubmenuOffset(int row, int h, int macroNum) {
  switch (row) {
    case 7:
      return h;
    case 8:
      return -2 * h;
    case 9:
      return (9 - macroNum) * h;
    case 10:
      return 2 * h;
    default:
      return 0;
  }
}

int SubmenuCode(int row, int item) {
  // Without the test for 255, "no item" on row 8 would become code 275. The item's upper end is
  // not checked here, so callers compare it with SubmenuItemCount.
  if (item < 1 || item == kNoRegion) return 0;
  switch (row) {
    case 7:
      return item + 10;
    case 8:
      return item + 20;
    case 9:
      return item + 40;
    case 10:
      return item + 30;
    default:
      return 0;
  }
}

int SubmenuItemAt(int x, int y, int width, int h, int count) {
  for (int i = 1; i <= count; ++i)
    if (x >= 0 && x < width && y >= h * (i - 1) && y < h * i) return i;
  return kNoRegion;
}

std::string MenuRowText(int row, const SkinLayouts& layouts) {
  return row >= 1 && row <= kMenuRows ? layouts.FunctionName(row) : std::string();
}

std::string SubmenuItemText(int row, int item, const SkinLayouts& layouts,
                            const MacroDisplay& macros) {
  // Row 9 takes its texts from the user macros, which count from 0 while items count from 1.
  if (row == 9) return macros.userMacroName ? macros.userMacroName(item - 1) : std::string();
  const int code = SubmenuCode(row, item);
  return code ? layouts.FunctionName(code) : std::string();
}

namespace {
// The next of 1..count from `at` (255 or out of range starts at an end), wrapping around.
int Step(int at, int count, bool down) {
  if (count <= 0) return kNoRegion;
  if (at < 1 || at > count) return down ? 1 : count;
  // With count 10, down from 10 gives 10 % 10 + 1 = 1, and up from 1 gives 9 % 10 + 1 = 10.
  return down ? at % count + 1 : (at + count - 2) % count + 1;
}
}  // namespace

MenuKeyStep MenuKeyPress(MenuKeyState state, MenuKey key, int macroNum) {
  MenuKeyStep step;
  step.state = state;
  const bool inSubmenu = state.item != kNoRegion && state.row >= 7 && state.row <= kMenuRows;
  // Clears an item left over beside a row without a submenu, even when the key itself does
  // nothing.
  if (!inSubmenu) step.state.item = kNoRegion;
  if (inSubmenu) {
    const int count = SubmenuItemCount(state.row, macroNum);
    switch (key) {
      case MenuKey::Up:
      case MenuKey::Down:
        step.state.item = Step(state.item, count, key == MenuKey::Down);
        step.outcome = MenuKeyStep::Moved;
        break;
      case MenuKey::Left:
      case MenuKey::Close:
        step.state.item = kNoRegion;
        step.outcome = MenuKeyStep::Moved;
        break;
      case MenuKey::Choose:
        // The item can lie past the end, such as item 5 with 3 macros; then nothing is chosen.
        if (state.item <= count) {
          step.outcome = MenuKeyStep::Choose;
          step.code = SubmenuCode(state.row, state.item);
        }
        break;
      case MenuKey::Right:
        break;
    }
    return step;
  }
  const bool opensSubmenu = state.row >= 7 && state.row <= kMenuRows;
  switch (key) {
    case MenuKey::Up:
    case MenuKey::Down:
      step.state.row = Step(state.row, kMenuRows, key == MenuKey::Down);
      step.outcome = MenuKeyStep::Moved;
      break;
    case MenuKey::Choose:
      if (state.row >= 1 && state.row <= 6) {
        step.outcome = MenuKeyStep::Choose;
        step.code = state.row;
        break;
      }
      // Rows 7..10 have no code of their own, so Choose acts as Right there. With no row
      // highlighted it also comes here, and opensSubmenu stops it.
      [[fallthrough]];
    case MenuKey::Right:
      if (opensSubmenu && SubmenuItemCount(state.row, macroNum) > 0) {
        step.state.item = 1;
        step.outcome = MenuKeyStep::Moved;
      }
      break;
    case MenuKey::Close:
      step.outcome = MenuKeyStep::Close;
      break;
    case MenuKey::Left:
      break;
  }
  return step;
}

int WarningHoverAt(const SkinLayout& warning, int x, int y) {
  if (warning.Region(0).Contains(x, y)) return 1;
  if (warning.Region(1).Contains(x, y)) return 2;
  return kNoRegion;
}

WarningKeyStep WarningKeyPress(int focus, WarningKey key) {
  // Any focus but 2 counts as 1, which lets 3 - focus swap the two choices.
  focus = focus == 2 ? 2 : 1;
  switch (key) {
    case WarningKey::Next:
    case WarningKey::Previous:
      return {3 - focus, 0};
    case WarningKey::Choose:
      return {focus, focus};
    case WarningKey::Cancel:
      return {focus, 2};
  }
  return {focus, 0};
}

}  // namespace kestran
