#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "focus/WindowIdentity.h"

namespace kestran {

// The rules that choose a profile for the application in front, as kept in app-profiles.ini:
//   [Follow]  Enabled=0|1  Otherwise=0 (keep the current profile) or 1..5
//   [Rules]   PATTERN=PROFILE, in file order; the first rule that matches wins
// A pattern is a case-insensitive shell glob (*, ?, [a-z], [!x]) matched against each of the
// window's names.
struct AppRule {
  std::string pattern;
  int profile = 1;  // 1..5
  bool operator==(const AppRule&) const = default;
};

struct AppRules {
  bool enabled = false;
  int otherwise = 0;  // 0: keep the current profile; 1..5: that profile
  std::vector<AppRule> rules;
  bool operator==(const AppRules&) const = default;
};

inline constexpr char kAppRulesFileName[] = "app-profiles.ini";
// Bounds that keep a hostile file cheap: longer patterns and further rules are dropped.
inline constexpr std::size_t kMaxRulePatternLength = 256;
inline constexpr std::size_t kMaxRules = 1000;

// Parses the file's text. Lines that cannot be rules (no '=', an empty or overlong pattern, a
// profile outside 1..5) are left out and described in `problems` ("line 7: ..."), as are values
// of [Follow] out of range (which then keep their defaults). Never fails.
AppRules ParseAppRules(std::string_view text, std::vector<std::string>* problems = nullptr);

// The file's text for `rules` (LF lines: a file for Linux users to write by hand too). Patterns
// that the parser would not read back (empty, overlong, blank at either end, ';' or '#'
// first, or holding '=' or a line break) and profiles outside 1..5 are left out.
std::string FormatAppRules(const AppRules& rules);

// Whether a rule pattern can be stored and read back unchanged.
bool IsStorablePattern(std::string_view pattern);

// Case-insensitive (ASCII) shell glob match of the whole name. Linear in the product of the
// two lengths whatever the pattern: no backtracking blow-up.
bool GlobMatches(std::string_view pattern, std::string_view name);

// The profile the rules choose for the window, or nothing for "keep the current profile"
// (our own and passing windows, and no match with Otherwise=0). Ignores `enabled`.
std::optional<int> ProfileForWindow(const AppRules& rules, const WindowIdentity& window);

// The rules of a file; a file that is missing gives the defaults silently, one that cannot be
// read or holds bad lines gives one warning line naming it (kestran.focus) and what it could
// read (nothing for an unreadable file).
AppRules LoadAppRules(const std::string& path);
// Writes the file with the program's atomic writer; false (and a warning line) on failure.
bool SaveAppRules(const std::string& path, const AppRules& rules);

}  // namespace kestran
