/*
 * Keeps the data behind the application rules and words the messages about them in English or
 * Chinese. AppProfilesEditor works on its own copy of the rules: Add and Edit send a typed pattern
 * through Check and store it trimmed only when no problem comes back, and PatternProblemText puts
 * a returned problem into words. RecentApplications separately collects the windows seen in front.
 * The other text functions turn a follow state or a set of holds into a sentence and keep no
 * state.
 */
#include "focus/AppProfilesEditor.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "focus/FollowPolicy.h"

namespace kestran {
namespace {

// Only spaces and tabs go; a line break stays for Check to judge. The result is a view into the
// caller's text, so it must not outlive it.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Texts of different length are never equal. The casts matter because std::tolower is undefined
// for negative char values, which UTF-8 bytes can be; bytes are folded one by one, so a letter of
// several bytes is not folded as a whole.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Out-of-range numbers move to the nearest profile: 0 becomes 1 and 9 becomes 5.
int ValidProfile(int profile) {
  return std::clamp(profile, 1, 5);
}

}  // namespace

void RecentApplications::Seen(const WindowIdentity& window) {
  if (window.kind != WindowIdentity::Kind::Application) return;
  std::string name = window.DisplayName();
  if (name.empty()) return;
  // An application seen again loses its old entry and comes back in front with its new title, so a
  // name is listed once whatever its case.
  std::erase_if(entries_, [&](const Entry& e) { return SameIgnoringCase(e.name, name); });
  entries_.push_front({std::move(name), window.names, window.title});
  // Only one entry was added, so one removal is enough: with 30 kept, a new name makes 31 and the
  // oldest goes.
  if (entries_.size() > kMax) entries_.pop_back();
}

std::string FollowStatusText(FollowStatus status, LanguageMode language) {
  const bool en = IsEnglish(language);
  switch (status.state) {
    case FollowState::Working:
      switch (status.desktop) {
        case FollowDesktop::X11:
          return en ? "This X11 desktop tells which window is in front: rules can follow it."
                    : "此 X11 桌面会告知前台窗口：规则可以跟随它。";
        case FollowDesktop::Wlroots:
          return en ? "This Wayland compositor lists its windows: rules can follow the one in "
                      "front."
                    : "此 Wayland 合成器提供窗口列表：规则可以跟随前台窗口。";
        case FollowDesktop::KWin:
          return en ? "KDE Plasma runs this program's window script: rules can follow the "
                      "window in front."
                    : "KDE Plasma 正在运行本程序的窗口脚本：规则可以跟随前台窗口。";
        case FollowDesktop::Gnome:
          return en ? "The GNOME Shell extension reports the window in front: rules can follow "
                      "it."
                    : "GNOME Shell 扩展正在报告前台窗口：规则可以跟随它。";
        case FollowDesktop::Other:
          return en ? "This desktop tells which window is in front: rules can follow it."
                    : "此桌面会告知前台窗口：规则可以跟随它。";
      }
      // Reached only by a desktop value with no case above; it then gets the closing text, as
      // Unavailable does.
      break;
    case FollowState::Starting:
      return en ? "KDE Plasma was asked to run this program's window script; it has not "
                  "reported yet."
                : "已请求 KDE Plasma 运行本程序的窗口脚本，它尚未报告。";
    case FollowState::NotReporting:
      return en ? "KDE Plasma loaded this program's window script, but it never reported the "
                  "window in front: log out and in, then start the program again."
                : "KDE Plasma 已加载本程序的窗口脚本，但它从未报告前台窗口：请注销并重新登录，"
                  "然后再次启动本程序。";
    case FollowState::NeedsExtension:
      return en ? "GNOME Shell tells programs the window in front only through an extension: "
                  "log out and in once after installing, then enable the shipped extension."
                : "GNOME Shell 只能通过扩展告知前台窗口：安装后请注销并重新登录一次，然后启用随程序"
                  "提供的扩展。";
    case FollowState::Unavailable:
      break;
  }
  return en ? "Following applications is not available on this desktop: it tells no program "
              "which window is in front."
            : "此桌面不支持跟随应用程序：它不向任何程序告知前台窗口。";
}

std::string WaitingText(int holds, LanguageMode language) {
  if (holds == 0) return {};
  const bool en = IsEnglish(language);
  std::vector<std::string> reasons;
  // Several bits can be set at once; their reasons are listed in this fixed order.
  if (holds & static_cast<int>(FollowPolicy::Hold::ButtonHeld))
    reasons.push_back(en ? "a mouse button is released" : "松开鼠标按键");
  if (holds & static_cast<int>(FollowPolicy::Hold::MacroPlaying))
    reasons.push_back(en ? "the macro playing ends" : "正在播放的宏结束");
  if (holds & static_cast<int>(FollowPolicy::Hold::UnsavedEdits))
    reasons.push_back(en ? "the window's edits are saved or undone" : "窗口中的修改已保存或撤销");
  std::string text = en ? "The next switch waits until " : "下一次切换将等待";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    // With three reasons, the second follows a comma and the third an "and": "A, B and C"; two
    // give "A and B". Chinese uses the same mark throughout.
    if (i > 0) text += en ? (i + 1 == reasons.size() ? " and " : ", ") : "、";
    text += reasons[i];
  }
  return text + (en ? "." : "。");
}

