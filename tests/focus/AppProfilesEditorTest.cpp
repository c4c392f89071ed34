/*
 * Checks the editor behind the per-application profile rules, the list of recently seen
 * applications and the texts that explain how following works. The editor starts from a set of
 * rules, answers each edit with a PatternProblem or a bool, and leaves the rules as they were when
 * it refuses. Accepted rules must survive being formatted and parsed again, because the file is
 * where they are kept. Order matters throughout, since an earlier rule can keep a later one from
 * matching.
 */
#include "focus/AppProfilesEditor.h"

#include <gtest/gtest.h>

#include <string>

#include "focus/FollowPolicy.h"

namespace kestran {
namespace {

// Following is enabled, and 0 is the "Otherwise" value. The tests rely on these three rows and
// their order, and on \"firefox\" being lower case for the duplicate checks.
AppRules ThreeRules() {
  return AppRules{true, 0, {{"steam_app_*", 5}, {"firefox", 2}, {"*.exe", 3}}};
}

// Lists the patterns in rule order, so that one comparison shows both which rules are left and
// where they stand.
std::vector<std::string> Patterns(const AppProfilesEditor& e) {
  std::vector<std::string> out;
  for (const auto& r : e.rules().rules) out.push_back(r.pattern);
  return out;
}

TEST(AppProfilesEditor, PatternsAreTakenOnlyWhenTheFileReadsThemBackUnchanged) {
  // The limits are tested from both sides: a pattern of exactly kMaxRulePatternLength is taken and
  // one character more is not. The string with a NUL is given its length, as it would otherwise
  // end at "nul".
  struct Case {
    std::string pattern;
    PatternProblem problem;
  } cases[] = {
      {"code", PatternProblem::None},
      {"  Game_*\t", PatternProblem::None},  // trimmed, as the file would trim it
      {"[!a-c]x?", PatternProblem::None},
      {"", PatternProblem::Empty},
      {" \t ", PatternProblem::Empty},
      {std::string(kMaxRulePatternLength, 'a'), PatternProblem::None},
      {std::string(kMaxRulePatternLength + 1, 'a'), PatternProblem::TooLong},
      {";game", PatternProblem::CommentStart},
      {"#game", PatternProblem::CommentStart},
      {"a=b", PatternProblem::Forbidden},
      {"two\nlines", PatternProblem::Forbidden},
      {std::string("nul\0x", 5), PatternProblem::Forbidden},
      {"FIREFOX", PatternProblem::Duplicate},  // never matches after "firefox"
  };
  for (const auto& c : cases) {
    // A new editor for each case, so an accepted pattern cannot make a later one a duplicate.
    AppProfilesEditor editor(ThreeRules());
    EXPECT_EQ(editor.Add(c.pattern, 4), c.problem) << c.pattern;
    // The three starting rules, plus one if the pattern was accepted.
    const std::size_t expected = c.problem == PatternProblem::None ? 4 : 3;
    ASSERT_EQ(editor.size(), expected) << c.pattern;
    if (c.problem == PatternProblem::None) {
      // What the dialog keeps is what the file will hold.
      std::vector<std::string> problems;
      // Parsing trims patterns, so the padded case is equal here only if the editor had trimmed it
      // on the way in.
      EXPECT_EQ(ParseAppRules(FormatAppRules(editor.rules()), &problems), editor.rules())
          << c.pattern;
      EXPECT_TRUE(problems.empty());
    }
  }
}

TEST(AppProfilesEditor, EditsReorderAndKeepTheRuleOrder) {
  AppProfilesEditor editor(ThreeRules());
  EXPECT_FALSE(editor.changed());
  // A rule may keep its own pattern when its profile changes, but not take another's.
  EXPECT_EQ(editor.Edit(1, "Firefox", 4), PatternProblem::None);
  EXPECT_EQ(editor.Edit(1, "*.EXE", 4), PatternProblem::Duplicate);
  // The first edit took effect with its new spelling, and the refused one changed neither pattern
  // nor profile.
  EXPECT_EQ(editor.rules().rules[1], (AppRule{"Firefox", 4}));
  // Moving swaps a row with its neighbour: row 2 goes to 1, and "Firefox" slides down to 2.
  EXPECT_TRUE(editor.MoveUp(2));
  EXPECT_EQ(Patterns(editor), (std::vector<std::string>{"steam_app_*", "*.exe", "Firefox"}));
  EXPECT_TRUE(editor.MoveDown(0));
  EXPECT_EQ(Patterns(editor), (std::vector<std::string>{"*.exe", "steam_app_*", "Firefox"}));
  // Rows at the ends or past them move nowhere.
  EXPECT_FALSE(editor.MoveUp(0));
  EXPECT_FALSE(editor.MoveDown(2));
  EXPECT_FALSE(editor.MoveUp(7));
  EXPECT_FALSE(editor.MoveDown(7));
  // Three rows remain, so index 3 is just past the end.
  EXPECT_FALSE(editor.Remove(3));
  EXPECT_TRUE(editor.Remove(0));
  EXPECT_EQ(Patterns(editor), (std::vector<std::string>{"steam_app_*", "Firefox"}));
  // Profiles stay 1..5 whatever a caller passes; "Otherwise" takes 0..5 only.
  EXPECT_EQ(editor.Add("x", 9), PatternProblem::None);
  // An out-of-range profile is brought to the nearest valid one, so 9 becomes 5, rather than being
  // refused.
  EXPECT_EQ(editor.rules().rules.back().profile, 5);
  editor.SetOtherwise(3);
  // Unlike a rule's profile, a bad "Otherwise" value is ignored, not clamped: after 6 and -1 the
  // earlier 3 still stands.
  editor.SetOtherwise(6);
  editor.SetOtherwise(-1);
  EXPECT_EQ(editor.rules().otherwise, 3);
  EXPECT_EQ(editor.RowText(0, LanguageMode::English), "steam_app_* \u2192 Profile 5");
  EXPECT_EQ(editor.RowText(0, LanguageMode::Chinese), "steam_app_* \u2192 配置 5");
  EXPECT_TRUE(editor.changed());
}

TEST(AppProfilesEditor, ChangedComparesWithTheRulesItWasMadeWith) {
  AppProfilesEditor editor(ThreeRules());
  // These two moves cancel out. The editor compares contents instead of remembering that something
  // was touched, so it must report no change afterwards.
  ASSERT_TRUE(editor.MoveDown(0));
  ASSERT_TRUE(editor.MoveUp(1));
  EXPECT_FALSE(editor.changed());  // moved back
  editor.SetEnabled(false);
  EXPECT_TRUE(editor.changed());
}

TEST(AppProfilesEditor, NoRuleBeyondWhatTheFileKeeps) {
  AppRules many;
  // Fills the list exactly to the limit with distinct patterns, so the next Add can fail for no
  // other reason than the count.
  for (std::size_t i = 0; i < kMaxRules; ++i) many.rules.push_back({"app" + std::to_string(i), 1});
  AppProfilesEditor editor(many);
  EXPECT_EQ(editor.Add("one_more", 1), PatternProblem::TooManyRules);
  // Editing an existing rule is still possible.
  EXPECT_EQ(editor.Edit(0, "renamed", 2), PatternProblem::None);
}

TEST(RecentApplications, NewestFirstOnceEachAndOnlyApplications) {
  using Kind = WindowIdentity::Kind;
  RecentApplications recent;
  recent.Seen({Kind::Application, {"firefox", "Firefox"}, "News"});
  recent.Seen({Kind::Application, {"code"}, "main.cpp"});
  recent.Seen({Kind::Ours, {"kestran-k510"}, ""});
  recent.Seen({Kind::Passing, {"notification"}, ""});
  recent.Seen({Kind::Application, {}, "no name"});
  recent.Seen({Kind::Application, {"Firefox"}, "Mail"});  // the same application, any case
  // Of six sightings two entries remain: the program's own window, the passing one and the one
  // without a name are skipped, and the two for Firefox are merged.
  ASSERT_EQ(recent.entries().size(), 2u);
  // The merged entry moves to the front and takes the name and title of the latest sighting.
  EXPECT_EQ(recent.entries()[0].name, "Firefox");
  EXPECT_EQ(recent.entries()[0].title, "Mail");
  EXPECT_EQ(recent.entries()[1].name, "code");
  for (std::size_t i = 0; i < RecentApplications::kMax + 5; ++i)
    recent.Seen({Kind::Application, {"app" + std::to_string(i)}, ""});
  EXPECT_EQ(recent.entries().size(), RecentApplications::kMax);
  // The numbers run from 0 to kMax + 4, so the last one seen leads and the oldest have been pushed
  // out.
  EXPECT_EQ(recent.entries().front().name, "app" + std::to_string(RecentApplications::kMax + 4));
}

TEST(FollowTexts, StatusNamesTheOneStepWhereFollowingCannotWork) {
  const struct {
    FollowStatus status;
    const char* english;
    const char* chinese;
  } cases[] = {
      {{FollowDesktop::X11, FollowState::Working}, "X11", "X11"},
      {{FollowDesktop::Wlroots, FollowState::Working}, "lists its windows", "窗口列表"},
      {{FollowDesktop::KWin, FollowState::Working}, "KDE Plasma runs", "正在运行"},
      {{FollowDesktop::KWin, FollowState::Starting}, "not reported yet", "尚未报告"},
      {{FollowDesktop::KWin, FollowState::NotReporting}, "log out and in", "注销并重新登录"},
      {{FollowDesktop::Gnome, FollowState::NeedsExtension},
       "log out and in once after installing, then enable the shipped extension",
       "然后启用随程序"},
      {{FollowDesktop::Gnome, FollowState::Working}, "extension reports", "扩展正在报告"},
      {{FollowDesktop::Other, FollowState::Unavailable}, "not available on this desktop", "不支持"},
  };
  for (const auto& c : cases) {
    // Searches for a telling fragment instead of the full sentence, so the wording around it can
    // change without breaking the test.
    EXPECT_NE(FollowStatusText(c.status, LanguageMode::English).find(c.english), std::string::npos)
        << c.english;
    EXPECT_NE(FollowStatusText(c.status, LanguageMode::Chinese).find(c.chinese), std::string::npos)
        << c.chinese;
  }
}

TEST(FollowTexts, WaitingNamesEveryHold) {
  using Hold = FollowPolicy::Hold;
  // No hold gives an empty text, not a sentence with nothing to wait for.
  EXPECT_EQ(WaitingText(0, LanguageMode::English), "");
  EXPECT_EQ(WaitingText(static_cast<int>(Hold::ButtonHeld), LanguageMode::English),
            "The next switch waits until a mouse button is released.");
  // Holds are bits joined with |, and the sentence names each one that is set.
  EXPECT_EQ(WaitingText(static_cast<int>(Hold::MacroPlaying) | static_cast<int>(Hold::UnsavedEdits),
                        LanguageMode::English),
            "The next switch waits until the macro playing ends and the window's edits are "
            "saved or undone.");
  // 7 sets the three lowest bits, and the text names three holds: button, macro and edits.
  EXPECT_EQ(WaitingText(7, LanguageMode::Chinese),
            "下一次切换将等待松开鼠标按键、正在播放的宏结束、窗口中的修改已保存或撤销。");
}

}  // namespace
}  // namespace kestran
