#pragma once

// One description of the default skin: every region of every layout file with its place, its
// look and its labels in both languages. The images and the layout files are both made from
// it, so a region and its picture always agree.

#include <QColor>
#include <QRect>
#include <QString>
#include <vector>

namespace skingen {

inline constexpr int kWindowWidth = 960;
inline constexpr int kWindowHeight = 600;
inline constexpr int kWindowRadius = 16;

inline constexpr int kMenuWidth = 208;
inline constexpr int kMenuRowHeight = 28;  // the same in the menu and the submenu, so rows line up
inline constexpr int kMenuRows = 10;
inline constexpr int kSubmenuRows = 12;

inline constexpr int kWarningWidth = 360;
inline constexpr int kWarningHeight = 150;
inline constexpr int kWarningRadius = 12;

// How a region is drawn. Kinds without a look of their own (texts) are the same in all states.
enum class Kind {
  Text,      // a label on the page background
  Button,    // plain push button
  Primary,   // the apply button
  Nav,       // page tab in the sidebar
  Profile,   // profile button in the sidebar
  Minimise,  // glyph buttons of the window
  Close,
  Slot,         // function slot: a drop-down field, label left-aligned by the program
  Check,        // labelled check box (indicator left of the centred label)
  Switch,       // DPI stage enable switch, no label
  StageButton,  // active-stage button with its number
  Swatch,       // stage colour square, filled by the program
  DpiCell,      // one DPI cell, filled by the program up to the selected one
  Radio,        // one of several choices (indicator left of the centred label)
  Step,         // one step of a segmented scale
  Chip,         // colour-cycle member: colour dot left of the centred label
  Bar,          // fire-interval bar
  Plus,
  Minus,
  Record,     // record button (red dot)
  ValueBox,   // read-only value with a quiet frame
  MousePart,  // a button area on the picture of the mouse
  Preview,    // LED preview swatch of the colour page
  Spare,      // the spare control box: page background only
};

struct Region {
  int key = 0;
  QRect rect;
  Kind kind = Kind::Text;
  QString name;  // the free first field of a layout value
  QString en;    // label texts
  QString cn;
  int arg = 0;  // kind-specific: DPI cell step, chip colour, mouse part, stage number
};

struct Card {
  QRect rect;
  bool header = true;  // a header band of kHeaderHeight at the top
};
inline constexpr int kHeaderHeight = 34;

enum class Page { Main, Advanced, Colour };

struct Layout {
  QString fileEn;  // relative to the skins folder, with "/"
  QString fileCn;
  int capacity = 0;
  std::vector<Region> regions;  // any order; keys without an entry are written as empty
  const Region* find(int key) const;
};

struct ControlBoxSpec {
  QString section;
  int key;
  QRect rect;
  QString name;
};

struct Skin {
  Layout main;
  Layout advanced;
  Layout colour;
  Layout warning;
  std::vector<Card> mainCards, advancedCards, colourCards;
  std::vector<ControlBoxSpec> boxes;  // EDIT 2, 3, 4 and MACRODISPLAY 1, 2
  QString functionEn[55];             // FUN_STRING 1..54
  QString functionCn[55];
};

const Skin& DefaultSkin();

// Colours of the look.
namespace palette {
inline const QColor Window{0x14, 0x17, 0x1c};
inline const QColor Sidebar{0x0e, 0x11, 0x15};
inline const QColor Card{0x1a, 0x1e, 0x25};
inline const QColor CardHeader{0x1f, 0x24, 0x2c};
inline const QColor CardBorder{0x29, 0x2f, 0x38};
inline const QColor Control{0x22, 0x28, 0x31};
inline const QColor ControlBorder{0x34, 0x3c, 0x48};
inline const QColor Hover{0x2a, 0x33, 0x3f};
inline const QColor Pressed{0x10, 0x2d, 0x47};
inline const QColor Accent{0x3d, 0x9b, 0xe9};
inline const QColor AccentSoft{0x2a, 0x6f, 0xab};
inline const QColor Muted{0x6b, 0x76, 0x84};
inline const QColor Faint{0x3c, 0x45, 0x51};
}  // namespace palette

// The seven colours of the LED cycle, flag k is colour k.
QColor CycleColour(int k);
// Preview swatch colours: grey (blank) and the swatch images' colours.
inline const QColor PreviewGrey{0x5a, 0x5f, 0x66};

}  // namespace skingen
