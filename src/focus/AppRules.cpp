/*
 * Turns the text of the rules file into AppRules and back, and picks a profile for a window from
 * them. LoadAppRules reads a file and gives its text to ParseAppRules, which works line by line
 * and collects a description of what it leaves out. SaveAppRules goes the other way through
 * FormatAppRules. Parser and formatter share IsStorablePattern, so a pattern that is written can
 * also be read back. ProfileForWindow tries the rules in order with GlobMatches. Nothing is kept
 * between calls.
 */
#include "focus/AppRules.h"

#include <algorithm>
#include <cctype>

#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"

namespace kestran {
namespace {

// The cast to unsigned char is needed: std::tolower is undefined for a negative char, which a
// UTF-8 byte can be.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

// The result is a view into the caller's characters, so it lives no longer than they do.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "1".."5" exactly (after trimming), else nothing.
std::optional<int> ProfileNumber(std::string_view text) {
  text = Trim(text);
  if (text.size() != 1 || text[0] < '1' || text[0] > '5') return std::nullopt;
  return text[0] - '0';
}

// The bracket expression starting at pattern[at] ('['): whether it matches c, and where the
// pattern goes on. Without a closing ']' the '[' is an ordinary character.
struct Bracket {
  bool valid = false;
  bool matches = false;
  std::size_t next = 0;
};

// Example: "[!a-c]" against 'd' sets negate, finds 'd' outside a..c and returns matches = true
// with next = 6, just past the ']'.
Bracket MatchBracket(std::string_view pattern, std::size_t at, char c) {
  std::size_t i = at + 1;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  const char lc = Lower(c);
  // `first` makes a ']' right after '[' or '[!' a member and not the end: "[]a]" matches ']' or
  // 'a'.
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    const char low = Lower(pattern[i]);
    // A '-' is a range only with a member on both sides; in "[a-]" it stands for itself. Both ends
    // are lowered like c, so "[A-F]" matches 'c'. A range that runs backwards, such as "[z-a]",
    // matches nothing.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      const char high = Lower(pattern[i + 2]);
      if (low <= lc && lc <= high) matched = true;
      i += 3;
    } else {
      if (low == lc) matched = true;
      ++i;
    }
  }
  // The pattern ended before a ']': the default Bracket has valid = false, and MatchOne then
  // compares the '[' literally.
  if (i >= pattern.size()) return {};
  return {true, matched != negate, i + 1};
}

// Whether pattern[p] matches the single character c; `next` is where the pattern goes on.
bool MatchOne(std::string_view pattern, std::size_t p, char c, std::size_t& next) {
  if (pattern[p] == '[') {
    const Bracket b = MatchBracket(pattern, p, c);
    if (b.valid) {
      next = b.next;
      return b.matches;
    }
  }
  next = p + 1;
  return pattern[p] == '?' || Lower(pattern[p]) == Lower(c);
}

void Problem(std::vector<std::string>* problems, std::size_t line, std::string_view what) {
  if (problems) problems->push_back("line " + std::to_string(line) + ": " + std::string(what));
}

}  // namespace

// Example: "*ab" against "aab" first lets the star take nothing, matches 'a', then fails on 'b'
// against the second 'a'. The star takes one character, matching goes on from n = 1, and "ab"
// fits. An empty pattern matches only an empty name.
bool GlobMatches(std::string_view pattern, std::string_view name) {
  // Greedy with one remembered star: on a mismatch the last '*' takes one more character.
  // Each star restarts only from the last one, so the work is at most |pattern| * |name|.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    std::size_t next = 0;
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && MatchOne(pattern, p, name[n], next)) {
      p = next;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up; what is left of the pattern may only be stars, which match nothing here.
  return p == pattern.size();
}

