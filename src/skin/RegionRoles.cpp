/*
 * Presents the painted regions of the window as controls, with role, name, checked state and a
 * point to click, and works out keyboard movement between them. The table kRoles decides which
 * regions count; ClickableRegions filters it by page, fills in each entry from the settings and
 * macro state, and sorts the result into reading order. Whether a region is enabled comes from hit
 * testing, so a region covered by others is listed but disabled. ReadingOrder cuts the rectangles
 * apart along blank bands and also drives NextTabStop, while Neighbour picks a target by distance
 * alone. Everything is computed afresh from the arguments, and no state is kept between calls.
 */
#include "skin/RegionRoles.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "settings/FunctionCodes.h"
#include "settings/RegionNumbers.h"

namespace kestran {

namespace {

// Bit flags: 3 is main plus advanced and 7 is all three, so an entry applies when its mask shares
// a bit with PageBit of the page shown.
enum PageMask : uint8_t {
  kOnMain = 1,
  kOnAdvanced = 2,
  kOnMainAndAdvanced = 3,
  kOnColour = 4,
  kOnAll = 7
};

// What a region's checked state follows.
enum class StateOf : uint8_t {
  None,
  Profile,       // the region of CurrentProfile
  Page,          // the tab of the page shown
  Language,      // the region of the language shown
  WheelStatus,   // WHEEL_STATUS
  StageOn,       // DPI_SET_EN of the stage
  ActiveStage,   // DPI_LEVEL
  DpiStep,       // DPI_SET of the cell's stage is the cell's step
  Recording,     // the recorder runs
  Repeat,        // the selected macro repeats
  MacroMode,     // MACRO_MODE2
  PointerSpeed,  // DPI_SPEED
  WheelSpeed,    // WHEEL_SPEED
  ReportRate,    // USB_SPEED
  FireTime,      // slider value FIRE_TIME
  CycleColour,   // CycleColourFlags
  LedType,       // LED_TYPE
  LedSpeed,      // LED_CYC_TIME is kLastLedSpeed - r
};

// Name templates: %l the region's label, %n the number within the group (1-based, per row of
// `columns`), %d the DPI of the cell's step, %c the caption beside a button slot, %f the slot's
// function. An empty template is the label itself.
struct RoleEntry {
  // `layout` says whose numbering `first` and `last` (both inclusive) use, while `pages` says
  // where the regions can be clicked. The two differ for main layout regions that stay available
  // on other pages.
  RegionLayoutId layout;
  int first;
  int last;
  uint8_t pages;
  RegionRole role;
  StateOf state;
  const char* english;
  const char* chinese;
  // 0 makes each region its own row. Any other value splits the group into rows of that length and
  // enables %d.
  int columns = 0;
  // Part of a DPI stage's row: the stage is the number within the group (as %n).
  bool stageLine = false;
};

using L = RegionLayoutId;
using R = RegionRole;
using S = StateOf;
namespace M = MainRegion;
namespace A = AdvancedRegion;
namespace C = ColourRegion;

// Every clickable region of the three pages, and nothing else.
const RoleEntry kRoles[] = {
    {L::Main, M::kSave, M::kSave, kOnMainAndAdvanced, R::Button, S::None, "", ""},
    {L::Main, M::kOk, M::kApply, kOnAll, R::Button, S::None, "", ""},
    {L::Main, M::kFirstProfile, M::kLastProfile, kOnAll, R::RadioButton, S::Profile, "", ""},
    {L::Main, M::kMainTab, M::kColourTab, kOnAll, R::PageTab, S::Page, "", ""},
    {L::Main, M::kMinimise, M::kMinimise, kOnAll, R::Button, S::None, "Minimise", "最小化"},
    {L::Main, M::kClose, M::kClose, kOnAll, R::Button, S::None, "Close", "关闭"},
    {L::Main, M::kImportProfile, M::kExportProfile, kOnMain, R::Button, S::None, "", ""},
    {L::Main, M::kResetProfiles, M::kResetProfiles, kOnAll, R::Button, S::None, "", ""},
    {L::Main, M::kChinese, M::kEnglish, kOnAll, R::RadioButton, S::Language, "", ""},
    {L::Main, M::kFirstSlot, M::kLastSlot, kOnMain, R::MenuButton, S::None, "%c: %f", "%c：%f"},
    {L::Main, M::kFirstWheelStatus, M::kLastWheelStatus, kOnMain, R::RadioButton, S::WheelStatus,
     "Wheel: %l", "滚轮：%l"},
    {L::Main, M::kFirstStageColour, M::kLastStageColour, kOnMain, R::Button, S::None,
     "Stage %n LED colour", "第 %n 档灯色", 0, true},
    {L::Main, M::kFirstStageOn, M::kLastStageOn, kOnMain, R::CheckBox, S::StageOn, "Stage %n on",
     "启用第 %n 档", 0, true},
    {L::Main, M::kFirstActiveStage, M::kLastActiveStage, kOnMain, R::RadioButton, S::ActiveStage,
     "Active stage %n", "当前档位 %n", 0, true},
    {L::Main, M::kFirstDpiCell, M::kLastDpiCell, kOnMain, R::RadioButton, S::DpiStep,
     "Stage %n: %d DPI", "第 %n 档：%d DPI", kDpiSteps, true},
    {L::Advanced, A::kImportMacros, A::kDeleteMacro, kOnAdvanced, R::Button, S::None, "", ""},
    {L::Advanced, A::kRecord, A::kRecord, kOnAdvanced, R::ToggleButton, S::Recording, "", ""},
    {L::Advanced, A::kRepeatCount, A::kRepeatCount, kOnAdvanced, R::Button, S::None,
     "Set repeat count", "设定重复次数"},
    {L::Advanced, A::kRepeat, A::kRepeat, kOnAdvanced, R::CheckBox, S::Repeat, "", ""},
    {L::Advanced, A::kMacroMode, A::kMacroMode, kOnAdvanced, R::CheckBox, S::MacroMode, "", ""},
    {L::Advanced, A::kFirstPointerSpeed, A::kLastPointerSpeed, kOnAdvanced, R::RadioButton,
     S::PointerSpeed, "Pointer speed %l", "指针速度 %l"},
    {L::Advanced, A::kFirstWheelSpeed, A::kLastWheelSpeed, kOnAdvanced, R::RadioButton,
     S::WheelSpeed, "Wheel scroll lines %l", "滚轮滚动行数 %l"},
    {L::Advanced, A::kFireSlider, A::kFireSlider, kOnAdvanced, R::Slider, S::FireTime,
     "Fire interval", "连发间隔"},
    {L::Advanced, A::kFireUp, A::kFireUp, kOnAdvanced, R::Button, S::None, "Fire interval +1",
     "连发间隔加 1"},
    {L::Advanced, A::kFireDown, A::kFireDown, kOnAdvanced, R::Button, S::None, "Fire interval -1",
     "连发间隔减 1"},
    {L::Advanced, A::kFirstReportRate, A::kLastReportRate, kOnAdvanced, R::RadioButton,
     S::ReportRate, "Report rate %l", "回报率 %l"},
    {L::Colour, C::kFirstCycleColour, C::kLastCycleColour, kOnColour, R::CheckBox, S::CycleColour,
     "Cycle: %l", "循环：%l"},
    {L::Colour, C::kFirstLedType, C::kLastLedType, kOnColour, R::RadioButton, S::LedType,
     "Mode: %l", "模式：%l"},
    {L::Colour, C::kFirstLedSpeed, C::kLastLedSpeed, kOnColour, R::RadioButton, S::LedSpeed,
     "Speed %l", "速度 %l"},
};

const SkinLayout& LayoutOf(const SkinLayouts& layouts, RegionLayoutId id) {
  switch (id) {
    case RegionLayoutId::Advanced:
      return layouts.AdvancedLayout;
    case RegionLayoutId::Colour:
      return layouts.ColourLayout;
    default:
      return layouts.MainLayout;
  }
}

// An unknown page counts as main, as it does for the images and the layout when painting.
uint8_t PageBit(uint8_t page) {
  return page == Page::Advanced ? kOnAdvanced : page == Page::Colour ? kOnColour : kOnMain;
}

// The search resumes behind the inserted text, so a replacement that contains the marker itself is
// not expanded again. `what` must not be empty: an empty string is found at every position and the
// loop would not end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Picks the template for the language shown and fills in its markers one after another; a marker
// that the template lacks changes nothing.
std::string BaseName(const RoleEntry& e, int r, const PaintInputs& in, const SkinLayouts& layouts) {
  const SkinLayout& layout = LayoutOf(layouts, e.layout);
  std::string text = IsEnglish(in.language) ? e.english : e.chinese;
  if (text.empty()) return layout.Label(r);
  const int index = r - e.first;
  const int columns = e.columns > 0 ? e.columns : 1;
  // With 10 columns, index 24 would be stage 3 (24 / 10 + 1) and step 4 (24 % 10). Without
  // columns, %n is simply index + 1.
  ReplaceAll(text, "%n", std::to_string(index / columns + 1));
  if (e.columns > 0) ReplaceAll(text, "%d", std::to_string(DpiValueTable[index % columns]));
  if (e.layout == RegionLayoutId::Main && r >= M::kFirstSlot && r <= M::kLastSlot) {
    // Captions lie in a run of regions parallel to the slots, so the same index finds both. A slot
    // without a caption is named by its number, counted from 1.
    std::string caption = layouts.MainLayout.Label(M::kFirstSlotCaption + index);
    if (caption.empty()) caption = std::to_string(index + 1);
    ReplaceAll(text, "%c", caption);
    ReplaceAll(text, "%f", SlotFunctionText(in.settings.K[index], layouts, in.macros));
  }
  ReplaceAll(text, "%l", layout.Label(r));
  return text;
}

// Set writes the macros; screen readers hear what its star shows.
std::string Name(const RoleEntry& e, int r, const PaintInputs& in, const SkinLayouts& layouts) {
  std::string name = BaseName(e, r, in, layouts);
  // Must stay the same condition as the one that draws the star in Labels, or the spoken name and
  // the picture disagree.
  if (e.layout == RegionLayoutId::Advanced && r == A::kRepeatCount && in.macros.unsaved)
    name += IsEnglish(in.language) ? " (macros have unsaved changes)" : "（宏有未保存的更改）";
  return name;
}

// Whether the region shows as checked, and whether it can be.
std::pair<bool, bool> Checked(StateOf state, int r, int index, const PaintInputs& in) {
  // The pair holds checkable first and checked second. `index` counts from 0 within the table
  // entry's group, while `r` is the region number in its layout; most settings compare with the
  // former.
  const ProfileSettings& s = in.settings;
  const int columns = kDpiSteps;
  switch (state) {
    case StateOf::Profile:
      return {true, M::ProfileRegion(in.currentProfile) == r};
    case StateOf::Page:
      return {true, M::PageTabRegion(in.ui.CurrentPage) == r};
    case StateOf::Language:
      // Compares two booleans: the English region is checked when English is shown, the other one
      // when it is not.
      return {true, IsEnglish(in.language) == (r == M::kEnglish)};
    case StateOf::WheelStatus:
      return {true, s.WHEEL_STATUS == index};
    case StateOf::StageOn:
      return {true, s.DPI_SET_EN[static_cast<size_t>(index)] == 1};
    case StateOf::ActiveStage:
      return {true, s.DPI_LEVEL == index};
    case StateOf::DpiStep:
      // The index splits into stage (quotient) and step (remainder), so at most one cell per stage
      // is checked, although painting fills a run of cells.
      return {true, s.DPI_SET[static_cast<size_t>(index / columns)] == index % columns};
    case StateOf::Recording:
      return {true, in.macros.recording};
    case StateOf::Repeat:
      return {true, in.macros.currentRepeat};
    case StateOf::MacroMode:
      return {true, s.MACRO_MODE2 != 0};
    case StateOf::PointerSpeed:
      return {true, s.DPI_SPEED == index};
    case StateOf::WheelSpeed:
      return {true, s.WHEEL_SPEED == index};
    case StateOf::ReportRate:
      return {true, s.USB_SPEED == index};
    case StateOf::CycleColour:
      return {true, s.CycleColourFlags[static_cast<size_t>(index)] != 0};
    case StateOf::LedType:
      return {true, s.LED_TYPE == index};
    case StateOf::LedSpeed:
      // Inverts the painter's mapping, which shows region kLastLedSpeed - LED_CYC_TIME.
      return {true, s.LED_CYC_TIME == C::kLastLedSpeed - r};
    // Entries without a state and the fire slider end here; the slider reports a value instead of
    // a check mark.
    default:
      return {false, false};
  }
}

bool Empty(const SkinRegion& r) {
  return r.width <= 0 || r.height <= 0;
}

// The hover indexes the dispatch would compute at the point.
struct Hover {
  // One result per layout, filled in whichever page is shown; HitsOnly decides which of them
  // counts.
  int main;
  int advanced;
  int colour;
};
Hover HoverAt(int x, int y, const PaintInputs& in, const SkinLayouts& layouts) {
  const uint8_t ledType = in.settings.LED_TYPE;
  // The last region tested depends on the state: the main layout has a different limit when
  // another page is shown, and LED types 2 and 3 use the limit without the speed regions.
  const int lastMain = in.ui.CurrentPage == Page::Main ? M::kLastHit : M::kLastHitOffMain;
  const int lastColour = ledType == 2 || ledType == 3 ? C::kLastHitWithoutSpeed : C::kLastHit;
  return {HitTest(layouts.MainLayout.regions, lastMain, x, y),
          HitTest(layouts.AdvancedLayout.regions, A::kLastHit, x, y),
          HitTest(layouts.ColourLayout.regions, lastColour, x, y)};
}

// The main layout takes precedence: a region of the other two layouts counts only where no main
// region is hit. The page shown is not compared with the key, so callers should ask only about
// regions belonging to that page.
bool HitsOnly(const RegionKey& key, const Hover& h) {
  switch (key.layout) {
    case RegionLayoutId::Main:
      return h.main == key.region;
    case RegionLayoutId::Advanced:
      return h.advanced == key.region && h.main == kNoRegion;
    case RegionLayoutId::Colour:
      return h.colour == key.region && h.main == kNoRegion;
  }
  return false;
}

}  // namespace

// Tests one given point by the same rule that RegionClickPoint uses when it searches for one.
bool RegionTakesClickAt(const RegionKey& key, int x, int y, const PaintInputs& in,
                        const SkinLayouts& layouts) {
  return HitsOnly(key, HoverAt(x, y, in, layouts));
}

// Returns nothing for a region that is missing from the layout, has no area or yields no point of
// its own. Callers can therefore use the result both as a place to click and as an enabled test.
std::optional<std::pair<int, int>> RegionClickPoint(const RegionKey& key, const PaintInputs& in,
                                                    const SkinLayouts& layouts) {
  const SkinLayout& layout = LayoutOf(layouts, key.layout);
  if (!layout.Has(key.region)) return std::nullopt;
  const SkinRegion& r = layout.Region(key.region);
  if (Empty(r)) return std::nullopt;
  const int cx = static_cast<int>(r.x + r.width / 2);
  const int cy = static_cast<int>(r.y + r.height / 2);
  if (HitsOnly(key, HoverAt(cx, cy, in, layouts))) return std::make_pair(cx, cy);
  // Another region covers the centre: any point of this one that is not covered.
  const int stepX = std::max(1, r.width / 16);
  // Samples about 16 points per axis: a region of 160 x 40 is scanned in steps of 10 and 2. The
  // minimum of 1 keeps the loops moving in regions smaller than 16 pixels.
  const int stepY = std::max(1, r.height / 16);
  for (int32_t y = r.y; y < r.y + r.height; y += stepY)
    for (int32_t x = r.x; x < r.x + r.width; x += stepX)
      if (HitsOnly(key, HoverAt(x, y, in, layouts))) return std::make_pair(int{x}, int{y});
  return std::nullopt;
}

// Works in two passes: the first collects regions in table order, the second puts them in reading
// order, which needs all rectangles at once.
std::vector<ClickableRegion> ClickableRegions(const PaintInputs& in, const SkinLayouts& layouts) {
  std::vector<ClickableRegion> found;
  const uint8_t page = PageBit(in.ui.CurrentPage);
  for (const RoleEntry& e : kRoles) {
    if (!(e.pages & page)) continue;
    const SkinLayout& layout = LayoutOf(layouts, e.layout);
    // The first region missing from the layout ends the whole group, whereas an empty rectangle is
    // only skipped. Skipping does not shift the numbering, because the index is always r -
    // e.first.
    for (int r = e.first; r <= e.last && layout.Has(r); ++r) {
      if (Empty(layout.Region(r))) continue;
      ClickableRegion c;
      c.key = {e.layout, r};
      c.role = e.role;
      c.rect = layout.Region(r);
      c.name = Name(e, r, in, layouts);
      const auto [checkable, checked] = Checked(e.state, r, r - e.first, in);
      c.checkable = checkable;
      c.checked = checked;
      // 300 is the same full scale that the painter uses for the width of the bar.
      if (e.state == StateOf::FireTime) {
        c.value = in.settings.FIRE_TIME;
        c.maximum = 300;
      }
      // A region that cannot be hit stays in the list as disabled, for example one whose whole
      // area is covered by main regions.
      c.enabled = RegionClickPoint(c.key, in, layouts).has_value();
      // All parts of a DPI stage get the same line number, counted from 0: colour, check box and
      // active mark by their index, cells by their row. ReadingOrder then keeps the stage
      // together.
      if (e.stageLine) c.line = (r - e.first) / (e.columns > 0 ? e.columns : 1);
      found.push_back(std::move(c));
    }
  }
  // Both vectors run parallel to `found`, so the indexes that ReadingOrder returns also apply to
  // it.
  std::vector<SkinRegion> rects;
  std::vector<int> lines;
  rects.reserve(found.size());
  lines.reserve(found.size());
  for (const ClickableRegion& c : found) {
    rects.push_back(c.rect);
    lines.push_back(c.line);
  }
  std::vector<ClickableRegion> ordered;
  ordered.reserve(found.size());
  // Moving out of `found` works because ReadingOrder returns each index exactly once.
  for (size_t i : ReadingOrder(rects, lines)) ordered.push_back(std::move(found[i]));
  return ordered;
}

namespace {

// The widest blank band across the rectangles along one axis: where to cut, and how wide.
struct Cut {
  // Where the first rectangle behind the band starts; it belongs to the second half of the cut.
  int64_t at = 0;
  int64_t width = -1;  // -1: no blank band
};
// Projects the rectangles onto one axis and sweeps over the sorted spans. Spans 0-10, 5-20 and
// 30-40 leave one band, 20 to 30, so the result is at 30 with width 10.
Cut WidestGap(const std::vector<SkinRegion>& rects, const std::vector<size_t>& set, bool columns) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (size_t i : set) {
    const SkinRegion& r = rects[i];
    spans.push_back(columns ? std::make_pair(int64_t{r.x}, int64_t{r.x} + r.width)
                            : std::make_pair(int64_t{r.y}, int64_t{r.y} + r.height));
  }
  std::sort(spans.begin(), spans.end());
  Cut best;
  // The furthest end seen so far, not the end of the previous span: a long span may cover several
  // shorter ones that start after it.
  int64_t reach = spans.empty() ? 0 : spans.front().second;
  for (size_t k = 1; k < spans.size(); ++k) {
    // Touching spans give a band of width 0, which still beats -1 and allows a cut. Among equally
    // wide bands the first one is kept.
    if (spans[k].first >= reach && spans[k].first - reach > best.width) {
      best.width = spans[k].first - reach;
      best.at = spans[k].first;
    }
    reach = std::max(reach, spans[k].second);
  }
  return best;
}

// Cuts the set at its widest blank band, orders both halves the same way and appends the indexes
// to `out`. Rectangles must have positive width and height: then at least one starts before the
// cut and one at it, so both halves shrink and the recursion ends.
void Order(const std::vector<SkinRegion>& rects, std::vector<size_t> set,
           std::vector<size_t>& out) {
  if (set.size() <= 1) {
    out.insert(out.end(), set.begin(), set.end());
    return;
  }
  const Cut rows = WidestGap(rects, set, false);
  const Cut columns = WidestGap(rects, set, true);
  if (rows.width < 0 && columns.width < 0) {
    // Overlapping rectangles: top to bottom, then left to right.
    std::sort(set.begin(), set.end(), [&](size_t a, size_t b) {
      return std::make_pair(rects[a].y, rects[a].x) < std::make_pair(rects[b].y, rects[b].x);
    });
    out.insert(out.end(), set.begin(), set.end());
    return;
  }
  // Rows win a tie, so an even grid is read line by line. A direction without a band has width -1
  // and loses to any real band.
  const bool byRows = rows.width >= columns.width;
  const int64_t at = byRows ? rows.at : columns.at;
  std::vector<size_t> before, after;
  for (size_t i : set) {
    const int64_t start = byRows ? rects[i].y : rects[i].x;
    (start < at ? before : after).push_back(i);
  }
  Order(rects, std::move(before), out);
  Order(rects, std::move(after), out);
}

}  // namespace

