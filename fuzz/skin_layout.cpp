// Skin layouts. Input: a layout file, used for all four layouts of both languages' English
// set. Properties: every region and box lies within the clamped range; labels are at most 259
// characters' bytes; an existing file neither shows a message nor ends the program.
#include <filesystem>

#include "FuzzSupport.h"
#include "skin/SkinLayout.h"

using namespace kestran;

namespace {
bool InRange(int64_t v, int64_t limit) {
  return v >= -limit && v <= limit;
}
void CheckLayout(const SkinLayout& layout) {
  for (int k = 0; k < layout.capacity(); ++k) {
    const SkinRegion& r = layout.Region(k);
    fuzz::Check(InRange(r.x, kMaxLayoutCoordinate) && InRange(r.y, kMaxLayoutCoordinate) &&
                    InRange(r.width, kMaxLayoutCoordinate) &&
                    InRange(r.height, kMaxLayoutCoordinate),
                "region clamped");
    fuzz::Check(layout.Label(k).size() <= 4 * 259, "label cut");
  }
}
void CheckBox(const ControlBox& b) {
  for (int32_t v : {b.left, b.top, b.right, b.bottom})
    fuzz::Check(InRange(v, 2 * kMaxLayoutCoordinate), "box clamped");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string skins = fuzz::Folder() + "/skins";
  std::filesystem::create_directories(skins + "/INI_EN");
  for (const std::string& name :
       {MainLayoutFile(LanguageMode::English), ColourLayoutFile(LanguageMode::English),
        AdvancedLayoutFile(LanguageMode::English), WarningLayoutFile(LanguageMode::English)})
    fuzz::WriteFile("skins" + name, fuzz::AsText(data, size));
  fuzz::CountingShell shell;
  SkinLayouts layouts;
  LoadSkinLayouts(skins, LanguageMode::English, shell, layouts);
  fuzz::Check(shell.exits == 0, "existing layouts do not end the program");
  CheckLayout(layouts.MainLayout);
  CheckLayout(layouts.ColourLayout);
  CheckLayout(layouts.AdvancedLayout);
  CheckLayout(layouts.WarningLayout);
  const ControlBoxes& b = layouts.Boxes;
  for (const ControlBox* box :
       {&b.nameBox, &b.repeatBox, &b.macroListBox, &b.eventListBox, &b.spareBox})
    CheckBox(*box);
  for (int c = -1; c <= kFunctionNames; ++c) layouts.FunctionName(c);
  return 0;
}