// Each test mirrors a step of ParseAppRules: it trims keys, skips lines that start with ';' or
// '#', and splits at line breaks and the first '='. A leading '[' is fine, since "[ab]*=3" ends in
// a digit and so is not taken for a section header.
bool IsStorablePattern(std::string_view pattern) {
  if (pattern.empty() || pattern.size() > kMaxRulePatternLength) return false;
  if (Trim(pattern) != pattern) return false;
  if (pattern.front() == ';' || pattern.front() == '#') return false;
  // The length 4 is given because the set holds a NUL, at which a plain literal would end.
  return pattern.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

AppRules ParseAppRules(std::string_view text, std::vector<std::string>* problems) {
  AppRules result;
  // A UTF-8 byte order mark would otherwise hide the '[' of a header on the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  enum class Section { None, Follow, Rules } section = Section::None;
  bool seenEnabled = false, seenOtherwise = false;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  // With `<=` a last line without '\n' is read too. After it, start is text.size() + 1 and the
  // loop ends; text that ends in '\n' gives one more empty line, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // A lone "[" fails the second test, so the line has at least two characters and size() - 2
    // cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view name = Trim(line.substr(1, line.size() - 2));
      section = EqualsIgnoringCase(name, "Follow")  ? Section::Follow
                : EqualsIgnoringCase(name, "Rules") ? Section::Rules
                                                    : Section::None;
      continue;
    }
    // Lines before the first header or in an unknown section are skipped without a problem being
    // noted.
    if (section == Section::None) continue;
    // Split at the first '=' as INI files are: a pattern cannot hold one.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      Problem(problems, lineNumber, "no '='");
      continue;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    if (section == Section::Follow) {
      // The first Enabled counts even when its value is bad; later ones, like unknown keys, are
      // passed over silently. Otherwise works the same way.
      if (EqualsIgnoringCase(key, "Enabled") && !seenEnabled) {
        seenEnabled = true;
        const std::string_view v = Trim(value);
        if (v == "0" || v == "1")
          result.enabled = v == "1";
        else
          Problem(problems, lineNumber, "Enabled is not 0 or 1");
      } else if (EqualsIgnoringCase(key, "Otherwise") && !seenOtherwise) {
        seenOtherwise = true;
        // 0 is tested apart because ProfileNumber takes only 1 to 5.
        if (Trim(value) == "0")
          result.otherwise = 0;
        else if (const auto n = ProfileNumber(value))
          result.otherwise = *n;
        else
          Problem(problems, lineNumber, "Otherwise is not 0..5");
      }
      continue;
    }
    const auto profile = ProfileNumber(value);
    if (!IsStorablePattern(key) || !profile) {
      Problem(problems, lineNumber, !profile ? "the profile is not 1..5" : "not a usable pattern");
      continue;
    }
    // Reached only by a usable rule beyond the bound. Parsing stops here, so a huge file adds one
    // problem and not one for each further rule.
    if (result.rules.size() >= kMaxRules) {
      Problem(problems, lineNumber, "more than " + std::to_string(kMaxRules) + " rules");
      break;
    }
    result.rules.push_back({std::string(key), *profile});
  }
  return result;
}

std::string FormatAppRules(const AppRules& rules) {
  std::string text = "[Follow]\nEnabled=";
  text += rules.enabled ? "1" : "0";
  text += "\nOtherwise=" +
          std::to_string(rules.otherwise >= 1 && rules.otherwise <= 5 ? rules.otherwise : 0);
  text += "\n[Rules]\n";
  // Counts only the rules written, so those left out do not use up kMaxRules.
  std::size_t written = 0;
  for (const auto& rule : rules.rules) {
    if (!IsStorablePattern(rule.pattern) || rule.profile < 1 || rule.profile > 5) continue;
    if (++written > kMaxRules) break;
    text += rule.pattern + "=" + std::to_string(rule.profile) + "\n";
  }
  return text;
}

std::optional<int> ProfileForWindow(const AppRules& rules, const WindowIdentity& window) {
  if (window.kind != WindowIdentity::Kind::Application) return std::nullopt;
  // Rule order goes before name order: with "*=1" ahead of "firefox=2", a window named firefox
  // gets 1. A window without names matches no rule, not even "*", and falls to `otherwise`.
  for (const auto& rule : rules.rules)
    for (const auto& name : window.names)
      if (GlobMatches(rule.pattern, name)) return rule.profile;
  if (rules.otherwise >= 1 && rules.otherwise <= 5) return rules.otherwise;
  return std::nullopt;
}

AppRules LoadAppRules(const std::string& path) {
  const FileRead read = ReadRegularFile(path);
  // A missing file is the default; one that could not be read was named by ReadRegularFile.
  if (!read.ok()) return {};
  // One NUL rejects the whole file, not just its line; the defaults returned have following
  // switched off.
  if (read.bytes.find('\0') != std::string::npos) {
    DiagWarning(DiagArea::Focus, path + ": not a text file; no application rules are used");
    return {};
  }
  std::vector<std::string> problems;
  AppRules rules = ParseAppRules(read.bytes, &problems);
  if (!problems.empty()) {
    std::string message = path + ": " + std::to_string(problems.size()) +
                          (problems.size() == 1 ? " line" : " lines") + " left out (" +
                          problems.front() + (problems.size() > 1 ? ", ..." : "") + ")";
    DiagWarning(DiagArea::Focus, message);
  }
  return rules;
}

// The new text comes from `rules` alone: comments and unusable lines in the old file are not
// carried over.
bool SaveAppRules(const std::string& path, const AppRules& rules) {
  const FileRead read = ReadRegularFile(path);
  // Never write over what could not be read first (a folder, a FIFO, another user's file).
  if (!read.ok() && read.status != FileReadStatus::Missing) return false;
  return ReplaceFileAtomically(path, FormatAppRules(rules), read.identity);
}

}  // namespace kestran
