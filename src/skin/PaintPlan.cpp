/*
 * Turns the window state, the current profile's settings and the macro state into an ordered list
 * of paint steps; nothing is drawn here. One Planner serves one call of PlanMainWindow: its
 * methods read the inputs and append to a shared vector. Where steps overlap, a later one lands on
 * top, so the order of calls in Run is the stacking order. The main layout's first regions, the
 * sidebar, are planned on every page, and the regions of the page shown come from its own layout.
 * Regions picked by a setting are mostly found by adding the setting to the first region of a
 * group.
 */
#include "skin/PaintPlan.h"

#include "settings/RegionNumbers.h"

namespace kestran {

namespace {

class Planner {
 public:
  Planner(const PaintInputs& in, SkinLayouts& layouts, std::vector<PaintOp>& ops)
      : in_(in), layouts_(layouts), ops_(ops) {}

  // Hover goes first so that overlays showing a setting cover it, and labels go last so that no
  // image copy hides the text.
  void Run() {
    Hover();
    switch (in_.ui.CurrentPage) {
      case Page::Main:
        MainOverlays();
        break;
      case Page::Advanced:
        AdvancedOverlays();
        break;
      case Page::Colour:
        ColourOverlays();
        break;
      default:
        break;
    }
    CommonRegions();
    Labels();
  }

 private:
  // Falls back to the main layout for an unknown page, just as PageImagesOf falls back to the main
  // images, so rectangles and images belong together.
  const SkinLayout& PageLayout() const {
    if (in_.ui.CurrentPage == Page::Advanced) return layouts_.AdvancedLayout;
    if (in_.ui.CurrentPage == Page::Colour) return layouts_.ColourLayout;
    return layouts_.MainLayout;
  }

  // Regions a setting selects may lie outside the layout: those are skipped.
  void Show(const SkinLayout& layout, int64_t k, PaintOp::Kind kind = PaintOp::Kind::CopyDown) {
    // The 64-bit index lets callers widen a setting before adding it to a base, so a wild value
    // reaches this check instead of overflowing an int.
    if (k < 0 || k >= layout.capacity()) return;
    PaintOp op;
    op.kind = kind;
    op.rect = layout.regions[static_cast<size_t>(k)];
    ops_.push_back(std::move(op));
  }
  // Takes a rectangle instead of a region number, so the range check in Show does not apply:
  // callers index the layout within bounds themselves.
  void Fill(const SkinRegion& rect, uint32_t colour) {
    PaintOp op;
    op.kind = PaintOp::Kind::Fill;
    op.rect = rect;
    op.colour = colour;
    ops_.push_back(std::move(op));
  }

  // Adds at most one step, from the hover index of the layout that belongs to the page shown.
  // Sidebar hover on the other two pages is handled by CommonRegions.
  void Hover() {
    const UiState& ui = in_.ui;
    int hover = ui.MainHover;
    if (ui.CurrentPage == Page::Advanced) hover = ui.AdvancedHover;
    if (ui.CurrentPage == Page::Colour) hover = ui.ColourHover;
    if (hover == kNoRegion) return;
    // A pressed slider gets no hover copy: the down image across the whole bar would hide how far
    // it is filled, which AdvancedOverlays shows with a partial strip.
    if (ui.CurrentPage == Page::Advanced && hover == AdvancedRegion::kFireSlider && ui.PressActive)
      return;
    Show(PageLayout(), hover, ui.PressActive ? PaintOp::Kind::CopyDown : PaintOp::Kind::CopyOver);
  }

  void MainOverlays() {
    const SkinLayout& main = layouts_.MainLayout;
    const ProfileSettings& s = in_.settings;
    using namespace MainRegion;
    const int hover = in_.ui.MainHover;
    const bool slotHovered = hover >= kFirstSlot && hover <= kLastSlot;
    Show(main, kFirstActiveStage + int64_t{s.DPI_LEVEL});
    if (slotHovered) Show(main, SlotHighlightRegion(hover), PaintOp::Kind::CopyOver);
    // DpiCellIndex holds region numbers, not steps. If a stage's row began at region 60, an index
    // of 63 would fill four cells and an index below 60 none.
    for (int i = 0; i < kDpiStages; ++i) {
      Fill(main.regions[kFirstStageColour + i], s.StageColour[i]);
      // From the stage's first cell up to the selected one; cells beyond the layout are skipped.
      for (int k = DpiCellRegion(i, 0); k <= s.DpiCellIndex[i] && k < main.capacity(); ++k) {
        const SkinRegion& r = main.regions[k];
        // Leaves a one-pixel border at the left, top and right, but reaches the bottom edge: a 20
        // x 10 cell at (100, 50) becomes 18 x 9 at (101, 51).
        Fill({r.x + 1, r.y + 1, r.width - 2, r.height - 1}, s.StageColour[i]);
      }
      if (s.DPI_SET_EN[i] == 1) Show(main, kFirstStageOn + i);
      if (slotHovered) Show(main, SlotHighlightRegion(hover), PaintOp::Kind::CopyOver);
    }
    Show(main, s.WHEEL_STATUS == 0 ? kFirstWheelStatus : kLastWheelStatus);
  }

