/*
 * Translates macro event codes between Windows virtual keys, HID usages, Linux evdev codes and
 * display text. The virtual-key and usage tables are built at compile time from one pair list, and
 * static assertions stop the build when an edit leaves the pairs incomplete or ambiguous. At run
 * time the numeric translations are plain lookups in constant arrays, with no setup call and no
 * shared mutable state. A captured evdev code passes through its virtual key before it becomes a
 * usage, and the usage is what the text lookup expects.
 */
#include "macro/KeyNames.h"

#include <array>
#include <cstdio>

namespace kestran {

namespace {

struct KeyPair {
  uint8_t vk;
  uint8_t usage;
};

// Runs of consecutive virtual keys mapping to consecutive usages.
struct KeyRun {
  uint8_t firstVk;
  uint8_t lastVk;
  // Usage of firstVk; the rest of the run adds its distance from there, so 0x43 (C) gives 4 +
  // (0x43 - 0x41) = 6. Both ends of the run are included.
  uint8_t firstUsage;
};
constexpr KeyRun kRuns[] = {
    {0x41, 0x5A, 4},    // A..Z
    {0x31, 0x39, 30},   // 1..9
    {0x70, 0x7B, 58},   // F1..F12
    {0x7C, 0x87, 104},  // F13..F24
    {0x61, 0x69, 89},   // numeric keypad 1..9
};

// Keys that fit no run. The digit 0 is here because its virtual key 0x30 comes before 1..9 while
// its usage 39 comes after them.
constexpr KeyPair kSingles[] = {
    {0x08, 42},  {0x09, 43},  {0x0C, 156}, {0x0D, 40},  {0x13, 72},  {0x14, 57},  {0x1B, 41},
    {0x20, 44},  {0x21, 75},  {0x22, 78},  {0x23, 77},  {0x24, 74},  {0x25, 80},  {0x26, 82},
    {0x27, 79},  {0x28, 81},  {0x29, 119}, {0x2B, 116}, {0x2C, 70},  {0x2D, 73},  {0x2E, 76},
    {0x2F, 117}, {0x30, 39},  {0x5B, 227}, {0x5C, 231}, {0x5D, 101}, {0x60, 98},  {0x6A, 85},
    {0x6B, 87},  {0x6C, 159}, {0x6D, 86},  {0x6E, 99},  {0x6F, 84},  {0x90, 83},  {0x91, 71},
    {0xA0, 225}, {0xA1, 229}, {0xA2, 224}, {0xA3, 228}, {0xA4, 226}, {0xA5, 230}, {0xBA, 51},
    {0xBB, 46},  {0xBC, 54},  {0xBD, 45},  {0xBE, 55},  {0xBF, 56},  {0xC0, 50},  {0xDB, 47},
    {0xDC, 49},  {0xDD, 48},  {0xDE, 52},
};

// The one list of the 120 key pairs; both directions are derived from it.
constexpr std::array<KeyPair, kMappedKeyCount> BuildPairs() {
  // The runs give 26 + 9 + 12 + 12 + 9 = 68 pairs and the singles 52, which fills the 120 places
  // exactly.
  std::array<KeyPair, kMappedKeyCount> pairs{};
  size_t n = 0;
  for (const KeyRun& run : kRuns)
    for (int vk = run.firstVk; vk <= run.lastVk; ++vk)
      pairs[n++] = {uint8_t(vk), uint8_t(run.firstUsage + (vk - run.firstVk))};
  for (const KeyPair& single : kSingles) pairs[n++] = single;
  return pairs;
}
constexpr auto kPairs = BuildPairs();

// Counts the source tables independently of BuildPairs. With too few entries the array would keep
// {0, 0} pairs at its end, which the assertion below turns into a build error.
constexpr size_t PairCount() {
  size_t n = std::size(kSingles);
  for (const KeyRun& run : kRuns) n += size_t(run.lastVk - run.firstVk + 1);
  return n;
}
static_assert(PairCount() == kMappedKeyCount);

// Identity everywhere except along the pairs, read in the given direction.
constexpr std::array<uint8_t, 256> BuildMap(bool fromVk) {
  // Undoing a translation is only assured for paired keys. Virtual key 4 has no pair and stays 4,
  // which is also the usage of A, so the way back gives 0x41. The mouse codes 240..242 occur on
  // neither side of a pair and stay the same both ways.
  std::array<uint8_t, 256> map{};
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i);
  for (const KeyPair& p : kPairs) {
    if (fromVk)
      map[p.vk] = p.usage;
    else
      map[p.usage] = p.vk;
  }
  return map;
}
constexpr auto kVkToUsage = BuildMap(true);
constexpr auto kUsageToVk = BuildMap(false);

// Both directions are one-to-one on the pairs, so each undoes the other.
constexpr bool PairsAreOneToOne() {
  // The first comparison fails when two pairs share a usage, the second when they share a virtual
  // key, because the later pair overwrites the earlier one in the map.
  for (const KeyPair& p : kPairs)
    if (kUsageToVk[kVkToUsage[p.vk]] != p.vk || kVkToUsage[kUsageToVk[p.usage]] != p.usage)
      return false;
  return true;
}
static_assert(PairsAreOneToOne());

constexpr std::array<uint8_t, kMappedKeyCount> BuildSortedKeys() {
  std::array<uint8_t, kMappedKeyCount> keys{};
  size_t n = 0;
  // Walking the virtual keys upwards sorts them without a sort step; unique keys in kPairs keep n
  // within the array.
  for (int vk = 0; vk < 256; ++vk)
    for (const KeyPair& p : kPairs)
      if (p.vk == vk) keys[n++] = uint8_t(vk);
  return keys;
}
constexpr auto kSortedKeys = BuildSortedKeys();

// Linux evdev key codes (an X keycode minus 8) -> the virtual keys a low-level keyboard hook
// reports for the same keys, side-specific for modifiers. Keypad keys stay keypad keys whatever
// the NumLock state: the mouse replays the keypad usage and the receiving computer applies
// its own NumLock. Keys without a virtual key among the pairs above are left out.
struct EvdevKey {
  uint8_t evdev;
  uint8_t vk;
};
// Several evdev codes may give one virtual key: Enter (28) and keypad Enter (96) both become 0x0D,
// so this table cannot be inverted.
constexpr EvdevKey kEvdevKeys[] = {
    {1, 0x1B},   {2, 0x31},   {3, 0x32},   {4, 0x33},   {5, 0x34},   {6, 0x35},   {7, 0x36},
    {8, 0x37},   {9, 0x38},   {10, 0x39},  {11, 0x30},  {12, 0xBD},  {13, 0xBB},  {14, 0x08},
    {15, 0x09},  {16, 'Q'},   {17, 'W'},   {18, 'E'},   {19, 'R'},   {20, 'T'},   {21, 'Y'},
    {22, 'U'},   {23, 'I'},   {24, 'O'},   {25, 'P'},   {26, 0xDB},  {27, 0xDD},  {28, 0x0D},
    {29, 0xA2},  {30, 'A'},   {31, 'S'},   {32, 'D'},   {33, 'F'},   {34, 'G'},   {35, 'H'},
    {36, 'J'},   {37, 'K'},   {38, 'L'},   {39, 0xBA},  {40, 0xDE},  {41, 0xC0},  {42, 0xA0},
    {43, 0xDC},  {44, 'Z'},   {45, 'X'},   {46, 'C'},   {47, 'V'},   {48, 'B'},   {49, 'N'},
    {50, 'M'},   {51, 0xBC},  {52, 0xBE},  {53, 0xBF},  {54, 0xA1},  {55, 0x6A},  {56, 0xA4},
    {57, 0x20},  {58, 0x14},  {59, 0x70},  {60, 0x71},  {61, 0x72},  {62, 0x73},  {63, 0x74},
    {64, 0x75},  {65, 0x76},  {66, 0x77},  {67, 0x78},  {68, 0x79},  {69, 0x90},  {70, 0x91},
    {71, 0x67},  {72, 0x68},  {73, 0x69},  {74, 0x6D},  {75, 0x64},  {76, 0x65},  {77, 0x66},
    {78, 0x6B},  {79, 0x61},  {80, 0x62},  {81, 0x63},  {82, 0x60},  {83, 0x6E},  {87, 0x7A},
    {88, 0x7B},  {96, 0x0D},  {97, 0xA3},  {98, 0x6F},  {99, 0x2C},  {100, 0xA5}, {102, 0x24},
    {103, 0x26}, {104, 0x21}, {105, 0x25}, {106, 0x27}, {107, 0x23}, {108, 0x28}, {109, 0x22},
    {110, 0x2D}, {111, 0x2E}, {119, 0x13}, {121, 0x6C}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
    {138, 0x2F}, {183, 0x7C}, {184, 0x7D}, {185, 0x7E}, {186, 0x7F}, {187, 0x80}, {188, 0x81},
    {189, 0x82}, {190, 0x83}, {191, 0x84}, {192, 0x85}, {193, 0x86}, {194, 0x87},
};

// An unpaired virtual key would pass through VkToUsage unchanged and be taken for some other key's
// usage, so a new row here also needs a pair above.
constexpr bool EvdevKeysAreMapped() {
  for (const EvdevKey& key : kEvdevKeys) {
    bool found = false;
    for (const KeyPair& p : kPairs) found = found || p.vk == key.vk;
    if (!found) return false;
  }
  return true;
}
static_assert(EvdevKeysAreMapped(), "every captured key must have a usage");

constexpr std::array<uint8_t, 256> BuildEvdevMap() {
  // Unlisted codes stay 0. No pair uses virtual key 0, so it can stand for "no key".
  std::array<uint8_t, 256> map{};
  for (const EvdevKey& key : kEvdevKeys) map[key.evdev] = key.vk;
  return map;
}
constexpr auto kEvdevToVk = BuildEvdevMap();

struct NamedCode {
  uint8_t code;
  const char* text;
};
constexpr NamedCode kNamedCodes[] = {
    {39, "0"},         {40, "RETURN"},  {41, "ESCAPE"},  {42, "BACK"},     {43, "TAB"},
    {44, "SPACE"},     {45, "-"},       {46, "+"},       {47, "[{"},       {48, "]}"},
    {49, "\\|"},       {50, "`~"},      {51, ";:"},      {52, " ' "},      {54, ","},
    {55, "."},         {56, "/?"},      {57, "CAPITAL"}, {70, "SNAPSHOT"}, {71, "SCROLL"},
    {72, "PAUSE"},     {73, "INSERT"},  {74, "HOME"},    {75, "PRIOR"},    {76, "DELETE"},
    {77, "END"},       {78, "NEXT"},    {79, "RIGHT"},   {80, "LEFT"},     {81, "DOWN"},
    {82, "UP"},        {83, "NUMLOCK"}, {84, "DIVIDE"},  {85, "MULTIPLY"}, {86, "SUBTRACT"},
    {87, "ADD"},       {98, "NUMPAD0"}, {99, "DECIMAL"}, {101, "APPS"},    {116, "EXECUTE"},
    {117, "HELP"},     {118, "MENU"},   {119, "SELECT"}, {156, "CLEAR"},   {159, "SEPARATOR"},
    {224, "LCONTROL"}, {225, "LSHIFT"}, {226, "LMENU"},  {227, "LWIN"},    {228, "RCONTROL"},
    {229, "RSHIFT"},   {230, "RMENU"},  {231, "RWIN"},   {240, "L-KEY"},   {241, "R-KEY"},
    {242, "M-KEY"},
};

}  // namespace

