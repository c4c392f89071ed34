/*
 * Works out the size and paint of owner-drawn menu items as plain numbers, without a widget or
 * painter. OwnerDrawnMenuStyle takes an item's size from FitItem and its fills and text place from
 * PlanItemPaint, then draws them with Qt. Both go by the record's id, which sets separators and
 * submenus apart from commands.
 */
#include "app/OwnerDrawnMenu.h"

#include <algorithm>

namespace kestran {

OwnerDrawnMenuItem* OwnerDrawnMenuRecords::Add(std::string text, int32_t id) {
  if (count_ >= kCapacity) return nullptr;
  OwnerDrawnMenuItem& item = items_[static_cast<size_t>(count_++)];
  item.text = std::move(text);
  item.id = id;
  return &item;
}

int Utf16Length(const std::string& utf8) {
  int units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

PixelSize MeasureItem(const OwnerDrawnMenuItem& item) {
  return {8 * Utf16Length(item.text), item.id == kSeparatorItemId ? 1 : 20};
}

PixelSize FitItem(const OwnerDrawnMenuItem& item, int textWidth, bool checkable) {
  PixelSize size = MeasureItem(item);
  if (item.id == kSeparatorItemId) return size;
  const bool marked = item.id == kSubmenuItemId || checkable;
  const int after = marked ? kMenuTextGap + kSubmenuArrowSide : kMenuTextGap;
  // A 5-letter text 50 pixels wide needs 10 + 50 + 20 = 80, or 96 with room for a mark; the
  // 8-pixel rule alone would give 40.
  size.width = std::max(size.width, kMenuTextIndent + textWidth + after);
  return size;
}

namespace {
int Wrap(int value) {
  // The remainder of a negative number is negative in C++, so 256 is added: -5 becomes 251.
  return ((value % 256) + 256) % 256;
}
}  // namespace

std::vector<Rgb> GradientRows(int rows, Rgb start, Rgb end) {
  std::vector<Rgb> colours;
  if (rows <= 0) return colours;
  // Whole-number steps can stop short of the end colour: from 0 to 255 in 18 rows the step is 14
  // and the last row gets 238.
  const Rgb step{(end.r - start.r) / rows, (end.g - start.g) / rows, (end.b - start.b) / rows};
  colours.reserve(static_cast<size_t>(rows));
  for (int y = 0; y < rows; ++y)
    colours.push_back(
        {Wrap(start.r + step.r * y), Wrap(start.g + step.g * y), Wrap(start.b + step.b * y)});
  return colours;
}

ItemPaint PlanItemPaint(const OwnerDrawnMenuItem& item, PixelRect rect, bool selected) {
  ItemPaint paint;
  if (item.id == kSeparatorItemId) {
    PixelRect r = rect;
    r.left += kSeparatorIndent;
    const int w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return paint;
    paint.fills = {{{r.left, r.top, r.right - 1, r.top + 1}, kSeparatorTopLeft},
                   {{r.left, r.top, r.left + 1, r.bottom - 1}, kSeparatorTopLeft},
                   {{r.right - 1, r.top, r.right, r.bottom}, kSeparatorBottomRight},
                   {{r.left, r.bottom - 1, r.right, r.bottom}, kSeparatorBottomRight}};
    // On a 1-pixel line the left edge has no height and is dropped here; the bottom edge, drawn
    // last, then covers the red top edge.
    std::erase_if(paint.fills,
                  [](const Fill& f) { return f.rect.width() <= 0 || f.rect.height() <= 0; });
    return paint;
  }
  if (!selected) {
    paint.fills.push_back({rect, kMenuBackground});
  } else {
    paint.outline = true;
    paint.outlineRect = rect;
    const PixelRect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    const std::vector<Rgb> rows =
        GradientRows(inner.height(), kMenuSelectedTop, kMenuSelectedBottom);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
      if (inner.width() > 0)
        paint.fills.push_back({{inner.left, inner.top + y, inner.right, inner.top + y + 1},
                               rows[static_cast<size_t>(y)]});
  }
  paint.text = true;
  paint.textRect = {rect.left + kMenuTextIndent, rect.top, rect.right, rect.bottom};
  return paint;
}

}  // namespace kestran