// Returns indexes into `rects`, each exactly once, and leaves the rectangles where they are.
std::vector<size_t> ReadingOrder(const std::vector<SkinRegion>& rects) {
  std::vector<size_t> all(rects.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<size_t> out;
  Order(rects, std::move(all), out);
  return out;
}

std::vector<size_t> ReadingOrder(const std::vector<SkinRegion>& rects,
                                 const std::vector<int>& lines) {
  // One unit per line (the rectangle around its members) and one per rectangle outside lines.
  std::vector<SkinRegion> units;
  // Parallel to `units`: the indexes of the rectangles that each unit stands for.
  std::vector<std::vector<size_t>> members;
  std::map<int, size_t> unitOfLine;
  for (size_t i = 0; i < rects.size(); ++i) {
    // A negative number means no line, and so does a missing entry when `lines` is shorter than
    // `rects`.
    const int line = i < lines.size() ? lines[i] : -1;
    if (line < 0) {
      units.push_back(rects[i]);
      members.push_back({i});
      continue;
    }
    // Looks up and inserts in one step. units.size() is the index that the push_back below will
    // fill, so it must be taken before that call.
    const auto [at, added] = unitOfLine.emplace(line, units.size());
    if (added) {
      units.push_back(rects[i]);
      members.push_back({i});
      continue;
    }
    SkinRegion& u = units[at->second];
    // Grows the unit to enclose the new member, in 64 bits so that adding position and size cannot
    // overflow. Spans 10-30 and 50-80 become x 10 with width 70.
    const int64_t left = std::min<int64_t>(u.x, rects[i].x);
    const int64_t top = std::min<int64_t>(u.y, rects[i].y);
    const int64_t right =
        std::max<int64_t>(int64_t{u.x} + u.width, int64_t{rects[i].x} + rects[i].width);
    const int64_t bottom =
        std::max<int64_t>(int64_t{u.y} + u.height, int64_t{rects[i].y} + rects[i].height);
    u = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
         static_cast<int32_t>(bottom - top)};
    members[at->second].push_back(i);
  }
  std::vector<size_t> out;
  out.reserve(rects.size());
  for (size_t unit : ReadingOrder(units)) {
    std::vector<size_t>& m = members[unit];
    // Within a line only x counts, so small differences in height do not disturb the order;
    // members with equal x keep their input order.
    std::stable_sort(m.begin(), m.end(),
                     [&](size_t a, size_t b) { return rects[a].x < rects[b].x; });
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// Walks the reading order circularly and returns an index into `stops`, not a position in that
// order. Without an enabled stop it returns nothing.
std::optional<size_t> NextTabStop(const std::vector<TabStop>& stops, std::optional<size_t> current,
                                  bool forward) {
  std::vector<SkinRegion> rects;
  std::vector<int> lines;
  for (const TabStop& s : stops) {
    rects.push_back(s.rect);
    lines.push_back(s.line);
  }
  const std::vector<size_t> order = ReadingOrder(rects, lines);
  const size_t n = order.size();
  if (n == 0) return std::nullopt;
  // Where `current` stands in the order; from no stop, Tab starts before the first and
  // Shift+Tab after the last.
  size_t at = forward ? n - 1 : 0;
  // An index outside `stops` is not found in the order and is treated as no current stop.
  if (current) {
    const auto found = std::find(order.begin(), order.end(), *current);
    if (found != order.end()) at = static_cast<size_t>(found - order.begin());
  }
  // Runs up to n inclusive, so the last step comes back to the starting stop: if it is the only
  // enabled one, it is returned again.
  for (size_t step = 1; step <= n; ++step) {
    // Adding n before subtracting keeps the unsigned value from going below zero: with at 0, n 5
    // and step 1, the result is 4.
    const size_t k = forward ? (at + step) % n : (at + n - step) % n;
    if (stops[order[k]].enabled) return order[k];
  }
  return std::nullopt;
}

std::optional<size_t> Neighbour(const std::vector<SkinRegion>& rects, size_t from, Direction d) {
  if (from >= rects.size()) return std::nullopt;
  // Centres are kept at twice their value to avoid halves: x 10 with width 5 gives 25 instead of
  // 12.5. All distances below are doubled alike, so comparisons are unaffected.
  auto centre = [&](size_t i) {
    return std::make_pair(2 * int64_t{rects[i].x} + rects[i].width,
                          2 * int64_t{rects[i].y} + rects[i].height);
  };
  const auto [fx, fy] = centre(from);
  std::optional<size_t> best;
  int64_t bestCost = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < rects.size(); ++i) {
    if (i == from) continue;
    const auto [x, y] = centre(i);
    int64_t along = 0, across = 0;
    switch (d) {
      case Direction::Left:
        along = fx - x, across = y - fy;
        break;
      case Direction::Right:
        along = x - fx, across = y - fy;
        break;
      case Direction::Up:
        along = fy - y, across = x - fx;
        break;
      case Direction::Down:
        along = y - fy, across = x - fx;
        break;
    }
    // Only rectangles whose centre lies strictly in the wanted direction qualify; if there are
    // none, the result is empty and the search does not wrap around.
    if (along <= 0) continue;
    // Sideways distance counts double, favouring targets straight ahead: 100 ahead and 60 aside
    // costs 220 and loses to 200 straight ahead.
    const int64_t cost = along + 2 * std::abs(across);
    // On equal cost the lower index stays, which makes the choice depend on the order of the
    // input.
    if (cost < bestCost) {
      bestCost = cost;
      best = i;
    }
  }
  return best;
}

}  // namespace kestran
