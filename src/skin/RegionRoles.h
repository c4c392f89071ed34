#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "skin/PaintPlan.h"
#include "skin/SkinLayout.h"

namespace kestran {

// The clickable regions of the skinned main window as a screen reader and the keyboard see
// them: what each is, its name in the interface language and its state. The one table of
// roles lives in RegionRoles.cpp; the region numbers are those of the layout files.

enum class RegionLayoutId : uint8_t { Main, Advanced, Colour };

struct RegionKey {
  RegionLayoutId layout = RegionLayoutId::Main;
  int region = 0;
  friend bool operator==(const RegionKey&, const RegionKey&) = default;
};

enum class RegionRole : uint8_t {
  Button,
  PageTab,
  RadioButton,
  CheckBox,
  ToggleButton,  // a button that stays down (record / stop)
  MenuButton,    // opens the function menu
  Slider,
};

struct ClickableRegion {
  RegionKey key;
  RegionRole role = RegionRole::Button;
  std::string name;  // UTF-8, in the interface language
  SkinRegion rect;
  bool checkable = false;
  bool checked = false;  // checked, selected (tabs) or pressed (toggle buttons)
  // A click reaches it: false for the LED speeds while the effect has no speed.
  bool enabled = true;
  int value = 0;  // sliders: the value shown (FIRE_TIME)
  int maximum = 0;
  // Regions with the same line (>= 0) are read as one row, left to right: a DPI stage's
  // number, LED colour, on switch and cells. -1: read by place alone.
  int line = -1;
};

// The clickable regions of the page shown, in reading order, with their names and states.
// Regions the layout leaves empty (width or height 0) are left out.
std::vector<ClickableRegion> ClickableRegions(const PaintInputs& in, const SkinLayouts& layouts);

// A client point that the input dispatch, on the page shown, takes as a click on the region
// and on nothing else; none when no such point exists.
std::optional<std::pair<int, int>> RegionClickPoint(const RegionKey& key, const PaintInputs& in,
                                                    const SkinLayouts& layouts);

// Whether the input dispatch takes a click at the client point as one on the region alone.
bool RegionTakesClickAt(const RegionKey& key, int x, int y, const PaintInputs& in,
                        const SkinLayouts& layouts);

// Reading order of rectangles: cut the set where a blank column or row separates it (the
// widest blank first; rows win ties), read each part in turn (left before right, top before
// bottom), and rows of a part that cannot be cut left to right. Returns indexes into `rects`.
std::vector<size_t> ReadingOrder(const std::vector<SkinRegion>& rects);
// The same where `lines[i]` >= 0 ties rectangles into one row: the row is placed as the
// rectangle around it and read left to right. `lines` is as long as `rects`.
std::vector<size_t> ReadingOrder(const std::vector<SkinRegion>& rects,
                                 const std::vector<int>& lines);

// A stop of the keyboard's Tab chain: a region or a child control.
struct TabStop {
  SkinRegion rect;
  int line = -1;  // as ClickableRegion::line
  bool enabled = true;
};

// Where Tab (forward) or Shift+Tab goes from stop `current` (none: from no stop): the next
// enabled stop in reading order, around the end. None when no stop is enabled.
std::optional<size_t> NextTabStop(const std::vector<TabStop>& stops, std::optional<size_t> current,
                                  bool forward);

enum class Direction : uint8_t { Left, Right, Up, Down };

// The rectangle nearest to rects[from] in the direction (distance along it plus twice the
// distance across it, between centres), or nullopt when none lies that way.
std::optional<size_t> Neighbour(const std::vector<SkinRegion>& rects, size_t from, Direction d);

}  // namespace kestran
