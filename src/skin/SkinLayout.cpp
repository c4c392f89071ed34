/*
 * Reads the skin's layout files for a language into SkinLayouts: rectangles and labels of regions,
 * function names and the boxes of the edit controls. Each file goes through a reader of its own,
 * and a loaded layout replaces the old one whole. References obtained from Region() or Label()
 * therefore must not be kept across a load.
 */
#include "skin/SkinLayout.h"

#include <algorithm>

#include "settings/Diagnostics.h"
#include "settings/IniFile.h"
#include "settings/ListValue.h"

namespace kestran {

namespace {
// The lookups return references, so their empty results must be objects that outlive the call.
const SkinRegion kEmptyRegion{};
const std::string kEmptyText;

// Layout numbers are clamped so that sums of coordinates and sizes (QRect's right edge, a
// region's far corner) cannot overflow; a region that far out lies off the window.
int32_t Coordinate(const std::string& field) {
  return std::clamp(DecimalValue(field), -kMaxLayoutCoordinate, kMaxLayoutCoordinate);
}

// Fields 1 to 4 are left, top, width and height; field 0 is not used here, and LoadButtons takes
// field 5 as the label.
SkinRegion RegionOf(const ListFields& f) {
  return {Coordinate(f[1]), Coordinate(f[2]), Coordinate(f[3]), Coordinate(f[4])};
}

// Right and bottom are exclusive: x 10 with width 20 gives right 30, the first column past the
// box. BoxRect in WindowShape.cpp counts on this.
ControlBox BoxOf(const SkinRegion& r) {
  return {r.x, r.y, static_cast<int32_t>(int64_t{r.x} + r.width),
          static_cast<int32_t>(int64_t{r.y} + r.height)};
}

void LoadButtons(ListFileReader& reader, SkinLayout& layout) {
  // Filled aside and then moved in, so no entry of the previous language survives. The capacity
  // carries over from the old layout and decides which keys are read.
  SkinLayout fresh(layout.capacity());
  for (int k = 0; k < fresh.capacity(); ++k) {
    const ListFields f = reader.ReadListValue("BUTTONPOS", k);
    fresh.regions[k] = RegionOf(f);
    fresh.labels[k] = f[5];
  }
  layout = std::move(fresh);
}

std::string Pick(LanguageMode mode, const char* en, const char* cn) {
  return IsEnglish(mode) ? en : cn;
}
}  // namespace

const SkinRegion& SkinLayout::Region(int k) const {
  return Has(k) ? regions[k] : kEmptyRegion;
}
const std::string& SkinLayout::Label(int k) const {
  return Has(k) ? labels[k] : kEmptyText;
}

// Code 0 is in range but yields an empty name, since loading clears that entry.
const std::string& SkinLayouts::FunctionName(int code) const {
  return code >= 0 && code < kFunctionNames ? FunctionNames[code] : kEmptyText;
}

std::string MainLayoutFile(LanguageMode m) {
  return Pick(m, "/INI_EN/skin_main_en.ini", "/INI_CN/skin_main.ini");
}
std::string ColourLayoutFile(LanguageMode m) {
  return Pick(m, "/INI_EN/skin_color_en.ini", "/INI_CN/skin_color.ini");
}
std::string AdvancedLayoutFile(LanguageMode m) {
  return Pick(m, "/INI_EN/skin_advance_en.ini", "/INI_CN/skin_advance.ini");
}
std::string WarningLayoutFile(LanguageMode m) {
  return Pick(m, "/INI_EN/LBWarning_en.ini", "/INI_CN/LBWarning.ini");
}

namespace {
// "layout /…/skin_main_en.ini: 21 regions"
void NoteLayout(const std::string& path, const SkinLayout& layout) {
  // Leaves before the regions are counted, so the count costs nothing when the debug log is off.
  if (!DiagDebugEnabled(DiagArea::Skin)) return;
  const auto regions =
      std::count_if(layout.regions.begin(), layout.regions.end(),
                    [](const SkinRegion& r) { return r.width > 0 && r.height > 0; });
  DiagDebug(DiagArea::Skin, "layout " + path + ": " + std::to_string(regions) + " regions");
}
}  // namespace

void LoadPageLayouts(const std::string& skinsFolder, LanguageMode mode, ShellServices& shell,
                     SkinLayouts& layouts) {
  {
    ListFileReader reader(skinsFolder + MainLayoutFile(mode), shell);
    LoadButtons(reader, layouts.MainLayout);
    NoteLayout(skinsFolder + MainLayoutFile(mode), layouts.MainLayout);
    // Function names start at key 1, and only the first field of each entry is used.
    layouts.FunctionNames[0].clear();
    for (int c = 1; c < kFunctionNames; ++c)
      layouts.FunctionNames[c] = reader.ReadListValue("FUN_STRING", c)[0];
  }
  {
    ListFileReader reader(skinsFolder + ColourLayoutFile(mode), shell);
    LoadButtons(reader, layouts.ColourLayout);
    NoteLayout(skinsFolder + ColourLayoutFile(mode), layouts.ColourLayout);
  }
  {
    ListFileReader reader(skinsFolder + AdvancedLayoutFile(mode), shell);
    LoadButtons(reader, layouts.AdvancedLayout);
    NoteLayout(skinsFolder + AdvancedLayoutFile(mode), layouts.AdvancedLayout);
    const SkinRegion edit2 = RegionOf(reader.ReadListValue("EDIT", 2));
    const SkinRegion edit3 = RegionOf(reader.ReadListValue("EDIT", 3));
    const SkinRegion edit4 = RegionOf(reader.ReadListValue("EDIT", 4));
    const SkinRegion list1 = RegionOf(reader.ReadListValue("MACRODISPLAY", 1));
    const SkinRegion list2 = RegionOf(reader.ReadListValue("MACRODISPLAY", 2));
    // The order must be that of the members of ControlBoxes: name, repeat, macro list, event list,
    // spare. All have the same type, so a swapped pair would still compile.
    layouts.Boxes = {BoxOf(edit4), BoxOf(edit3), BoxOf(list1), BoxOf(list2), BoxOf(edit2)};
  }
}

void LoadWarningLayout(const std::string& skinsFolder, LanguageMode mode, ShellServices& shell,
                       SkinLayouts& layouts) {
  ListFileReader reader(skinsFolder + WarningLayoutFile(mode), shell);
  LoadButtons(reader, layouts.WarningLayout);
  NoteLayout(skinsFolder + WarningLayoutFile(mode), layouts.WarningLayout);
}

void LoadSkinLayouts(const std::string& skinsFolder, LanguageMode mode, ShellServices& shell,
                     SkinLayouts& layouts) {
  LoadPageLayouts(skinsFolder, mode, shell, layouts);
  LoadWarningLayout(skinsFolder, mode, shell, layouts);
}

}  // namespace kestran
