#include <gtest/gtest.h>

#include <set>

#include "SkinAssetsSupport.h"
#include "settings/RegionNumbers.h"
#include "skin/RegionRoles.h"

namespace kestran {
namespace {

namespace M = MainRegion;
namespace A = AdvancedRegion;
namespace C = ColourRegion;

std::vector<size_t> Order(const std::vector<SkinRegion>& rects) {
  return ReadingOrder(rects);
}

// A sidebar beside a content grid, a button below the grid: the sidebar is read first, top to
// bottom, then the grid row by row, then the button. Plain row order would interleave them.
TEST(RegionRoles, ReadingOrderTakesColumnsApartAndReadsRows) {
  const std::vector<SkinRegion> rects = {
      {300, 200, 60, 20},                                       // 0: bottom button
      {10, 10, 80, 20},   {10, 40, 80, 20},  {10, 70, 80, 20},  // 1..3: sidebar
      {168, 45, 40, 20},  {120, 45, 40, 20},                    // 4, 5: grid row 2
      {120, 10, 40, 20},  {168, 10, 40, 20},                    // 6, 7: grid row 1
  };
  EXPECT_EQ(Order(rects), (std::vector<size_t>{1, 2, 3, 6, 7, 5, 4, 0}));
  // Overlapping rectangles cannot be cut: top to bottom, then left to right.
  EXPECT_EQ(Order({{50, 0, 100, 100}, {0, 10, 100, 10}, {0, 0, 100, 10}}),
            (std::vector<size_t>{2, 0, 1}));
  EXPECT_TRUE(Order({}).empty());
}

// A table whose columns stand apart (a number column, then a grid of cells): without lines it
// is read column by column; a line ties each row together, read left to right.
TEST(RegionRoles, LinesReadATableRowByRow) {
  const std::vector<SkinRegion> rects = {
      {0, 30, 20, 20},   {0, 0, 20, 20},    // 0, 1: row numbers (row 2, 1)
      {80, 0, 20, 20},   {60, 0, 20, 20},   // 2, 3: row 1's cells
      {60, 30, 20, 20},  {80, 30, 20, 20},  // 4, 5: row 2's cells
      {0, 100, 100, 20},                    // 6: a button below
  };
  EXPECT_EQ(ReadingOrder(rects), (std::vector<size_t>{1, 0, 3, 2, 4, 5, 6}));
  EXPECT_EQ(ReadingOrder(rects, {1, 0, 0, 0, 1, 1, -1}),
            (std::vector<size_t>{1, 3, 2, 0, 4, 5, 6}));
}

// Tab and Shift+Tab pass over disabled stops and go round the ends, both ways alike.
TEST(RegionRoles, TabSkipsDisabledStopsBothWays) {
  std::vector<TabStop> stops;  // one row, left to right: index = column
  for (int col = 0; col < 5; ++col) stops.push_back({{col * 30, 0, 20, 20}, -1, true});
  stops[2].enabled = false;  // e.g. the repeat box of a macro that does not repeat
  stops[4].enabled = false;
  const struct {
    std::optional<size_t> from;
    bool forward;
    std::optional<size_t> to;
  } cases[] = {
      {{}, true, 0}, {{}, false, 3}, {1, true, 3},  {3, false, 1}, {3, true, 0},
      {0, false, 3}, {2, true, 3},   {2, false, 1}, {99, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextTabStop(stops, c.from, c.forward), c.to)
        << (c.from ? int(*c.from) : -1) << (c.forward ? " Tab" : " Shift+Tab");
  for (TabStop& s : stops) s.enabled = false;
  EXPECT_EQ(NextTabStop(stops, 0, true), std::nullopt);
  EXPECT_EQ(NextTabStop({}, std::nullopt, true), std::nullopt);
}

TEST(RegionRoles, ArrowsMoveToTheNearestRegionThatWay) {
  std::vector<SkinRegion> grid;  // 3 x 3, index = 3 * row + column
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) grid.push_back({col * 50, row * 30, 40, 20});
  const struct {
    size_t from;
    Direction d;
    std::optional<size_t> to;
  } cases[] = {
      {4, Direction::Right, 5}, {4, Direction::Left, 3},   {4, Direction::Up, 1},
      {4, Direction::Down, 7},  {0, Direction::Left, {}},  {8, Direction::Down, {}},
      {2, Direction::Down, 5},  {99, Direction::Down, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Neighbour(grid, c.from, c.d), c.to) << c.from << " " << int(c.d);
  // Near in line beats nearer but off the line.
  EXPECT_EQ(Neighbour({{0, 0, 10, 10}, {100, 0, 10, 10}, {30, 40, 10, 10}}, 0, Direction::Right),
            1u);
}

TEST(RegionRoles, ClickPointAvoidsRegionsThatCoverTheCentre) {
  SkinLayouts layouts;
  const int slot = M::SlotRegion(1), over = M::ProfileRegion(2), top = M::ProfileRegion(3),
            under = M::ProfileRegion(4);
  layouts.MainLayout.regions[slot] = {0, 0, 100, 20};
  layouts.MainLayout.regions[over] = {40, 0, 20, 20};  // lower number: wins the centre
  layouts.MainLayout.regions[top] = {0, 40, 10, 10};
  layouts.MainLayout.regions[under] = {0, 40, 10, 10};             // wholly under `top`
  layouts.AdvancedLayout.regions[A::kAddMacro] = {0, 40, 10, 10};  // under `top` too
  ProfileSettings settings;
  UiState ui;
  MacroDisplay macros;
  const PaintInputs in{ui, settings, 1, LanguageMode::English, macros, {}};
  const auto p = RegionClickPoint({RegionLayoutId::Main, slot}, in, layouts);
  ASSERT_TRUE(p);
  EXPECT_EQ(HitTest(layouts.MainLayout.regions, M::kLastHit, p->first, p->second), slot);
  EXPECT_FALSE(RegionClickPoint({RegionLayoutId::Main, under}, in, layouts));
  ui.CurrentPage = Page::Advanced;  // the main region would take the click
  EXPECT_FALSE(RegionClickPoint({RegionLayoutId::Advanced, A::kAddMacro}, in, layouts));
  EXPECT_FALSE(RegionClickPoint({RegionLayoutId::Main, 500}, in, layouts));
}

// The shipped skin, as a screen reader sees it.
class ShippedRegions : public ::testing::Test {
 protected:
  void Load(LanguageMode mode) {
    skin_assets::CountingShell shell;
    LoadSkinLayouts(skin_assets::kSkins, mode, shell, layouts);
    ASSERT_TRUE(shell.messages.empty());
    language = mode;
  }
  std::vector<ClickableRegion> Regions() {
    const PaintInputs in{ui, settings, profile, language, macros, {}};
    return ClickableRegions(in, layouts);
  }
  const ClickableRegion* Find(const std::vector<ClickableRegion>& all, RegionLayoutId layout,
                              int region) {
    for (const ClickableRegion& r : all)
      if (r.key == RegionKey{layout, region}) return &r;
    return nullptr;
  }

  SkinLayouts layouts;
  ProfileSettings settings;
  UiState ui;
  MacroDisplay macros;
  int profile = 2;
  LanguageMode language = LanguageMode::English;
};

TEST_F(ShippedRegions, EveryPageNamesEachRegionOnceInBothLanguages) {
  for (LanguageMode mode : {LanguageMode::English, LanguageMode::Chinese}) {
    Load(mode);
    size_t total = 0;
    for (uint8_t page : {Page::Main, Page::Advanced, Page::Colour}) {
      ui.CurrentPage = page;
      const std::vector<ClickableRegion> all = Regions();
      std::set<std::string> names;
      for (const ClickableRegion& r : all) {
        EXPECT_FALSE(r.name.empty()) << int(r.key.layout) << " " << r.key.region;
        EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
        EXPECT_TRUE(r.enabled) << r.name;
      }
      // The common regions are there on every page; the page's own ones only on it.
      EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::kApply));
      EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::kColourTab));
      EXPECT_EQ(Find(all, RegionLayoutId::Main, M::DpiCellRegion(0, 4)) != nullptr,
                page == Page::Main);
      EXPECT_EQ(Find(all, RegionLayoutId::Advanced, A::kFireSlider) != nullptr,
                page == Page::Advanced);
      EXPECT_EQ(Find(all, RegionLayoutId::Colour, C::kFirstLedType + 2) != nullptr,
                page == Page::Colour);
      total += all.size();
    }
    EXPECT_GT(total, 150u);
  }
}

