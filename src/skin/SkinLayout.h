#pragma once

#include <array>
#include <string>
#include <vector>

#include "settings/ProgramState.h"
#include "settings/ShellServices.h"
#include "settings/SkinRegion.h"

namespace kestran {

// Coordinates and sizes read from layouts lie within +-kMaxLayoutCoordinate.
inline constexpr int32_t kMaxLayoutCoordinate = 32767;

// Regions and labels of one layout file. Entry k comes from key k of section BUTTONPOS.
// Capacity is fixed per file; reads outside it give an empty region and an empty label.
class SkinLayout {
 public:
  explicit SkinLayout(int capacity) : regions(capacity), labels(capacity) {}
  int capacity() const { return static_cast<int>(regions.size()); }
  bool Has(int k) const { return k >= 0 && k < capacity(); }
  const SkinRegion& Region(int k) const;
  const std::string& Label(int k) const;

  std::vector<SkinRegion> regions;
  std::vector<std::string> labels;
};

// Stored as left, top, right, bottom.
struct ControlBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct ControlBoxes {
  ControlBox nameBox;       // EDIT 4: NameEdit
  ControlBox repeatBox;     // EDIT 3: RepeatEdit
  ControlBox macroListBox;  // MACRODISPLAY 1: MacroList
  ControlBox eventListBox;  // MACRODISPLAY 2: EventList
  ControlBox spareBox;      // EDIT 2: no control, only cut out of the paint region
};

inline constexpr int kMainCapacity = 150;
inline constexpr int kColourCapacity = 33;
inline constexpr int kAdvancedCapacity = 52;
inline constexpr int kWarningCapacity = 3;
inline constexpr int kFunctionNames = 55;

// The four layouts of the current language. Every load replaces them wholesale.
struct SkinLayouts {
  SkinLayout MainLayout{kMainCapacity};
  SkinLayout ColourLayout{kColourCapacity};
  SkinLayout AdvancedLayout{kAdvancedCapacity};
  SkinLayout WarningLayout{kWarningCapacity};
  std::array<std::string, kFunctionNames> FunctionNames{};  // entry 0 always empty
  ControlBoxes Boxes;

  // Name of function code c, empty outside 0..54.
  const std::string& FunctionName(int code) const;
};

// Layout file names, relative to the skins folder.
std::string MainLayoutFile(LanguageMode mode);
std::string ColourLayoutFile(LanguageMode mode);
std::string AdvancedLayoutFile(LanguageMode mode);
std::string WarningLayoutFile(LanguageMode mode);

// Main (with FunctionNames), colour and advanced (with ControlBoxes) layouts, in that order.
// Start-up reads these before the advanced page's controls exist, the warning layout after.
void LoadPageLayouts(const std::string& skinsFolder, LanguageMode mode, ShellServices& shell,
                     SkinLayouts& layouts);
void LoadWarningLayout(const std::string& skinsFolder, LanguageMode mode, ShellServices& shell,
                       SkinLayouts& layouts);
// All four, in order (language switch).
void LoadSkinLayouts(const std::string& skinsFolder, LanguageMode mode, ShellServices& shell,
                     SkinLayouts& layouts);

}  // namespace kestran
