#include <gtest/gtest.h>

#include <set>

#include "SkinAssetsSupport.h"
#include "skin/RegionRoles.h"

namespace kestran {
namespace {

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
  layouts.MainLayout.regions[20] = {0, 0, 100, 20};
  layouts.MainLayout.regions[5] = {40, 0, 20, 20};  // lower number: wins the centre
  layouts.MainLayout.regions[6] = {0, 40, 10, 10};
  layouts.MainLayout.regions[7] = {0, 40, 10, 10};      // wholly under region 6
  layouts.AdvancedLayout.regions[2] = {0, 40, 10, 10};  // under main region 6
  ProfileSettings settings;
  UiState ui;
  MacroDisplay macros;
  const PaintInputs in{ui, settings, 1, LanguageMode::English, macros, {}};
  const auto p = RegionClickPoint({RegionLayoutId::Main, 20}, in, layouts);
  ASSERT_TRUE(p);
  EXPECT_EQ(HitTest(layouts.MainLayout.regions, 149, p->first, p->second), 20);
  EXPECT_FALSE(RegionClickPoint({RegionLayoutId::Main, 7}, in, layouts));
  ui.CurrentPage = Page::Advanced;  // the main region would take the click
  EXPECT_FALSE(RegionClickPoint({RegionLayoutId::Advanced, 2}, in, layouts));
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
      EXPECT_TRUE(Find(all, RegionLayoutId::Main, 3));
      EXPECT_TRUE(Find(all, RegionLayoutId::Main, 11));
      EXPECT_EQ(Find(all, RegionLayoutId::Main, 70) != nullptr, page == Page::Main);
      EXPECT_EQ(Find(all, RegionLayoutId::Advanced, 30) != nullptr, page == Page::Advanced);
      EXPECT_EQ(Find(all, RegionLayoutId::Colour, 9) != nullptr, page == Page::Colour);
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
  const ClickableRegion* cell = Find(all, RegionLayoutId::Main, 66 + 12 * 2 + 6);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->name, "Stage 3: 1600 DPI");
  EXPECT_EQ(cell->role, RegionRole::RadioButton);
  EXPECT_TRUE(cell->checked);
  EXPECT_FALSE(Find(all, RegionLayoutId::Main, 66 + 12 * 2 + 5)->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, 47 + 4)->checked);
  EXPECT_FALSE(Find(all, RegionLayoutId::Main, 47 + 3)->checked);
  EXPECT_EQ(Find(all, RegionLayoutId::Main, 20)->name, "Right button: Right click");
  EXPECT_EQ(Find(all, RegionLayoutId::Main, 20)->role, RegionRole::MenuButton);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, 9)->checked);  // the tab of the page shown
  EXPECT_FALSE(Find(all, RegionLayoutId::Main, 10)->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, 5)->checked);   // profile 2
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, 18)->checked);  // English

  // While the effect has no speed, only the first speed region still takes a click.
  ui.CurrentPage = Page::Colour;
  settings.LED_TYPE = 2;
  all = Regions();
  EXPECT_TRUE(Find(all, RegionLayoutId::Colour, 9)->checked);
  EXPECT_TRUE(Find(all, RegionLayoutId::Colour, 11)->enabled);
  for (int r = 12; r <= 16; ++r) EXPECT_FALSE(Find(all, RegionLayoutId::Colour, r)->enabled) << r;

  Load(LanguageMode::Chinese);
  ui.CurrentPage = Page::Main;
  all = Regions();
  EXPECT_EQ(Find(all, RegionLayoutId::Main, 66 + 12 * 2 + 6)->name, "第 3 档：1600 DPI");
  EXPECT_TRUE(Find(all, RegionLayoutId::Main, 17)->checked);  // 中文
}

// The keyboard reads the main page as a person does: the sidebar, then the page.
TEST_F(ShippedRegions, ReadingOrderReadsTheSidebarFirst) {
  Load(LanguageMode::English);
  const std::vector<ClickableRegion> all = Regions();
  std::vector<int> sidebar;
  for (const ClickableRegion& r : all)
    if (r.key.layout == RegionLayoutId::Main && r.key.region >= 4 && r.key.region <= 18 &&
        r.key.region != 12 && r.key.region != 13)
      sidebar.push_back(r.key.region);
  EXPECT_EQ(sidebar, (std::vector<int>{9, 10, 11, 4, 5, 6, 7, 8, 14, 15, 16, 17, 18}));
  const auto pos = [&](int region) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].key == RegionKey{RegionLayoutId::Main, region}) return i;
    return all.size();
  };
  EXPECT_LT(pos(18), pos(19));       // the sidebar before the button slots
  EXPECT_LT(pos(66), pos(67));       // a DPI row left to right
  EXPECT_LT(pos(66 + 11), pos(78));  // row by row
}

}  // namespace
}  // namespace kestran
