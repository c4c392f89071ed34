#include "settings/InputDispatch.h"

#include "settings/ConfigFile.h"

namespace kestran {

namespace {
const SkinRegion& At(const std::vector<SkinRegion>& regions, int k) {
  static const SkinRegion kEmpty{};
  return k >= 0 && k < static_cast<int>(regions.size()) ? regions[k] : kEmpty;
}
}  // namespace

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
  state_.MainHover = HitTest(ctx_.mainRegions, main ? 149 : 19, x, y);
  const int ledType = ctx_.settings.LED_TYPE;
  state_.ColourHover = HitTest(ctx_.colourRegions, ledType == 2 || ledType == 3 ? 11 : 17, x, y);
  state_.AdvancedHover = HitTest(ctx_.advancedRegions, 37, x, y);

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
  ProfileSettings& s = ctx_.settings;
  const int r = state_.MainHover;
  if (r == 0) {
    SaveProfile(ctx_.configPath, ctx_.CurrentProfile, s);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r == 10) {
    EnterAdvancedPage();
  } else if (r == 11) {
    EnterColourPage();
  } else if (r == 14) {
    actions_.ImportProfile();
  } else if (r == 15) {
    actions_.ExportProfile();
  } else if (r >= 19 && r <= 24) {
    OpenFunctionMenu(r);
  } else if (r == 32 || r == 33) {
    SetWheelStatus(s, r - 32);
  } else if (r >= 41 && r <= 46) {
    uint32_t rgb = 0;
    if (actions_.ChooseColour(rgb)) SetStageColour(s, r - 41, rgb);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r >= 47 && r <= 52) {
    ToggleStage(s, r - 47);
  } else if (r >= 60 && r <= 65) {
    SelectStage(s, r - 60);
  } else if (r >= 66 && r <= 137) {
    SetStageDpi(s, (r - 66) / 12, (r - 66) % 12);
  } else if (r == kNoRegion) {
    actions_.StartDrag(x, y);
  }
}

void InputDispatch::PressAdvanced(int x, int y) {
  if (state_.MainHover == 9) {
    LeaveAdvancedPage(Page::Main);
    return;
  }
  if (PressProfileFile()) return;
  if (state_.MainHover == 11) {
    LeaveAdvancedPage(Page::Colour);
    EnterColourPage();
    return;
  }
  ProfileSettings& s = ctx_.settings;
  const int r = state_.AdvancedHover;
  if (r == 0) {
    actions_.ImportMacros();
  } else if (r == 1) {
    actions_.ExportMacros();
  } else if (r == 2) {
    actions_.AddMacro();
  } else if (r == 3) {
    actions_.DeleteMacro();
  } else if (r == 4) {
    actions_.ToggleRecording();
  } else if (r == 5) {
    actions_.ApplyRepeatCount();
  } else if (r == 6) {
    actions_.ToggleRepeatMode();
  } else if (r == 7) {
    ToggleMacroMode(s);
  } else if (r >= 8 && r <= 17) {
    SetPointerSpeed(s, r - 8);
  } else if (r >= 18 && r <= 27) {
    SetWheelSpeed(s, r - 18);
  } else if (r == 30) {
    const SkinRegion& bar = At(ctx_.advancedRegions, 30);
    SetFireTimeFromSlider(s, x, bar.x, bar.width);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r == 31 || r == 32) {
    NudgeFireTime(s, r == 31 ? 1 : -1);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r >= 34 && r <= 37) {
    SetReportRate(s, r - 34);
  } else if (r == kNoRegion && state_.MainHover == kNoRegion) {
    actions_.StartDrag(x, y);
  }
}

void InputDispatch::PressColour(int x, int y) {
  if (state_.MainHover == 9) {
    state_.CurrentPage = Page::Main;
    actions_.Invalidate(RepaintArea::Whole);
    return;
  }
  if (state_.MainHover == 10) {
    EnterAdvancedPage();
    return;
  }
  if (PressProfileFile()) return;
  ProfileSettings& s = ctx_.settings;
  const int r = state_.ColourHover;
  if (r >= 0 && r <= 6) {
    ToggleCycleColour(s, r);
  } else if (r >= 7 && r <= 10) {
    SetLedType(s, r - 7);
  } else if (r >= 11 && r <= 16) {
    SetLedSpeed(s, 16 - r);
  } else if (r == kNoRegion && state_.MainHover == kNoRegion) {
    actions_.StartDrag(x, y);
  }
}

// The sidebar's profile Import and Export act on every page, as they light up on every page.
bool InputDispatch::PressProfileFile() {
  if (state_.MainHover == 14) {
    actions_.ImportProfile();
    return true;
  }
  if (state_.MainHover == 15) {
    actions_.ExportProfile();
    return true;
  }
  return false;
}

void InputDispatch::LeftUp(int, int) {
  state_.PressActive = false;
  actions_.Invalidate(RepaintArea::Whole);
  const int r = state_.MainHover;
  ProfileSettings& s = ctx_.settings;
  if (r == 2) {
    state_.MainHover = kNoRegion;
    SaveDpiLevel(ctx_.configPath, kAppliedSnapshot, s);
    LoadUsableProfile(ctx_.configPath, kAppliedSnapshot, ctx_.language, s);
    actions_.HideToTray();
  } else if (r == 3) {
    actions_.UploadSettings();
  } else if (r >= 4 && r <= 8) {
    ctx_.CurrentProfile = r - 3;
    LoadUsableProfile(ctx_.configPath, r - 3, ctx_.language, s);
    actions_.Invalidate(RepaintArea::Whole);
  } else if (r == 12) {
    state_.MainHover = kNoRegion;
    actions_.Minimise();
  } else if (r == 13) {
    state_.MainHover = kNoRegion;
    actions_.HideToTray();
  } else if (r == 16) {
    actions_.ResetAllProfiles();
  } else if (r == 17) {
    actions_.SwitchLanguage(LanguageMode::Chinese);
  } else if (r == 18) {
    actions_.SwitchLanguage(LanguageMode::English);
  }
}

void InputDispatch::OpenFunctionMenu(int region) {
  state_.EditedSlot = region;
  int wx = 0, wy = 0;
  actions_.WindowOrigin(wx, wy);
  const SkinRegion& r = At(ctx_.mainRegions, region);
  state_.MenuAnchorX = wx + r.x;
  state_.MenuAnchorY = wy + r.y + r.height;
  if (NeedsPrimaryClickWarning(ctx_.settings, region - 19) &&
      actions_.ShowPrimaryClickWarning(state_.MenuAnchorX, state_.MenuAnchorY) == 2)
    return;
  actions_.OpenFunctionMenu(state_.MenuAnchorX, state_.MenuAnchorY);
}

void InputDispatch::EnterAdvancedPage() {
  state_.CurrentPage = Page::Advanced;
  actions_.Invalidate(RepaintArea::PaintRegion);
  actions_.CreateMacroControls();
  actions_.PaintNow();
  actions_.RefreshMacroList();
  actions_.PaintNow();
}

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