  void AdvancedOverlays() {
    const SkinLayout& adv = layouts_.AdvancedLayout;
    using namespace AdvancedRegion;
    const ProfileSettings& s = in_.settings;
    if (in_.macros.recording) Show(adv, kRecord);
    Show(adv, kFirstPointerSpeed + s.DPI_SPEED);
    Show(adv, kFirstWheelSpeed + s.WHEEL_SPEED);
    Show(adv, kFirstReportRate + s.USB_SPEED);
    const SkinRegion& bar = adv.regions[kFireSlider];
    // Scales 0..300 to the bar's width, multiplying in 64 bits before dividing. On a bar 150 wide,
    // 100 gives 50 pixels, and 1 rounds down to 0, which adds no step.
    const int64_t width = int64_t{s.FIRE_TIME} * bar.width / 300;
    if (width != 0) {
      // Built by hand because Show copies a whole region, and only the filled part of the bar may
      // come from the down image.
      PaintOp op;
      op.kind = PaintOp::Kind::CopyDown;
      op.rect = {bar.x, bar.y, static_cast<int32_t>(width), bar.height};
      ops_.push_back(std::move(op));
    }
    if (s.MACRO_MODE2 != 0) Show(adv, kMacroMode);
    if (in_.macros.currentRepeat) Show(adv, kRepeat);
  }

  void ColourOverlays() {
    static constexpr const char* kSwatchFiles[] = {
        "/color_over_yellow.jpg", "/color_down_blue.jpg", "/color_pink.jpg", "/color_green.jpg",
        "/color_red.jpg",         "/color_cyan.jpg",      "/color_white.jpg"};
    using namespace ColourRegion;
    const SkinLayout& colour = layouts_.ColourLayout;
    const ProfileSettings& s = in_.settings;
    Show(colour, kFirstLedType + int64_t{s.LED_TYPE});
    // The speed regions run backwards: a cycle time of 0 selects the last one, 1 the one before
    // it. LED types other than 0 and 1 show no speed.
    if (s.LED_TYPE == 0 || s.LED_TYPE == 1) Show(colour, kLastLedSpeed - int64_t{s.LED_CYC_TIME});
    for (int k = 0; k < kCycleColours; ++k)
      if (s.CycleColourFlags[k]) Show(colour, kFirstCycleColour + k);
    PaintOp swatch;
    swatch.rect = colour.regions[kSwatch];
    const int c = in_.preview.colour;
    // The swatch gets exactly one step per paint; a blank preview or a colour outside 0..6 uses
    // the grey image.
    if (in_.preview.blank || c < 0 || c > 6) {
      swatch.kind = PaintOp::Kind::CopyFile;
      swatch.text = "/color_normal_gray.jpg";
    } else if (c <= 1) {
      // Colours 0 and 1 need no separate file: the colour page's over and down images are the
      // yellow and blue ones.
      swatch.kind = c == 0 ? PaintOp::Kind::CopyOver : PaintOp::Kind::CopyDown;
    } else {
      swatch.kind = PaintOp::Kind::CopyFile;
      swatch.text = kSwatchFiles[c];
    }
    ops_.push_back(std::move(swatch));
  }

  void CommonRegions() {
    const UiState& ui = in_.ui;
    const SkinLayout& main = layouts_.MainLayout;
    using namespace MainRegion;
    const int tab = ui.CurrentPage == Page::Advanced ? kAdvancedTab
                    : ui.CurrentPage == Page::Colour ? kColourTab
                                                     : kMainTab;
    const bool english = IsEnglish(in_.language);
    // The first matching branch wins, so a region gets at most one step here. The current profile
    // ignores hover, while a hovered tab or language region shows its hover or pressed look
    // instead of its selected one.
    for (int i = 0; i <= kLastSidebar; ++i) {
      if (i == ProfileRegion(in_.currentProfile))
        Show(main, i);
      else if (i == ui.MainHover)
        Show(main, i, ui.PressActive ? PaintOp::Kind::CopyDown : PaintOp::Kind::CopyOver);
      else if (i == tab || (i == kChinese && !english) || (i == kEnglish && english))
        Show(main, i);
    }
  }

  void Label(const SkinRegion& rect, std::string text, uint32_t colour, bool left = false) {
    if (text.empty()) return;
    PaintOp op;
    op.kind = PaintOp::Kind::Label;
    op.rect = rect;
    op.text = std::move(text);
    op.colour = colour;
    op.leftAligned = left;
    ops_.push_back(std::move(op));
  }

