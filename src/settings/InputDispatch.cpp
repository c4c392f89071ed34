/*
 * Turns mouse movement, presses and releases into changes of the shown profile and calls on the
 * actions object. MouseMove finds the region under the pointer in three lists and stores the
 * indexes in state_. LeftDown and LeftUp choose what to do by those stored indexes, not by their
 * own coordinates, so a move to the spot must come first. Presses are routed by the current page,
 * while releases are matched against the main list whatever the page.
 */
#include "settings/InputDispatch.h"

#include "settings/ConfigFile.h"
#include "settings/RegionNumbers.h"

namespace kestran {

namespace {
const SkinRegion& At(const std::vector<SkinRegion>& regions, int k) {
  static const SkinRegion kEmpty{};
  return k >= 0 && k < static_cast<int>(regions.size()) ? regions[k] : kEmpty;
}
}  // namespace

// Where regions overlap, the lowest index wins. `last` is inclusive and held to the list's end:
// with 4 regions and last 10 the search stops at 3. An empty list gives kNoRegion.
int HitTest(const std::vector<SkinRegion>& regions, int last, int px, int py) {
  const int end =
      last < static_cast<int>(regions.size()) ? last : static_cast<int>(regions.size()) - 1;
  for (int r = 0; r <= end; ++r)
    if (regions[r].Contains(px, py)) return r;
  return kNoRegion;
}

InputDispatch::InputDispatch(DispatchContext context, DispatchActions& actions)
    : ctx_(context), actions_(actions) {}

RepaintArea InputDispatch::HoverArea() const {
  return state_.CurrentPage == Page::Advanced ? RepaintArea::PaintRegion : RepaintArea::Whole;
}

void InputDispatch::MouseMove(int x, int y) {
  const bool main = state_.CurrentPage == Page::Main;
  state_.MainHover =
      HitTest(ctx_.mainRegions, main ? MainRegion::kLastHit : MainRegion::kLastHitOffMain, x, y);
  // For LED types 2 and 3 the search ends at kLastHitWithoutSpeed; a region past it cannot become
  // ColourHover, so PressColour cannot act on it.
  const int ledType = ctx_.profile.ShownSettings().LED_TYPE;
  const int lastColour =
      ledType == 2 || ledType == 3 ? ColourRegion::kLastHitWithoutSpeed : ColourRegion::kLastHit;
  state_.ColourHover = HitTest(ctx_.colourRegions, lastColour, x, y);
  state_.AdvancedHover = HitTest(ctx_.advancedRegions, AdvancedRegion::kLastHit, x, y);

  // Repaints only when the hover changed, so movement within one region costs no painting.
  // `previous` is set after PaintNow, so state_ still holds both the old and the new region during
  // that call.
  auto follow = [&](int32_t current, int32_t& previous) {
    if (current == previous) return;
    actions_.Invalidate(HoverArea());
    actions_.PaintNow();
    previous = current;
  };
  follow(state_.MainHover, state_.PreviousMainHover);
  follow(state_.ColourHover, state_.PreviousColourHover);
  follow(state_.AdvancedHover, state_.PreviousAdvancedHover);
}

void InputDispatch::LeftDown(int x, int y) {
  if (state_.MainHover != kNoRegion || state_.AdvancedHover != kNoRegion ||
      state_.ColourHover != kNoRegion) {
    state_.PressActive = true;
    actions_.Invalidate(RepaintArea::Whole);
  }
  switch (state_.CurrentPage) {
    case Page::Main:
      PressMain(x, y);
      break;
    case Page::Advanced:
      PressAdvanced(x, y);
      break;
    case Page::Colour:
      PressColour(x, y);
      break;
    default:
      break;
  }
}

void InputDispatch::PressMain(int x, int y) {
  actions_.CloseFunctionMenu();
  using namespace MainRegion;
  ProfileSettings& s = ctx_.profile.ShownSettings();
  const int r = state_.MainHover;
  if (r == kSave) {
    SaveProfile(ctx_.configPath, ctx_.profile.CurrentProfile(), s);
    actions_.SettingsSettled();
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r == kAdvancedTab) {
    EnterAdvancedPage();
  } else if (r == kColourTab) {
    EnterColourPage();
  } else if (r == kImportProfile) {
    actions_.ImportProfile();
  } else if (r == kExportProfile) {
    actions_.ExportProfile();
  } else if (r >= kFirstSlot && r <= kLastSlot) {
    OpenFunctionMenu(r);
  } else if (r == kFirstWheelStatus || r == kLastWheelStatus) {
    SetWheelStatus(s, r - kFirstWheelStatus);
  } else if (r >= kFirstStageColour && r <= kLastStageColour) {
    uint32_t rgb = 0;
    if (actions_.ChooseColour(rgb)) SetStageColour(s, r - kFirstStageColour, rgb);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r >= kFirstStageOn && r <= kLastStageOn) {
    ToggleStage(s, r - kFirstStageOn);
  } else if (r >= kFirstActiveStage && r <= kLastActiveStage) {
    SelectStage(s, r - kFirstActiveStage);
  } else if (r >= kFirstDpiCell && r <= kLastDpiCell) {
    // The cells run stage by stage, kDpiSteps (12) to a stage: offset 29 is stage 29 / 12 = 2 and
    // step 29 % 12 = 5, both counted from 0.
    SetStageDpi(s, (r - kFirstDpiCell) / kDpiSteps, (r - kFirstDpiCell) % kDpiSteps);
  } else if (r == kNoRegion) {
    actions_.StartDrag(x, y);
  }
}

// The main regions handled here are tested first and return, so AdvancedHover is looked at only
// when none of them was hit.
void InputDispatch::PressAdvanced(int x, int y) {
  if (state_.MainHover == MainRegion::kMainTab) {
    LeaveAdvancedPage(Page::Main);
    return;
  }
  if (PressProfileFile()) return;
  if (state_.MainHover == MainRegion::kSave) {
    // The page's edits are saved as well: the profile's (as on the main page) and the macros.
    SaveProfile(ctx_.configPath, ctx_.profile.CurrentProfile(), ctx_.profile.ShownSettings());
    actions_.SettingsSettled();
    actions_.SaveMacros();
    actions_.Invalidate(RepaintArea::Whole);
    return;
  }
  if (state_.MainHover == MainRegion::kColourTab) {
    // Leaving comes first because it destroys the macro controls, which EnterColourPage does not
    // do; entering then starts the preview.
    LeaveAdvancedPage(Page::Colour);
    EnterColourPage();
    return;
  }
  using namespace AdvancedRegion;
  ProfileSettings& s = ctx_.profile.ShownSettings();
  const int r = state_.AdvancedHover;
  if (r == kImportMacros) {
    actions_.ImportMacros();
  } else if (r == kExportMacros) {
    actions_.ExportMacros();
  } else if (r == kAddMacro) {
    actions_.AddMacro();
  } else if (r == kDeleteMacro) {
    actions_.DeleteMacro();
  } else if (r == kRecord) {
    actions_.ToggleRecording();
  } else if (r == kRepeatCount) {
    actions_.ApplyRepeatCount();
  } else if (r == kRepeat) {
    actions_.ToggleRepeatMode();
  } else if (r == kMacroMode) {
    ToggleMacroMode(s);
  } else if (r >= kFirstPointerSpeed && r <= kLastPointerSpeed) {
    SetPointerSpeed(s, r - kFirstPointerSpeed);
  } else if (r >= kFirstWheelSpeed && r <= kLastWheelSpeed) {
    SetWheelSpeed(s, r - kFirstWheelSpeed);
  } else if (r == kFireSlider) {
    const SkinRegion& bar = At(ctx_.advancedRegions, kFireSlider);
    // The value comes from the press's own x, set against the bar's left edge and width.
    SetFireTimeFromSlider(s, x, bar.x, bar.width);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r == kFireUp || r == kFireDown) {
    NudgeFireTime(s, r == kFireUp ? 1 : -1);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r >= kFirstReportRate && r <= kLastReportRate) {
    SetReportRate(s, r - kFirstReportRate);
  } else if (r == kNoRegion && state_.MainHover == kNoRegion) {
    // Both hovers must be empty: a press on a main region that acts on release, such as kApply,
    // must not start a drag.
    actions_.StartDrag(x, y);
  }
}

void InputDispatch::PressColour(int x, int y) {
  if (state_.MainHover == MainRegion::kMainTab) {
    state_.CurrentPage = Page::Main;
    actions_.Invalidate(RepaintArea::Whole);
    return;
  }
  if (state_.MainHover == MainRegion::kAdvancedTab) {
    EnterAdvancedPage();
    return;
  }
  if (PressProfileFile()) return;
  using namespace ColourRegion;
  ProfileSettings& s = ctx_.profile.ShownSettings();
  const int r = state_.ColourHover;
  if (r >= kFirstCycleColour && r <= kLastCycleColour) {
    ToggleCycleColour(s, r - kFirstCycleColour);
  } else if (r >= kFirstLedType && r <= kLastLedType) {
    SetLedType(s, r - kFirstLedType);
  } else if (r >= kFirstLedSpeed && r <= kLastLedSpeed) {
    // Speeds run against the region order: kLastLedSpeed gives 0 and the region before it gives 1.
    SetLedSpeed(s, kLastLedSpeed - r);
  } else if (r == kNoRegion && state_.MainHover == kNoRegion) {
    actions_.StartDrag(x, y);
  }
}

// The sidebar's profile Import and Export act on every page, as they light up on every page.
bool InputDispatch::PressProfileFile() {
  if (state_.MainHover == MainRegion::kImportProfile) {
    actions_.ImportProfile();
    // true tells the page handler that the press is used up and must not go on to its own regions.
    return true;
  }
  if (state_.MainHover == MainRegion::kExportProfile) {
    actions_.ExportProfile();
    return true;
  }
  return false;
}

// Goes by MainHover as it stands at the release, so sliding off a button before letting go leaves
// its action undone.
void InputDispatch::LeftUp(int, int) {
  state_.PressActive = false;
  actions_.Invalidate(RepaintArea::Whole);
  using namespace MainRegion;
  const int r = state_.MainHover;
  ProfileSettings& s = ctx_.profile.ShownSettings();
  if (r == kOk) {
    // The window goes away here, so the hover is cleared by hand; it would otherwise stay on this
    // region until the next MouseMove.
    state_.MainHover = kNoRegion;
    // The save must come first: the load is handed the same s, and its values would replace the
    // level to be saved.
    SaveDpiLevel(ctx_.configPath, kAppliedSnapshot, s);
    LoadUsableProfile(ctx_.configPath, kAppliedSnapshot, ctx_.profile.Language(), s);
    actions_.SettingsSettled();
    actions_.HideToTray();
  } else if (r == kApply) {
    actions_.UploadSettings();
  } else if (r >= kFirstProfile && r <= kLastProfile) {
    // Profile numbers start at 1, so kFirstProfile selects 1 and the next region 2.
    ctx_.profile.SelectProfile(r - kFirstProfile + 1);
    LoadUsableProfile(ctx_.configPath, r - kFirstProfile + 1, ctx_.profile.Language(), s);
    actions_.SettingsSettled();
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r == kMinimise) {
    state_.MainHover = kNoRegion;
    actions_.Minimise();
  } else if (r == kClose) {
    state_.MainHover = kNoRegion;
    actions_.HideToTray();
  } else if (r == kResetProfiles) {
    actions_.ResetAllProfiles();
  } else if (r == kChinese) {
    actions_.SwitchLanguage(LanguageMode::Chinese);
  } else if (r == kEnglish) {
    actions_.SwitchLanguage(LanguageMode::English);
  }
}

void InputDispatch::OpenFunctionMenu(int region) {
  state_.EditedSlot = region;
  int wx = 0, wy = 0;
  actions_.WindowOrigin(wx, wy);
  const SkinRegion& r = At(ctx_.mainRegions, region);
  state_.MenuAnchorX = wx + r.x;
  // The anchor is the region's lower left corner shifted by the window origin: origin (100, 50)
  // and a region at (20, 30) with height 25 give (120, 105).
  state_.MenuAnchorY = wy + r.y + r.height;
  // The warning appears only when the check asks for it. An answer of 2 ends here without opening
  // the menu, though EditedSlot and the anchor are already set.
  if (NeedsPrimaryClickWarning(ctx_.profile.ShownSettings(), region - MainRegion::kFirstSlot) &&
      actions_.ShowPrimaryClickWarning(state_.MenuAnchorX, state_.MenuAnchorY) == 2)
    return;
  actions_.OpenFunctionMenu(state_.MenuAnchorX, state_.MenuAnchorY);
}

// RefreshMacroList comes after CreateMacroControls, and the PaintNow between them lets the page be
// drawn before the list is refreshed.
void InputDispatch::EnterAdvancedPage() {
  state_.CurrentPage = Page::Advanced;
  actions_.Invalidate(RepaintArea::PaintRegion);
  actions_.CreateMacroControls();
  actions_.PaintNow();
  actions_.RefreshMacroList();
  actions_.PaintNow();
}

// Both ways off the advanced page in PressAdvanced go through here, so the controls made by
// EnterAdvancedPage are destroyed.
void InputDispatch::LeaveAdvancedPage(uint8_t page) {
  state_.CurrentPage = page;
  actions_.DestroyMacroControls();
  actions_.Invalidate(RepaintArea::Whole);
}

void InputDispatch::EnterColourPage() {
  state_.CurrentPage = Page::Colour;
  actions_.StartPreviewIfIdle();
  actions_.Invalidate(RepaintArea::Whole);
}

}  // namespace kestran