TEST_F(ShippedRegions, NamesAndStatesFollowTheSettings) {
  Load(LanguageMode::English);
  settings.DPI_SET[2] = 6;  // 1600 DPI
  settings.DPI_SET_EN[4] = 1;
  settings.K[1] = 2;
  std::vector<ClickableRegion> all = Regions();
  const ClickableRegion* cell = Find(all, RegionLayoutId::Main, M::DpiCellRegion(2, 6));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->name, "Stage 3: 1600 DPI");
  EXPECT_EQ(cell->role, RegionRole::RadioButton);
  EXPECT_TRUE(cell->checked);
  EXPECT_FALSE(Find(all, RegionLayoutId::Main, M::DpiCellRegion(2, 5))->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::kFirstStageOn + 4)->checked);
  EXPECT_FALSE(Find(all, RegionLayoutId::Main, M::kFirstStageOn + 3)->checked);
  EXPECT_EQ(Find(all, RegionLayoutId::Main, M::SlotRegion(1))->name, "Right button: Right click");
  EXPECT_EQ(Find(all, RegionLayoutId::Main, M::SlotRegion(1))->role, RegionRole::MenuButton);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::kMainTab)->checked);  // the page shown
  EXPECT_FALSE(Find(all, RegionLayoutId::Main, M::kAdvancedTab)->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::ProfileRegion(2))->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::kEnglish)->checked);

  // While the effect has no speed, only the first speed region still takes a click.
  ui.CurrentPage = Page::Colour;
  settings.LED_TYPE = 2;
  all = Regions();
  EXPECT_TRUE(Find(all, RegionLayoutId::Colour, C::kFirstLedType + 2)->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Colour, C::kFirstLedSpeed)->enabled);
  for (int r = C::kFirstLedSpeed + 1; r <= C::kLastLedSpeed; ++r)
    EXPECT_FALSE(Find(all, RegionLayoutId::Colour, r)->enabled) << r;

  Load(LanguageMode::Chinese);
  ui.CurrentPage = Page::Main;
  all = Regions();
  EXPECT_EQ(Find(all, RegionLayoutId::Main, M::DpiCellRegion(2, 6))->name, "第 3 档：1600 DPI");
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, M::kChinese)->checked);
}

