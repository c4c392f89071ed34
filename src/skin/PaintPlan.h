#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/InputDispatch.h"
#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"
#include "skin/SkinLayout.h"

namespace kestran {

// Macro state shown by the main window, gathered by the window before each paint.
struct MacroDisplay {
  int macroNum = 0;
  std::function<std::string(int)> userMacroName;  // UTF-8 name of user slot i (0..11)
  bool recording = false;
  bool currentRepeat = false;  // repeatMode of user macro currentMacro is 1
  int downCount = 0;
  int upCount = 0;
  bool unsaved = false;  // the user macros hold changes the user macro file does not
};

// The colour page's preview swatch (written by its animator).
struct PreviewDisplay {
  int colour = 0;  // 0..6
  bool blank = false;
};

// What one paint of the main window reads.
struct PaintInputs {
  const UiState& ui;
  const ProfileSettings& settings;
  int currentProfile = 1;
  LanguageMode language = LanguageMode::Chinese;
  const MacroDisplay& macros;
  PreviewDisplay preview;
};

inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kYellow = 0xFFFF00;
inline constexpr uint32_t kRed = 0xFF0000;

// One drawing step on the compose buffer, which starts as the page's normal image.
struct PaintOp {
  enum class Kind {
    CopyOver,  // copy `rect` from the page's over image to the same place
    CopyDown,  // ... from the down image
    CopyFile,  // ... from the image `file` (relative to the skins folder)
    Fill,      // fill `rect` with `colour`
    Label,     // draw `text` in `colour`, centred in `rect` (or left-aligned at rect.x + 5)
  };
  Kind kind = Kind::CopyDown;
  SkinRegion rect;
  uint32_t colour = 0;  // 0xRRGGBB
  std::string text;     // Label: UTF-8; CopyFile: the file name
  bool leftAligned = false;

  bool operator==(const PaintOp& o) const {
    return kind == o.kind && rect.x == o.rect.x && rect.y == o.rect.y &&
           rect.width == o.rect.width && rect.height == o.rect.height && colour == o.colour &&
           leftAligned == o.leftAligned && text == o.text;
  }
};

// Page images, relative to the skins folder.
struct PageImages {
  const char* normal;
  const char* over;
  const char* down;
};
PageImages PageImagesOf(uint8_t page);  // main for any unknown page

// The steps of one paint in order: hover, page overlays, common regions, labels. Rewrites the
// advanced page's labels 4, 33, 43 and 44 in the layout itself, as they are drawn.
std::vector<PaintOp> PlanMainWindow(const PaintInputs& in, SkinLayouts& layouts);

// Top-left of a label of measured size cx x cy in a region (divisions truncate toward zero).
void LabelOrigin(const SkinRegion& r, int cx, int cy, bool leftAligned, int& x, int& y);

// Name shown for a function code in a slot: FunctionNames for 0..40, the user macro's name
// for 41..52, nothing otherwise.
std::string SlotFunctionText(int code, const SkinLayouts& layouts, const MacroDisplay& macros);

}  // namespace kestran
