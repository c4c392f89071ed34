#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "focus/AppRules.h"
#include "focus/FollowStatus.h"
#include "focus/WindowIdentity.h"
#include "settings/ProgramState.h"

namespace kestran {

// The applications seen in front since the start, newest first, for picking a rule's pattern.
// Only ordinary applications count (not our own windows, notifications or an empty focus).
class RecentApplications {
 public:
  static constexpr std::size_t kMax = 30;
  struct Entry {
    std::string name;                // what a rule for it matches: its first name
    std::vector<std::string> names;  // every name, for finding an icon
    std::string title;               // the window's title when it was last in front
  };
  void Seen(const WindowIdentity& window);
  const std::deque<Entry>& entries() const { return entries_; }

 private:
  std::deque<Entry> entries_;
};

// One or two sentences for the dialog's status line: what the program sees on this desktop
// and, where it cannot see, the one thing the user must do.
std::string FollowStatusText(FollowStatus status, LanguageMode language);

// Why a switch waits, from a set of FollowPolicy::Hold bits; empty without holds.
std::string WaitingText(int holds, LanguageMode language);

// Why a pattern cannot be a rule.
enum class PatternProblem {
  None,
  Empty,
  TooLong,       // more than kMaxRulePatternLength bytes
  CommentStart,  // ';' or '#' first: the file would read a comment
  Forbidden,     // '=' or a line break
  Duplicate,     // an earlier rule has the same pattern (ignoring case): this one never matches
  TooManyRules,  // kMaxRules already
};
std::string PatternProblemText(PatternProblem problem, LanguageMode language);

// The rules as the "Application Profiles" dialog edits them: an ordered list of
// "pattern -> profile 1..5", the profile when no rule matches and the "Follow applications"
// switch. Typed patterns are trimmed; a pattern is only taken when the file can store it and
// read it back unchanged, so what the dialog shows is what the file will say.
class AppProfilesEditor {
 public:
  explicit AppProfilesEditor(AppRules rules = {});

  const AppRules& rules() const { return rules_; }
  std::size_t size() const { return rules_.rules.size(); }
  // Whether the rules differ from those it was made with.
  bool changed() const { return !(rules_ == original_); }

  // Whether `pattern` (trimmed) may be the rule in `row`, or a new rule when `row` is size().
  PatternProblem Check(std::string_view pattern, std::size_t row) const;
  // Appends a rule; nothing changes unless it gives PatternProblem::None.
  PatternProblem Add(std::string_view pattern, int profile);
  // Replaces the rule in `row`; nothing changes unless it gives PatternProblem::None.
  PatternProblem Edit(std::size_t row, std::string_view pattern, int profile);
  // False (nothing changes) for a row that does not exist or cannot move that way.
  bool Remove(std::size_t row);
  bool MoveUp(std::size_t row);
  bool MoveDown(std::size_t row);

  void SetEnabled(bool enabled) { rules_.enabled = enabled; }
  // 0: keep the current profile; 1..5: that profile. Other values are ignored.
  void SetOtherwise(int profile);

  // "steam_app_* → Profile 5", for the list and screen readers.
  std::string RowText(std::size_t row, LanguageMode language) const;

 private:
  AppRules rules_;
  AppRules original_;
};

}  // namespace kestran
