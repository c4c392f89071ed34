/*
 * Checks app rules all the way from pattern to profile: glob matching, reading and writing the
 * rule text, choosing a profile for a window, and the file on disk. Parser and formatter are
 * tested against each other, so a limit changed in one must change in the other. Profiles in rules
 * run from 1 to 5; an Otherwise of 0 chooses none. Unusable input leaves defaults or fewer rules.
 */
#include "focus/AppRules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/TempDir.h"

namespace kestran {
namespace {

// Case is ignored even inside a bracket set, so [a-c]x accepts Bx. A ] right after the opening
// bracket belongs to the set, so []]x matches ]x.
TEST(GlobMatches, ShellGlobsIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"firefox", "firefox", true},
      {"firefox", "Firefox", true},
      {"FIREFOX", "firefox", true},
      {"firefox", "firefox-esr", false},  // the whole name, not a prefix
      {"firefox*", "firefox-esr", true},
      {"steam_app_*", "steam_app_1091500", true},
      {"steam_app_*", "steam_proton", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"g?me.exe", "Game.EXE", true},
      {"*.exe", "Cyberpunk2077.exe", true},
      {"*.exe", "cyberpunk2077.exe.bak", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"[Ss]team", "steam", true},
      {"[a-c]x", "Bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[]]x", "]x", true},
      {"[abc", "[abc", true},  // no closing bracket: an ordinary '['
      {"org.mozilla.*", "org.mozilla.firefox", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GlobMatches(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// Both patterns end in b while the name is all a's, so neither can match. The first is *a, 59 more
// stars and b.
TEST(GlobMatches, HostilePatternsStayCheap) {
  // A backtracking matcher needs exponential time here; this one needs |p| * |n| steps.
  const std::string pattern = std::string(60, '*').replace(1, 0, "a") + "b";
  std::string starry;
  for (int i = 0; i < 120; ++i) starry += "a*";
  const std::string name(kMaxRulePatternLength, 'a');
  EXPECT_FALSE(GlobMatches(pattern, name));
  EXPECT_FALSE(GlobMatches(starry + "b", name));
}

TEST(ParseAppRules, ReadsTheDocumentedFileInOrder) {
  // Neither the byte order mark nor the CRs may end up in a key or value. The \xBF escape ends at
  // [ because that is no hex digit; a digit or a letter from a to f there would be read into it.
  const AppRules rules = ParseAppRules(
      "\xEF\xBB\xBF[Follow]\r\nEnabled=1\r\nOtherwise=3\r\n; a comment\r\n[Rules]\r\n"
      "steam_app_*=5\r\nfirefox = 2\r\n[Ss]team=4\r\n");
  EXPECT_TRUE(rules.enabled);
  EXPECT_EQ(rules.otherwise, 3);
  ASSERT_EQ(rules.rules.size(), 3u);
  EXPECT_EQ(rules.rules[0], (AppRule{"steam_app_*", 5}));
  EXPECT_EQ(rules.rules[1], (AppRule{"firefox", 2}));
  EXPECT_EQ(rules.rules[2], (AppRule{"[Ss]team", 4}));
}

TEST(ParseAppRules, BadLinesAreLeftOutAndNamed) {
  std::vector<std::string> problems;
  const AppRules rules = ParseAppRules(
      "[follow]\nenabled=2\notherwise=9\n[rules]\nnothing here\ngame=0\ngame=6\ngame=x\n"
      "=1\nkept=1\n[Other]\nignored=3\n",
      &problems);
  EXPECT_FALSE(rules.enabled);
  EXPECT_EQ(rules.otherwise, 0);
  ASSERT_EQ(rules.rules.size(), 1u);
  EXPECT_EQ(rules.rules[0], (AppRule{"kept", 1}));
  // Seven: enabled=2, otherwise=9, the line without =, profiles 0, 6 and x, and the empty pattern.
  // The entry under the unknown section [Other] is skipped without a report.
  ASSERT_EQ(problems.size(), 7u);
  // rfind from position 0 can match only at the start, which makes this a prefix test; lines count
  // from 1.
  EXPECT_EQ(problems[0].rfind("line 2: ", 0), 0u) << problems[0];
}

TEST(ParseAppRules, AHostileFileIsBounded) {
  std::string text = "[Rules]\n" + std::string(kMaxRulePatternLength + 1, 'x') + "=1\n";
  for (std::size_t i = 0; i < kMaxRules + 10; ++i) text += "app" + std::to_string(i) + "=2\n";
  std::vector<std::string> problems;
  const AppRules rules = ParseAppRules(text, &problems);
  EXPECT_EQ(rules.rules.size(), kMaxRules);
  // With app0 in front, the overlong line has used up no slot.
  EXPECT_EQ(rules.rules.front().pattern, "app0");
  EXPECT_EQ(problems.size(), 2u);  // the overlong pattern, then the first rule past the bound
}

TEST(FormatAppRules, RoundTripsAndDropsWhatCannotBeReadBack) {
  AppRules rules;
  rules.enabled = true;
  rules.otherwise = 2;
  rules.rules = {{"steam_app_*", 5}, {"[Ss]team", 1}, {"a=b", 3}, {" padded", 3}, {"", 1},
                 {"x\ny", 1},        {"#hash", 1},    {"six", 6}, {"ok", 4}};
  const AppRules back = ParseAppRules(FormatAppRules(rules));
  AppRules expected = rules;
  // Dropped are the patterns with =, a leading blank, a line break or a leading #, the empty one,
  // and profile 6. [Ss]team stays, although it starts like a section header.
  expected.rules = {{"steam_app_*", 5}, {"[Ss]team", 1}, {"ok", 4}};
  EXPECT_EQ(back, expected);
  EXPECT_EQ(FormatAppRules(rules).rfind("[Follow]\nEnabled=1\nOtherwise=2\n[Rules]\n", 0), 0u);
}

// Rule order outranks name order: for firefox, org.mozilla.firefox the third rule gives 2,
// although the fourth matches the first name and would give 3.
TEST(ProfileForWindow, FirstMatchingRuleOverAllNamesThenOtherwise) {
  AppRules rules;
  rules.rules = {{"steam_app_*", 5}, {"*.exe", 4}, {"org.mozilla.firefox", 2}, {"firefox", 3}};
  auto app = [](std::vector<std::string> names) {
    return WindowIdentity{WindowIdentity::Kind::Application, std::move(names), {}};
  };
  struct Case {
    WindowIdentity window;
    int otherwise;
    std::optional<int> profile;
  } cases[] = {
      // Proton: WM_CLASS steam_app_N, and the .exe from the command line; the first rule wins
      {app({"steam_app_1091500", "Cyberpunk2077.exe", "wine64-preloader"}), 0, 5},
      {app({"wine64-preloader", "Game.EXE"}), 0, 4},
      // Flatpak: the app id is one of the names; the earlier rule wins over a later one that
      // matches an earlier name
      {app({"firefox", "org.mozilla.firefox"}), 0, 2},
      {app({"gedit"}), 0, std::nullopt},
      {app({"gedit"}), 1, 1},
      {app({}), 3, 3},
      {WindowIdentity{WindowIdentity::Kind::Ours, {"firefox"}, {}}, 1, std::nullopt},
      {WindowIdentity{WindowIdentity::Kind::Passing, {"firefox"}, {}}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    rules.otherwise = c.otherwise;
    EXPECT_EQ(ProfileForWindow(rules, c.window), c.profile) << c.window.DisplayName();
  }
}

TEST(AppRulesFile, SavesAtomicallyAndReadsBack) {
  test::TempDir dir;
  const std::string path = dir / kAppRulesFileName;
  EXPECT_EQ(LoadAppRules(path), AppRules{});  // missing: the defaults
  AppRules rules{true, 0, {{"firefox", 2}}};
  ASSERT_TRUE(SaveAppRules(path, rules));
  EXPECT_EQ(LoadAppRules(path), rules);
}

TEST(AppRulesFile, OddFilesGiveNoRulesAndAreNotWrittenOver) {
  test::TempDir dir;
  // A folder in the file's place.
  const std::string folder = dir / "folder.ini";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(LoadAppRules(folder), AppRules{});
  EXPECT_FALSE(SaveAppRules(folder, AppRules{true, 1, {}}));
  // A FIFO: neither read nor write may block.
  const std::string fifo = dir / "fifo.ini";
  // Nothing opens the other end, so a blocking open() would hang the test here instead of failing
  // it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(LoadAppRules(fifo), AppRules{});
  EXPECT_FALSE(SaveAppRules(fifo, AppRules{true, 1, {}}));
  // Binary data.
  const std::string binary = dir.Write("binary.ini", std::string("[Follow]\nEnabled=1\0x", 20));
  // The length 20 keeps the zero byte and the x behind it. Enabled=1 comes before that byte, yet
  // the whole file must be refused.
  EXPECT_EQ(LoadAppRules(binary), AppRules{});
}

}  // namespace
}  // namespace kestran
