#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestran {

// One item of a menu as the program defines it: a command, a separator (id 0, no text) or a
// popup with its own items (id -1).
struct MenuResourceItem {
  std::string text;  // UTF-8, trailing blanks kept
  int32_t id = 0;
  std::vector<MenuResourceItem> children;  // non-empty only for popups
  bool checkable = false;                  // a command that shows a check mark when on
};
using MenuResource = std::vector<MenuResourceItem>;

inline constexpr int32_t kSubmenuItemId = -1;
inline constexpr int32_t kSeparatorItemId = 0;

// The record an owner-drawn item draws and measures from.
struct OwnerDrawnMenuItem {
  std::string text;  // UTF-8
  int32_t id = kSeparatorItemId;
};

// The item records of one menu tree, in conversion order. Record addresses stay valid until
// the next Reset, so items can carry them.
class OwnerDrawnMenuRecords {
 public:
  static constexpr int kCapacity = 30;

  void Reset() { count_ = 0; }
  // The next record, or nullptr once the capacity is used up (such items stay undrawn).
  OwnerDrawnMenuItem* Add(std::string text, int32_t id);
  int count() const { return count_; }
  const OwnerDrawnMenuItem& operator[](int index) const {
    return items_[static_cast<size_t>(index)];
  }

 private:
  std::array<OwnerDrawnMenuItem, kCapacity> items_{};
  int count_ = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Rectangles with exclusive right and bottom edges.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

inline constexpr Rgb kMenuBackground{0, 120, 153};
inline constexpr Rgb kMenuSelectedTop{0, 0, 255};
inline constexpr Rgb kMenuSelectedBottom{0, 255, 255};
inline constexpr Rgb kMenuText{255, 255, 255};
inline constexpr Rgb kSeparatorTopLeft{255, 0, 0};
inline constexpr Rgb kSeparatorBottomRight{0, 0, 255};
inline constexpr int kMenuTextIndent = 10;
inline constexpr int kSeparatorIndent = 25;
// The submenu arrow's (and a check mark's) square at the right end of an item, and the room after a
// text: twice the indent, so that the last letter never touches the menu's right edge (a tray menu
// often opens against the screen's edge, where nothing else frames it).
inline constexpr int kSubmenuArrowSide = 16;
inline constexpr int kMenuTextGap = 2 * kMenuTextIndent;

// Number of UTF-16 units of a UTF-8 text: the character count the item width is based on.
int Utf16Length(const std::string& utf8);

// 8 pixels per character by 20; a separator is 1 pixel high.
PixelSize MeasureItem(const OwnerDrawnMenuItem& item);
// The size an item gets when its text is `textWidth` pixels wide in the menu's font: room for
// the indent, the whole text and, for a submenu or a checkable item, the arrow or the check
// mark after it; never narrower than MeasureItem's 8 pixels per character.
PixelSize FitItem(const OwnerDrawnMenuItem& item, int textWidth, bool checkable = false);

// One colour per row, top to bottom: each channel steps by (end - start) / rows, truncated
// toward zero, and wraps modulo 256. No rows for a height of 0 or less.
std::vector<Rgb> GradientRows(int rows, Rgb start, Rgb end);

struct Fill {
  PixelRect rect;
  Rgb colour;
  bool operator==(const Fill&) const = default;
};

// What drawing one item paints, in order: the outline (selected items, with the surface's
// pen), the fills, then the text in white inside textRect, left-aligned and vertically
// centred.
struct ItemPaint {
  bool outline = false;
  PixelRect outlineRect;
  std::vector<Fill> fills;
  bool text = false;
  PixelRect textRect;
};

// A separator gets only a frame, 25 pixels in from the left: top and left edges red, then
// bottom and right edges blue, so on a 1-pixel line the blue covers the red.
ItemPaint PlanItemPaint(const OwnerDrawnMenuItem& item, PixelRect rect, bool selected);

}  // namespace kestran
