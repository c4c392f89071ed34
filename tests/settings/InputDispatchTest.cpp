/*
 * Feeds mouse events to the dispatcher over made-up region grids and checks what comes out:
 * changed settings, page and hover state, and the ordered list of calls it makes on its actions.
 * The fixture plays the shown profile itself and passes in a temporary config file, the three
 * grids and a recorder that carries out none of the requests. A test usually picks a page, clicks
 * the centre of a numbered region and compares the log with the exact calls expected. The log
 * builds up across clicks, so tests clear it before each part they check.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "settings/ConfigFile.h"
#include "settings/IniFile.h"
#include "settings/InputDispatch.h"
#include "settings/RegionNumbers.h"

namespace kestran {
namespace {

namespace M = MainRegion;
namespace A = AdvancedRegion;
namespace C = ColourRegion;

// Stands in for the window: requests are logged by name in the order they arrive, and the two
// questions the dispatcher asks get scripted answers from warningResult and colourChosen.
// Invalidations and settled notices go to counters instead of the log, so the exact call lists in
// the tests need not mention them.
struct RecordingActions : DispatchActions {
  std::vector<std::string> calls;
  int warningResult = 1;
  bool colourChosen = false;
  int paintRegionInvalidations = 0;
  void Invalidate(RepaintArea area) override {
    if (area == RepaintArea::PaintRegion) ++paintRegionInvalidations;
  }
  void PaintNow() override { calls.push_back("PaintNow"); }
  void StartDrag(int, int) override { calls.push_back("Drag"); }
  void UploadSettings() override { calls.push_back("Upload"); }
  void HideToTray() override { calls.push_back("HideToTray"); }
  void Minimise() override { calls.push_back("Minimise"); }
  void ResetAllProfiles() override { calls.push_back("Reset"); }
  void SwitchLanguage(LanguageMode m) override {
    calls.push_back(IsEnglish(m) ? "English" : "Chinese");
  }
  void ImportProfile() override { calls.push_back("ImportProfile"); }
  void ExportProfile() override { calls.push_back("ExportProfile"); }
  void ImportMacros() override { calls.push_back("ImportMacros"); }
  void ExportMacros() override { calls.push_back("ExportMacros"); }
  void AddMacro() override { calls.push_back("AddMacro"); }
  void DeleteMacro() override { calls.push_back("DeleteMacro"); }
  void ToggleRecording() override { calls.push_back("ToggleRecording"); }
  void ApplyRepeatCount() override { calls.push_back("ApplyRepeatCount"); }
  void ToggleRepeatMode() override { calls.push_back("ToggleRepeatMode"); }
  // The colour is written even when the answer is false, so a dispatcher that used it after a
  // cancelled dialog would be caught.
  bool ChooseColour(uint32_t& rgb) override {
    calls.push_back("ChooseColour");
    rgb = 0x00FF00;
    return colourChosen;
  }
  // A large origin with different x and y makes a missing or swapped window offset visible in the
  // logged menu position.
  void WindowOrigin(int& x, int& y) override { x = 1000, y = 2000; }
  int ShowPrimaryClickWarning(int x, int y) override {
    calls.push_back("Warning@" + std::to_string(x) + "," + std::to_string(y));
    return warningResult;
  }
  void OpenFunctionMenu(int x, int y) override {
    calls.push_back("Menu@" + std::to_string(x) + "," + std::to_string(y));
  }
  void CloseFunctionMenu() override { calls.push_back("CloseMenu"); }
  void CreateMacroControls() override { calls.push_back("CreateControls"); }
  void DestroyMacroControls() override { calls.push_back("DestroyControls"); }
  void RefreshMacroList() override { calls.push_back("RefreshList"); }
  void StartPreviewIfIdle() override { calls.push_back("Preview"); }
  int settled = 0;
  void SettingsSettled() override { ++settled; }

  // Calls other than repaints.
  std::vector<std::string> Actions() const {
    // Only PaintNow is dropped and the order of the rest is kept, so tests can compare sequences
    // without fixing how often the window repaints.
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c != "PaintNow") out.push_back(c);
    return out;
  }
};

// Each layout's regions lie on a grid of 20-pixel squares in its own band of the window:
// main at y 0..199 (15 per row), advanced from y 300 (13 per row), colour from y 500 (11 per
// row). Nothing lies at y 900.
std::vector<SkinRegion> Grid(int count, int perRow, int top) {
  std::vector<SkinRegion> regions(count);
  // Columns come from the remainder and rows from the quotient: region 16 at 15 per row and top 0
  // gets x = 20, y = 20.
  for (int k = 0; k < count; ++k) regions[k] = {(k % perRow) * 20, top + (k / perRow) * 20, 20, 20};
  return regions;
}

struct Point {
  int x, y;
};
// For a 20-pixel square this is 10 pixels in from the left and top, so a move of one pixel stays
// inside the same region.
Point Centre(const SkinRegion& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}
const Point kNowhere{5, 900};

// Builds a fresh dispatcher with factory settings for each test and serves as the ShownProfile it
// works on. Members are constructed in the order they are declared, not in the order of the
// initialiser list: dir must come before config, which is built from its path, and dispatch must
// stay last because its constructor takes the config path, the grids and the recorder.
class InputDispatchTest : public ::testing::Test, public ShownProfile {
 protected:
  InputDispatchTest()
      : config(dir.path().toStdString() + "/config.ini"),
        dispatch({*this, config, mainRegions, advancedRegions, colourRegions}, actions) {
    ApplyFactoryDefaults(settings);
  }

  Point Main(int k) const { return Centre(mainRegions[k]); }
  Point Advanced(int k) const { return Centre(advancedRegions[k]); }
  Point Colour(int k) const { return Centre(colourRegions[k]); }
  // Moves to each point before pressing or releasing there, as a real mouse would, so the hover
  // state matches the position. Down and up may differ, which lets tests start a press in one
  // region and end it in another.
  void Click(Point down, Point up) {
    dispatch.MouseMove(down.x, down.y);
    dispatch.LeftDown(down.x, down.y);
    dispatch.MouseMove(up.x, up.y);
    dispatch.LeftUp(up.x, up.y);
  }
  void Click(Point p) { Click(p, p); }
  // Sets the page directly instead of clicking a tab, so no control creation or preview call is
  // triggered. Only the call log is cleared; the counters, the settings and the hover state carry
  // over.
  void GoTo(uint8_t page) {
    dispatch.state().CurrentPage = page;
    actions.calls.clear();
  }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(actions.calls.begin(), actions.calls.end(), call));
  }

  QTemporaryDir dir;
  std::string config;
  ProfileSettings settings;
  ProfileSettings& ShownSettings() override { return settings; }
  int CurrentProfile() const override { return currentProfile; }
  // Stores the number and loads nothing, so when a test sees another profile's values in settings,
  // the dispatcher has read them from the config file.
  void SelectProfile(int profile) override { currentProfile = profile; }
  LanguageMode Language() const override { return language; }

  int currentProfile = 1;
  LanguageMode language = LanguageMode::English;
  std::vector<SkinRegion> mainRegions = Grid(M::kLastHit + 1, 15, 0);
  // Has regions beyond kLastHit too, so tests can point at places that have a rectangle but must
  // not react.
  std::vector<SkinRegion> advancedRegions = Grid(A::kLabelCount, 13, 300);
  std::vector<SkinRegion> colourRegions = Grid(C::kSwatch + 1, 11, 500);
  RecordingActions actions;
  InputDispatch dispatch;
};

// Region 0 covers pixels 10 to 14 and region 1 covers 10 to 29, so (10, 10) lies in both and the
// lower index is returned, while x = 30 is already outside.
TEST(HitTest, FirstRegionWinsAndEdgesFollowTheRectangleRule) {
  const std::vector<SkinRegion> regions = {{10, 10, 5, 5}, {10, 10, 20, 20}, {0, 0, 0, 0}};
  EXPECT_EQ(HitTest(regions, 2, 10, 10), 0);
  EXPECT_EQ(HitTest(regions, 2, 14, 14), 0);
  EXPECT_EQ(HitTest(regions, 2, 15, 14), 1);  // right edge of region 0 lies outside it
  EXPECT_EQ(HitTest(regions, 2, 30, 10), kNoRegion);
  EXPECT_EQ(HitTest(regions, 0, 20, 20), kNoRegion);  // region 1 beyond `last`
  // The limit of 200 is far past the three regions, so the search has to stop at the end of the
  // list. The point is the corner of the zero-sized region.
  EXPECT_EQ(HitTest(regions, 200, 0, 0), kNoRegion);  // empty region never hit, no overrun
}

// Apply depends on the release point alone: pressing on a DPI cell and letting go over Apply
// uploads once, while pressing on Apply and letting go elsewhere uploads nothing. The press flag
// must drop in each case, even when the release hits no region.
TEST_F(InputDispatchTest, ReleaseActsWhereverThePressBegan) {
  struct Case {
    uint8_t page;
    Point down, up;
    int uploads;
  };
  const Case cases[] = {
      {Page::Main, Main(M::kApply), kNowhere, 0},
      {Page::Main, Main(M::DpiCellRegion(2, 10)), Main(M::kApply), 1},
      {Page::Advanced, Main(M::kApply), Main(M::kApply), 1},
      {Page::Colour, Main(M::kApply), Main(M::kApply), 1},
      {Page::Advanced, Main(M::kApply), Advanced(A::kLastHit + 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.down.x) + "," +
                 std::to_string(c.down.y));
    GoTo(c.page);
    Click(c.down, c.up);
    EXPECT_EQ(Count("Upload"), c.uploads);
    EXPECT_FALSE(dispatch.state().PressActive);
  }
}

TEST_F(InputDispatchTest, PressOnApplyInAdvancedPageDoesNothingUntilRelease) {
  GoTo(Page::Advanced);
  const Point apply = Main(M::kApply);
  dispatch.MouseMove(apply.x, apply.y);
  dispatch.LeftDown(apply.x, apply.y);
  EXPECT_TRUE(dispatch.state().PressActive);
  // Repaints are filtered out of this list, so the press may still redraw the button.
  EXPECT_TRUE(actions.Actions().empty());
  dispatch.LeftUp(apply.x, apply.y);
  EXPECT_EQ(actions.Actions(), std::vector<std::string>{"Upload"});
}

TEST_F(InputDispatchTest, MainPagePressTable) {
  Click(Main(M::kFirstWheelStatus));
  EXPECT_EQ(settings.WHEEL_STATUS, 0);
  Click(Main(M::kLastWheelStatus));
  EXPECT_EQ(settings.WHEEL_STATUS, 1);
  Click(Main(M::DpiCellRegion(2, 7)));
  EXPECT_EQ(settings.DPI_SET[2], 7);
  // Two fields change together: DPI_SET holds the column, 7, while DpiCellIndex holds the region
  // number of the cell.
  EXPECT_EQ(settings.DpiCellIndex[2], M::DpiCellRegion(2, 7));
  // Leaves stage 4 switched off, which the next press relies on.
  Click(Main(M::kFirstStageOn + 4));
  EXPECT_EQ(settings.DPI_SET_EN[4], 0);
  Click(Main(M::kFirstActiveStage + 4));  // a disabled stage cannot be selected
  EXPECT_EQ(settings.DPI_LEVEL, 0);
  Click(Main(M::kFirstActiveStage + 3));
  EXPECT_EQ(settings.DPI_LEVEL, 3);

  actions.calls.clear();
  const uint32_t factoryColour = settings.StageColour[1];
  Click(Main(M::kFirstStageColour + 1));  // cancelled colour dialog
  EXPECT_EQ(settings.StageColour[1], factoryColour);
  actions.colourChosen = true;
  Click(Main(M::kFirstStageColour + 1));
  EXPECT_EQ(settings.StageColour[1], StageColourOf(15, 0, 15));
  EXPECT_EQ(Count("ChooseColour"), 2);

  actions.calls.clear();
  Click(Main(M::kImportProfile));
  Click(Main(M::kExportProfile));
  Click(Main(M::kLastStageOn + 2));  // no role
  Click(kNowhere);
  // Each press on the main page first closes the function menu, hence four CloseMenu entries for
  // four clicks. The region without a role still counts as hit, so only the click on empty space
  // starts a drag.
  EXPECT_EQ(actions.Actions(),
            (std::vector<std::string>{"CloseMenu", "ImportProfile", "CloseMenu", "ExportProfile",
                                      "CloseMenu", "CloseMenu", "Drag"}));
}

TEST_F(InputDispatchTest, SlotPressOpensMenuBelowTheSlotAfterAnyWarning) {
  // Factory slots: only slot 0 holds the primary click.
  Click(Main(M::SlotRegion(1)));
  const SkinRegion& slot1 = mainRegions[M::SlotRegion(1)];
  // The menu opens at the slot's lower left corner in screen coordinates: a slot at (20, 20) and
  // 20 high would give 1020,2040.
  const std::string anchor =
      std::to_string(1000 + slot1.x) + "," + std::to_string(2000 + slot1.y + slot1.height);
  EXPECT_EQ(actions.Actions(), (std::vector<std::string>{"CloseMenu", "Menu@" + anchor}));
  // The edited slot is kept as a region number, not as the slot's own index.
  EXPECT_EQ(dispatch.state().EditedSlot, M::SlotRegion(1));

  actions.calls.clear();
  Click(Main(M::SlotRegion(0)));  // the only primary click: warn first, then open
  EXPECT_EQ(actions.Actions().size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the coordinates open.
  EXPECT_EQ(actions.Actions()[1].rfind("Warning@", 0), 0u);
  EXPECT_EQ(actions.Actions()[2].rfind("Menu@", 0), 0u);

  actions.calls.clear();
  // The recorder's default answer of 1 let the menu open above; 2 must stop it.
  actions.warningResult = 2;
  Click(Main(M::SlotRegion(0)));
  EXPECT_EQ(actions.Actions().size(), 2u);  // close, warning; no menu
}

TEST_F(InputDispatchTest, ProfileImportAndExportWorkOnEveryPage) {
  for (uint8_t page : {Page::Main, Page::Advanced, Page::Colour}) {
    SCOPED_TRACE(int(page));
    GoTo(page);
    Click(Main(M::kImportProfile));
    Click(Main(M::kExportProfile));
    std::vector<std::string> calls = actions.Actions();
    std::erase(calls, "CloseMenu");  // the main page closes an open function menu first
    EXPECT_EQ(calls, (std::vector<std::string>{"ImportProfile", "ExportProfile"}));
    EXPECT_EQ(dispatch.state().CurrentPage, page);
  }
}

TEST_F(InputDispatchTest, AdvancedPagePressTable) {
  GoTo(Page::Advanced);
  // The loop relies on these seven region numbers being consecutive and in the same order as the
  // calls listed below.
  for (int r = A::kImportMacros; r <= A::kRepeat; ++r) Click(Advanced(r));
  EXPECT_EQ(actions.Actions(),
            (std::vector<std::string>{"ImportMacros", "ExportMacros", "AddMacro", "DeleteMacro",
                                      "ToggleRecording", "ApplyRepeatCount", "ToggleRepeatMode"}));
  Click(Advanced(A::kMacroMode));
  EXPECT_EQ(settings.MACRO_MODE2, 1);
  Click(Advanced(A::kFirstPointerSpeed + 6));
  EXPECT_EQ(settings.DPI_SPEED, 6);
  Click(Advanced(A::kFirstWheelSpeed + 9));
  EXPECT_EQ(settings.WHEEL_SPEED, 9);
  Click(Advanced(A::kFirstReportRate + 3));
  EXPECT_EQ(settings.USB_SPEED, 3);

  // The slider value follows the horizontal position in the bar. At its left edge the result is 0,
  // and 10 pixels into the 20-pixel bar it is 150. The two buttons then move it by one: up to 151,
  // then twice down to 149.
  const SkinRegion& bar = advancedRegions[A::kFireSlider];
  Click({bar.x, bar.y + 1});
  EXPECT_EQ(settings.FIRE_TIME, 0);
  Click({bar.x + bar.width / 2, bar.y + 1});
  EXPECT_EQ(settings.FIRE_TIME, 150);
  Click(Advanced(A::kFireUp));
  EXPECT_EQ(settings.FIRE_TIME, 151);
  Click(Advanced(A::kFireDown));
  Click(Advanced(A::kFireDown));
  EXPECT_EQ(settings.FIRE_TIME, 149);

  actions.calls.clear();
  Click(Advanced(A::kLastWheelSpeed + 1));  // no role, no drag
  Click(kNowhere);
  // No CloseMenu appears here, unlike on the main page.
  EXPECT_EQ(actions.Actions(), std::vector<std::string>{"Drag"});
}

TEST_F(InputDispatchTest, ColourSpeedsFollowTheLedType) {
  GoTo(Page::Colour);
  // With LED type 2 only the first speed region reacts: clicks on the others leave the 3 in place,
  // and the first one sets 5. With type 0 the last region works as well and sets 0.
  settings.LED_TYPE = 2;
  settings.LED_CYC_TIME = 3;
  for (int r = C::kFirstLedSpeed + 1; r <= C::kLastLedSpeed; ++r) Click(Colour(r));
  EXPECT_EQ(settings.LED_CYC_TIME, 3);
  Click(Colour(C::kFirstLedSpeed));
  EXPECT_EQ(settings.LED_CYC_TIME, 5);

  settings.LED_TYPE = 0;
  Click(Colour(C::kLastLedSpeed));
  EXPECT_EQ(settings.LED_CYC_TIME, 0);
  Click(Colour(C::kFirstLedType + 3));
  EXPECT_EQ(settings.LED_TYPE, 3);
  // Loads the flags with the low seven bits on, so the 0 seen after the click is a real change.
  SetCycleFlagsFromByte(settings, 0x7F);
  Click(Colour(C::kFirstCycleColour + 5));
  EXPECT_EQ(settings.CycleColourFlags[5], 0);
}

// The profile regions from the main layout stay live on the colour page, so a press there counts
// as a hit even though no colour region lies under it.
TEST_F(InputDispatchTest, ColourPagePressOverACommonRegionStartsNoDrag) {
  GoTo(Page::Colour);
  Click(Main(M::ProfileRegion(2)));
  EXPECT_EQ(Count("Drag"), 0);
  Click(kNowhere);
  EXPECT_EQ(Count("Drag"), 1);
}

TEST_F(InputDispatchTest, PageSwitches) {
  Click(Main(M::kMainTab));  // own tab
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Main);
  actions.calls.clear();
  Click(Main(M::kAdvancedTab));
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Advanced);
  // CloseMenu comes from the press on the main page; the other two come from entering the advanced
  // page, where the macro controls must exist before the list is refreshed.
  EXPECT_EQ(actions.Actions(),
            (std::vector<std::string>{"CloseMenu", "CreateControls", "RefreshList"}));
  EXPECT_GE(Count("PaintNow"), 2);

  actions.calls.clear();
  Click(Main(M::kAdvancedTab));  // own tab
  Click(Main(M::kColourTab));
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Colour);
  // The click on the page's own tab adds nothing. Leaving the advanced page removes its controls,
  // and entering the colour page starts the preview.
  EXPECT_EQ(actions.Actions(), (std::vector<std::string>{"DestroyControls", "Preview"}));

  actions.calls.clear();
  Click(Main(M::kAdvancedTab));
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Advanced);
  Click(Main(M::kMainTab));
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Main);
  Click(Main(M::kColourTab));
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Colour);
  Click(Main(M::kMainTab));
  EXPECT_EQ(dispatch.state().CurrentPage, Page::Main);
  // Colour to advanced gives the first two calls, advanced to main gives DestroyControls, main to
  // colour gives CloseMenu and Preview, and colour back to main gives none.
  EXPECT_EQ(actions.Actions(),
            (std::vector<std::string>{"CreateControls", "RefreshList", "DestroyControls",
                                      "CloseMenu", "Preview"}));
}

TEST_F(InputDispatchTest, HoverRepaintsOnlyOnChange) {
  // A region that reacts to the pointer on the main page but lies past the range tested on the
  // other pages.
  const int beyondOffMain = M::kLastHitOffMain + 1;
  dispatch.MouseMove(Main(beyondOffMain).x, Main(beyondOffMain).y);
  EXPECT_EQ(dispatch.state().MainHover, beyondOffMain);
  EXPECT_EQ(Count("PaintNow"), 1);
  dispatch.MouseMove(Main(beyondOffMain).x + 1, Main(beyondOffMain).y);
  EXPECT_EQ(Count("PaintNow"), 1);

  GoTo(Page::Advanced);
  dispatch.MouseMove(Main(beyondOffMain).x, Main(beyondOffMain).y);  // not tested off main
  EXPECT_EQ(dispatch.state().MainHover, kNoRegion);
  dispatch.MouseMove(Advanced(A::kLastHit).x, Advanced(A::kLastHit).y);
  EXPECT_EQ(dispatch.state().AdvancedHover, A::kLastHit);
  dispatch.MouseMove(Advanced(A::kLastHit + 1).x, Advanced(A::kLastHit + 1).y);
  EXPECT_EQ(dispatch.state().AdvancedHover, kNoRegion);
  // One repaint for each change since GoTo cleared the log: the main hover is dropped, the
  // advanced hover is set, then dropped again.
  EXPECT_EQ(Count("PaintNow"), 3);
  // GoTo does not reset this counter, so it spans the whole test: four hover repaints, but only
  // three invalidations of the paint region.
  EXPECT_EQ(actions.paintRegionInvalidations, 3);
}

TEST_F(InputDispatchTest, ReleaseTable) {
  const std::pair<int, const char*> cases[] = {{M::kMinimise, "Minimise"},
                                               {M::kClose, "HideToTray"},
                                               {M::kResetProfiles, "Reset"},
                                               {M::kChinese, "Chinese"},
                                               {M::kEnglish, "English"}};
  for (auto [region, call] : cases) {
    SCOPED_TRACE(region);
    // Starting on the advanced page keeps the main page's CloseMenu out of the log, so each
    // release can be matched against a single call.
    GoTo(Page::Advanced);
    Click(Main(region));
    EXPECT_EQ(actions.Actions(), std::vector<std::string>{call});
    // Both take the window away from under the pointer, so the button must not stay highlighted.
    if (region == M::kMinimise || region == M::kClose) {
      EXPECT_EQ(dispatch.state().MainHover, kNoRegion);
    }
  }
}

TEST_F(InputDispatchTest, CancelAfterChoosingAProfileShowsTheAppliedSettings) {
  // The fire times tell the sources apart: 44 comes from profile 4, 66 from the applied snapshot,
  // and 99 is an unsaved edit that has to vanish.
  ProfileSettings four, applied;
  ApplyFactoryDefaults(four);
  four.FIRE_TIME = 44;
  ApplyFactoryDefaults(applied);
  applied.FIRE_TIME = 66;
  applied.DPI_LEVEL = 2;
  SaveProfile(config, 4, four);
  SaveProfile(config, kAppliedSnapshot, applied);

  Click(Main(M::ProfileRegion(4)));
  EXPECT_EQ(currentProfile, 4);
  EXPECT_EQ(settings.FIRE_TIME, 44);
  settings.FIRE_TIME = 99;
  settings.DPI_LEVEL = 3;
  // The region named kOk acts as cancel: it reloads the snapshot and hides the window without an
  // upload.
  Click(Main(M::kOk));

  // The profile number stays at 4 although the settings now come from the snapshot.
  EXPECT_EQ(currentProfile, 4);
  EXPECT_EQ(settings.FIRE_TIME, 66);
  EXPECT_EQ(settings.DPI_LEVEL, 3);  // the shown stage is kept in the snapshot first
  // The snapshot is stored in section Config6, and the level of 3 must have reached the file,
  // replacing the saved 2.
  EXPECT_EQ(ReadProfileInt(config, "Config6", "DPI_LEVEL", 5), 3);
  EXPECT_EQ(Count("HideToTray"), 1);
  EXPECT_EQ(Count("Upload"), 0);
  EXPECT_EQ(dispatch.state().MainHover, kNoRegion);
}

TEST_F(InputDispatchTest, SaveWritesTheCurrentProfile) {
  currentProfile = 3;
  settings.FIRE_TIME = 123;
  Click(Main(M::kSave));
  // Reads the file, not memory, and the section name carries the current profile number.
  EXPECT_EQ(ReadProfileInt(config, "Config3", "FIRE_TIME", 5), 123);
}

// Save (on the main and the advanced page), Cancel and a profile chosen make the settings in
// memory the file's again; edits, Apply (the core settles its upload) and the rest do not.
TEST_F(InputDispatchTest, TheSettingsSettleOnSaveCancelAndAProfileChosen) {
  // Each row gives a page, a point to click and how many settled notices that click must cause.
  const struct {
    uint8_t page;
    Point at;
    int settled;
  } cases[] = {
      {Page::Main, Main(M::kSave), 1},
      {Page::Advanced, Main(M::kSave), 1},
      {Page::Colour, Main(M::kOk), 1},
      {Page::Main, Main(M::ProfileRegion(2)), 1},
      {Page::Main, Main(M::kApply), 0},
      {Page::Main, Main(M::kFirstWheelStatus), 0},
      {Page::Main, Main(M::kFirstStageOn), 0},
      {Page::Advanced, Advanced(A::kFireUp), 0},
      {Page::Colour, Colour(C::kFirstLedType), 0},
      {Page::Main, Main(M::kImportProfile), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.page) << " at " << c.at.x << "," << c.at.y);
    GoTo(c.page);
    // Reset by hand because GoTo clears only the call log. Other changes, such as the chosen
    // profile, carry over from row to row.
    actions.settled = 0;
    Click(c.at);
    EXPECT_EQ(actions.settled, c.settled);
  }
}

}  // namespace
}  // namespace kestran