// Takes a usage or a mouse code, not a virtual key. Ranges with regular names are computed and the
// rest searched in kNamedCodes; masking makes 0x104 read as 4, "A".
std::string KeyName(int code) {
  const int c = code & 0xFF;
  char text[16];
  if (c >= 4 && c <= 29) {
    // 4 + 61 = 65 is 'A' and 29 + 61 = 90 is 'Z'.
    std::snprintf(text, sizeof text, "%c", c + 61);
    return text;
  }
  if (c >= 30 && c <= 38) {
    std::snprintf(text, sizeof text, "%d", c - 29);
    return text;
  }
  if (c >= 58 && c <= 69) return "F" + std::to_string(c - 57);
  if (c >= 89 && c <= 97) return "NUMPAD" + std::to_string(c - 88);
  // F13 starts at 104, apart from F1..F12, hence the different offset: 104 - 91 = 13.
  if (c >= 104 && c <= 115) return "F" + std::to_string(c - 91);
  for (const NamedCode& named : kNamedCodes)
    if (named.code == c) return named.text;
  return "NON-AVAILABLE";
}

uint8_t VkToUsage(int vk) {
  // The mask keeps the index inside the 256 entries for every int, negative ones included.
  return kVkToUsage[size_t(vk & 0xFF)];
}

uint8_t UsageToVk(int usage) {
  return kUsageToVk[size_t(usage & 0xFF)];
}

int EvdevToVk(int evdev) {
  // Checked by range instead of masked: 284 would otherwise wrap to 28 and be reported as Enter.
  return evdev >= 0 && evdev < 256 ? kEvdevToVk[size_t(evdev)] : 0;
}

const uint8_t* MappedVirtualKeys() {
  // Points to static storage that stays valid for the whole run; there is no end marker, so
  // callers stop after kMappedKeyCount bytes.
  return kSortedKeys.data();
}

}  // namespace kestran