  void Labels() {
    const UiState& ui = in_.ui;
    const ProfileSettings& s = in_.settings;
    const bool english = IsEnglish(in_.language);
    const int sidebar = MainRegion::kLastSidebar + 1;
    const int count = ui.CurrentPage == Page::Advanced ? sidebar + AdvancedRegion::kLabelCount
                      : ui.CurrentPage == Page::Colour ? sidebar + ColourRegion::kLabelCount
                                                       : MainRegion::kLabelCount;
    SkinLayout& main = layouts_.MainLayout;
    SkinLayout& adv = layouts_.AdvancedLayout;
    SkinLayout& colour = layouts_.ColourLayout;
    // Numbers below `sidebar` index the main layout on every page; above it, the other pages
    // subtract `sidebar` to index their own layout. With a sidebar of 20 regions, n = 24 would be
    // label 4 of that page.
    for (int n = 0; n < count; ++n) {
      const uint32_t normal = n == MainRegion::kTitle ? kYellow : kWhite;
      if (n < sidebar || ui.CurrentPage == Page::Main) {
        if (ui.CurrentPage == Page::Main && n >= MainRegion::kFirstSlot &&
            n <= MainRegion::kLastSlot) {
          Label(main.regions[n],
                SlotFunctionText(s.K[n - MainRegion::kFirstSlot], layouts_, in_.macros),
                n == ui.MainHover ? kRed : normal, true);
        } else if (n == MainRegion::kAdvancedTab && in_.macros.recording) {
          // The keyboard stays captured on every page: the tab says where to stop it.
          Label(main.regions[n], english ? "Recording" : "录制中", kRed);
        } else {
          Label(main.regions[n], main.labels[n], normal);
        }
        continue;
      }
      const int e = n - sidebar;
      if (ui.CurrentPage == Page::Colour) {
        if (e == ColourRegion::kDpi) {
          // Goes from level to step to DPI value, checking each index; 200 is shown when either is
          // out of range.
          const int level = s.DPI_LEVEL;
          const int set = level >= 0 && level < kDpiStages ? s.DPI_SET[level] : -1;
          const int dpi = set >= 0 && set < kDpiSteps ? DpiValueTable[set] : 200;
          Label(colour.regions[ColourRegion::kDpi], std::to_string(dpi),
                ui.ColourHover == ColourRegion::kDpi ? kRed : normal);
        } else {
          Label(colour.regions[e], colour.labels[e], normal);
        }
        continue;
      }
      // The changing labels are stored in the layout first, then drawn by the common call at the
      // end of the loop.
      if (e == AdvancedRegion::kRecord)
        adv.labels[e] =
            in_.macros.recording ? (english ? "Stop" : "停止") : (english ? "Record" : "录制");
      if (e == AdvancedRegion::kFireTime) adv.labels[e] = std::to_string(s.FIRE_TIME) + "ms";
      if (e == AdvancedRegion::kDownCount)
        adv.labels[e] = "[↓]" + std::to_string(in_.macros.downCount);
      if (e == AdvancedRegion::kUpCount) adv.labels[e] = "[↑]" + std::to_string(in_.macros.upCount);
      // The star is added to the drawn text only. Storing it in the layout would add another one
      // at every paint.
      if (e == AdvancedRegion::kRepeatCount && in_.macros.unsaved) {
        // Set writes the macros: while they hold unwritten changes it says so, starred.
        Label(adv.regions[e], adv.labels[e] + " *", e == ui.AdvancedHover ? kRed : kYellow);
        continue;
      }
      Label(adv.regions[e], adv.labels[e], e == ui.AdvancedHover ? kRed : normal);
    }
  }

  // All three are borrowed and must outlive the Planner. The layouts are not const because Labels
  // writes into them.
  const PaintInputs& in_;
  SkinLayouts& layouts_;
  std::vector<PaintOp>& ops_;
};

}  // namespace

PageImages PageImagesOf(uint8_t page) {
  if (page == Page::Advanced)
    return {"/advanced_normal.jpg", "/advanced_over.jpg", "/advanced_down.jpg"};
  if (page == Page::Colour)
    return {"/color_normal_gray.jpg", "/color_over_yellow.jpg", "/color_down_blue.jpg"};
  return {"/main_normal.jpg", "/main_over.jpg", "/main_down.jpg"};
}

std::vector<PaintOp> PlanMainWindow(const PaintInputs& in, SkinLayouts& layouts) {
  std::vector<PaintOp> ops;
  Planner(in, layouts, ops).Run();
  return ops;
}

void LabelOrigin(const SkinRegion& r, int cx, int cy, bool leftAligned, int& x, int& y) {
  // A text wider than its region sticks out on both sides: width 40 and cx 61 give an offset of
  // -10.
  x = leftAligned ? r.x + 5 : r.x + (r.width - cx) / 2;
  y = r.y + (r.height - cy) / 2;
}

std::string SlotFunctionText(int code, const SkinLayouts& layouts, const MacroDisplay& macros) {
  if (code >= 0 && code <= 40) return layouts.FunctionName(code);
  // Code 41 is user slot 0 and 52 is slot 11. The callback may be unset; the empty result then
  // makes Label add no step.
  if (code >= 41 && code <= 52 && macros.userMacroName) return macros.userMacroName(code - 41);
  return {};
}

}  // namespace kestran
