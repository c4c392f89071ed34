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
  uint8_t firstUsage;
};
constexpr KeyRun kRuns[] = {
    {0x41, 0x5A, 4},    // A..Z
    {0x31, 0x39, 30},   // 1..9
    {0x70, 0x7B, 58},   // F1..F12
    {0x7C, 0x87, 104},  // F13..F24
    {0x61, 0x69, 89},   // numeric keypad 1..9
};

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
  std::array<KeyPair, kMappedKeyCount> pairs{};
  size_t n = 0;
  for (const KeyRun& run : kRuns)
    for (int vk = run.firstVk; vk <= run.lastVk; ++vk)
      pairs[n++] = {uint8_t(vk), uint8_t(run.firstUsage + (vk - run.firstVk))};
  for (const KeyPair& single : kSingles) pairs[n++] = single;
  return pairs;
}
constexpr auto kPairs = BuildPairs();

constexpr size_t PairCount() {
  size_t n = std::size(kSingles);
  for (const KeyRun& run : kRuns) n += size_t(run.lastVk - run.firstVk + 1);
  return n;
}
static_assert(PairCount() == kMappedKeyCount);

// Identity everywhere except along the pairs, read in the given direction.
constexpr std::array<uint8_t, 256> BuildMap(bool fromVk) {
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
  for (const KeyPair& p : kPairs)
    if (kUsageToVk[kVkToUsage[p.vk]] != p.vk || kVkToUsage[kUsageToVk[p.usage]] != p.usage)
      return false;
  return true;
}
static_assert(PairsAreOneToOne());

constexpr std::array<uint8_t, kMappedKeyCount> BuildSortedKeys() {
  std::array<uint8_t, kMappedKeyCount> keys{};
  size_t n = 0;
  for (int vk = 0; vk < 256; ++vk)
    for (const KeyPair& p : kPairs)
      if (p.vk == vk) keys[n++] = uint8_t(vk);
  return keys;
}
constexpr auto kSortedKeys = BuildSortedKeys();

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

std::string KeyName(int code) {
  const int c = code & 0xFF;
  char text[16];
  if (c >= 4 && c <= 29) {
    std::snprintf(text, sizeof text, "%c", c + 61);
    return text;
  }
  if (c >= 30 && c <= 38) {
    std::snprintf(text, sizeof text, "%d", c - 29);
    return text;
  }
  if (c >= 58 && c <= 69) return "F" + std::to_string(c - 57);
  if (c >= 89 && c <= 97) return "NUMPAD" + std::to_string(c - 88);
  if (c >= 104 && c <= 115) return "F" + std::to_string(c - 91);
  for (const NamedCode& named : kNamedCodes)
    if (named.code == c) return named.text;
  return "NON-AVAILABLE";
}

uint8_t VkToUsage(int vk) {
  return kVkToUsage[size_t(vk & 0xFF)];
}

uint8_t UsageToVk(int usage) {
  return kUsageToVk[size_t(usage & 0xFF)];
}

const uint8_t* MappedVirtualKeys() {
  return kSortedKeys.data();
}

}  // namespace kestran