std::string PatternProblemText(PatternProblem problem, LanguageMode language) {
  const bool en = IsEnglish(language);
  switch (problem) {
    case PatternProblem::None:
      return {};
    case PatternProblem::Empty:
      return en ? "Type an application name or pattern, or pick an application."
                : "请输入应用程序名称或模式，或选择一个应用程序。";
    case PatternProblem::TooLong:
      return en ? "The pattern is longer than " + std::to_string(kMaxRulePatternLength) +
                      " characters."
                : "模式超过 " + std::to_string(kMaxRulePatternLength) + " 个字符。";
    case PatternProblem::CommentStart:
      return en ? "A pattern cannot begin with ';' or '#'." : "模式不能以“;”或“#”开头。";
    case PatternProblem::Forbidden:
      return en ? "A pattern cannot contain '=' or a line break." : "模式不能包含“=”或换行。";
    case PatternProblem::Duplicate:
      return en ? "Another rule has this pattern already." : "已有另一条规则使用此模式。";
    case PatternProblem::TooManyRules:
      return en ? "No more rules can be added." : "无法再添加规则。";
  }
  return {};
}

// original_ copies rules_, not the parameter, which has been moved from by then; this relies on
// rules_ being declared first.
AppProfilesEditor::AppProfilesEditor(AppRules rules)
    : rules_(std::move(rules)), original_(rules_) {}

PatternProblem AppProfilesEditor::Check(std::string_view pattern, std::size_t row) const {
  pattern = Trim(pattern);
  // Tested before the first character is looked at, as front() needs a text that is not empty.
  if (pattern.empty()) return PatternProblem::Empty;
  if (pattern.size() > kMaxRulePatternLength) return PatternProblem::TooLong;
  if (pattern.front() == ';' || pattern.front() == '#') return PatternProblem::CommentStart;
  if (!IsStorablePattern(pattern)) return PatternProblem::Forbidden;
  // The row being edited is skipped, so a rule can keep its pattern or change only its case.
  for (std::size_t i = 0; i < rules_.rules.size(); ++i)
    if (i != row && SameIgnoringCase(rules_.rules[i].pattern, pattern))
      return PatternProblem::Duplicate;
  // Only a new rule can exceed the limit; a full list can still be edited.
  if (row >= rules_.rules.size() && rules_.rules.size() >= kMaxRules)
    return PatternProblem::TooManyRules;
  return PatternProblem::None;
}

PatternProblem AppProfilesEditor::Add(std::string_view pattern, int profile) {
  // size() is no existing row, so Check compares the pattern with each rule and applies the limit.
  const PatternProblem problem = Check(pattern, rules_.rules.size());
  // Check trimmed only its own view, so the text is trimmed again for storing.
  if (problem == PatternProblem::None)
    rules_.rules.push_back({std::string(Trim(pattern)), ValidProfile(profile)});
  return problem;
}

PatternProblem AppProfilesEditor::Edit(std::size_t row, std::string_view pattern, int profile) {
  // A row past the end becomes a new rule at the end of the list instead of an error.
  if (row >= rules_.rules.size()) return Add(pattern, profile);
  const PatternProblem problem = Check(pattern, row);
  if (problem == PatternProblem::None)
    rules_.rules[row] = {std::string(Trim(pattern)), ValidProfile(profile)};
  return problem;
}

bool AppProfilesEditor::Remove(std::size_t row) {
  if (row >= rules_.rules.size()) return false;
  // Later rules move up by one, so row numbers that a caller still holds for them no longer fit.
  rules_.rules.erase(rules_.rules.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

bool AppProfilesEditor::MoveUp(std::size_t row) {
  if (row == 0 || row >= rules_.rules.size()) return false;
  std::swap(rules_.rules[row - 1], rules_.rules[row]);
  return true;
}

bool AppProfilesEditor::MoveDown(std::size_t row) {
  if (row + 1 >= rules_.rules.size()) return false;
  std::swap(rules_.rules[row], rules_.rules[row + 1]);
  return true;
}

void AppProfilesEditor::SetOtherwise(int profile) {
  // Not clamped like a rule's profile, since 0 has its own meaning here; 7 leaves the old value in
  // place.
  if (profile >= 0 && profile <= 5) rules_.otherwise = profile;
}

std::string AppProfilesEditor::RowText(std::size_t row, LanguageMode language) const {
  if (row >= rules_.rules.size()) return {};
  const AppRule& rule = rules_.rules[row];
  return rule.pattern + " \u2192 " + (IsEnglish(language) ? "Profile " : "配置 ") +
         std::to_string(rule.profile);
}

}  // namespace kestran