// The keyboard reads the main page as a person does: the sidebar, then the page.
TEST_F(ShippedRegions, ReadingOrderReadsTheSidebarFirst) {
  Load(LanguageMode::English);
  const std::vector<ClickableRegion> all = Regions();
  std::vector<int> sidebar;
  for (const ClickableRegion& r : all)
    if (r.key.layout == RegionLayoutId::Main && r.key.region >= M::kFirstProfile &&
        r.key.region <= M::kLastSidebar && r.key.region != M::kMinimise &&
        r.key.region != M::kClose)
      sidebar.push_back(r.key.region);
  EXPECT_EQ(sidebar,
            (std::vector<int>{M::kMainTab, M::kAdvancedTab, M::kColourTab, M::ProfileRegion(1),
                              M::ProfileRegion(2), M::ProfileRegion(3), M::ProfileRegion(4),
                              M::ProfileRegion(5), M::kImportProfile, M::kExportProfile,
                              M::kResetProfiles, M::kChinese, M::kEnglish}));
  const auto pos = [&](int region) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].key == RegionKey{RegionLayoutId::Main, region}) return i;
    return all.size();
  };
  EXPECT_LT(pos(M::kEnglish), pos(M::SlotRegion(0)));  // the sidebar before the button slots
  EXPECT_LT(pos(M::DpiCellRegion(0, 0)), pos(M::DpiCellRegion(0, 1)));   // a row left to right
  EXPECT_LT(pos(M::DpiCellRegion(0, 11)), pos(M::DpiCellRegion(1, 0)));  // row by row
}

// The DPI table is read stage by stage: the stage's number, its LED colour, its switch, then
// its cells, before the next stage.
TEST_F(ShippedRegions, TheDpiTableIsReadAlongEachStage) {
  Load(LanguageMode::English);
  std::vector<int> table;
  for (const ClickableRegion& r : Regions())
    if (r.key.layout == RegionLayoutId::Main && r.line >= 0) table.push_back(r.key.region);
  std::vector<int> expected;
  for (int stage = 0; stage < 6; ++stage) {
    expected.insert(expected.end(), {M::kFirstActiveStage + stage, M::kFirstStageColour + stage,
                                     M::kFirstStageOn + stage});
    for (int step = 0; step < kDpiSteps; ++step) expected.push_back(M::DpiCellRegion(stage, step));
  }
  EXPECT_EQ(table, expected);
}

}  // namespace
}  // namespace kestran
