#pragma once

#include <cstdint>

namespace kestran {

// One layout entry, in window client pixels. The hit rectangle has its right and bottom
// edges outside: x <= px < x + width, y <= py < y + height.
struct SkinRegion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool Contains(int px, int py) const {
    return px >= x && py >= y && int64_t{px} < int64_t{x} + width &&
           int64_t{py} < int64_t{y} + height;
  }
};

// The value meaning "no region" (and "no row") in every hover index and hit test.
inline constexpr int kNoRegion = 255;

}  // namespace kestran
