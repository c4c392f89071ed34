/*
 * Checks ParseCommandLine as a plain function: each test hands it a whole argument list, program
 * name first, with an interface language, and looks at the CommandLineRequest it returns. Two
 * tests are tables of argument lists with the expected action and flags. The others look at the
 * texts in English and Chinese, down to the width of the help. No window, mouse or settings file
 * takes part.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace kestran {
namespace {

using Action = CommandLineRequest::Action;

struct Case {
  QStringList args;  // after the program name
  Action action;
  int profile;
  bool hidden;
  const char* text;  // part of the printed text
};

// A bare --apply gives profile 0, but a typed 0 is an error, as are 6 and "two". The number may
// follow the option, be joined to it by '=' or stand before it. --help wins over --hidden, and the
// request then has hidden false. A refused line also leaves profile at 0, even after a valid
// number as in "--apply 1 2".
TEST(CommandLine, EachOptionGivesItsActionAndText) {
  const Case cases[] = {
      {{}, Action::Window, 0, false, ""},
      {{"--hidden"}, Action::Window, 0, true, ""},
      {{"--help"}, Action::Help, 0, false, "--apply"},
      {{"-h"}, Action::Help, 0, false, "--hidden"},
      {{"--hidden", "--help"}, Action::Help, 0, false, "--version"},
      {{"--version"}, Action::Version, 0, false, "kestran-k510 " KESTRAN_VERSION},
      {{"-v"}, Action::Version, 0, false, KESTRAN_VERSION},
      {{"--apply"}, Action::Apply, 0, false, ""},
      {{"--apply", "2"}, Action::Apply, 2, false, ""},
      {{"--apply=5"}, Action::Apply, 5, false, ""},
      {{"1", "--apply"}, Action::Apply, 1, false, ""},
      // Qt's own options reach QApplication untouched.
      {{"-platform", "offscreen", "--hidden"}, Action::Window, 0, true, ""},
      {{"--bogus"}, Action::Error, 0, false, "Unknown option '--bogus'."},
      {{"-x"}, Action::Error, 0, false, "Unknown option '-x'."},
      {{"--apply", "0"}, Action::Error, 0, false, "'0' is not a profile"},
      {{"--apply", "6"}, Action::Error, 0, false, "'6' is not a profile"},
      {{"--apply", "two"}, Action::Error, 0, false, "'two' is not a profile"},
      {{"--apply", "1", "2"}, Action::Error, 0, false, "Unexpected argument '2'."},
      {{"2"}, Action::Error, 0, false, "Unexpected argument '2'."},
      {{"--apply", "--hidden"}, Action::Error, 0, false, "cannot be combined"},
      {{"--version=3"}, Action::Error, 0, false, "--help"},
  };
  for (const Case& c : cases) {
    // All rows share the checks below, so the trace puts the row's arguments into a failure's
    // message.
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLineRequest r =
        ParseCommandLine(QStringList{"kestran-k510"} + c.args, LanguageMode::English);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.profile, c.profile);
    EXPECT_EQ(r.hidden, c.hidden);
    EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.text))) << r.text.toStdString();
  }
}

// --app-profiles has no action of its own: it is a flag on a normal window start. It excludes
// --hidden and --apply and takes no number, and a refused line must leave the flag false.
TEST(CommandLine, AppProfilesOpensTheDialogOfAWindowStart) {
  const struct {
    QStringList args;
    Action action;
    bool appProfiles;
  } cases[] = {
      {{"--app-profiles"}, Action::Window, true},
      {{}, Action::Window, false},
      {{"--app-profiles", "--hidden"}, Action::Error, false},
      {{"--apply", "2", "--app-profiles"}, Action::Error, false},
      {{"--app-profiles", "3"}, Action::Error, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLineRequest r =
        ParseCommandLine(QStringList{"kestran-k510"} + c.args, LanguageMode::English);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.appProfiles, c.appProfiles);
  }
  EXPECT_TRUE(ParseCommandLine({"kestran-k510", "--help"}, LanguageMode::English)
                  .text.contains("--app-profiles"));
}

TEST(CommandLine, ErrorsPointToHelp) {
  const CommandLineRequest r = ParseCommandLine({"kestran-k510", "--bogus"}, LanguageMode::English);
  EXPECT_TRUE(r.text.endsWith("Try 'kestran-k510 --help'.")) << r.text.toStdString();
}

TEST(CommandLine, TextsFollowTheInterfaceLanguage) {
  const CommandLineRequest error =
      ParseCommandLine({"kestran-k510", "--bogus"}, LanguageMode::Chinese);
  // The message must open the text, as the hint about --help is expected at its end.
  EXPECT_TRUE(error.text.startsWith(QString::fromUtf8("未知选项“--bogus”。")))
      << error.text.toStdString();
  const CommandLineRequest help =
      ParseCommandLine({"kestran-k510", "--help"}, LanguageMode::Chinese);
  EXPECT_TRUE(help.text.contains(QString::fromUtf8("启动到托盘"))) << help.text.toStdString();
  // Qt's options are accepted but not listed.
  EXPECT_FALSE(help.text.contains("platform"));
}

// Terminal columns, counted independently of the program: CJK characters take two.
int Columns(const QString& line) {
  int n = 0;
  // toUcs4 gives one element per code point, so a surrogate pair is not counted twice. "启动 -h"
  // gives 2 + 2 + 1 + 1 + 1 = 7.
  for (const char32_t c : line.toUcs4()) n += c >= 0x2E80 && c <= 0xFFEF ? 2 : 1;
  return n;
}

// The help fits an 80-column terminal in both languages, no option text is lost to the
// wrapping, and Chinese help has Qt's headings in Chinese (Qt's own translations).
TEST(CommandLine, HelpFitsEightyColumnsAndHeadingsFollowTheLanguage) {
  const struct {
    LanguageMode language;
    const char* hidden;  // the --hidden text, whole
    bool englishHeadings;
  } cases[] = {
      {LanguageMode::English,
       "Start in the tray without showing the window (automatic starts). Without a mouse, print "
       "one line and exit with status 1.",
       true},
      {LanguageMode::Chinese,
       "启动到托盘而不显示窗口（用于自动启动）。未连接鼠标时输出一行信息并以状态 1 退出。", false},
  };
  for (const auto& c : cases) {
    const QString help = ParseCommandLine({"kestran-k510", "--help"}, c.language).text;
    SCOPED_TRACE(help.toStdString());
    // Undoes the wrapping, so that the option's text can be searched for in one piece.
    QString joined;
    for (const QString& line : help.split('\n')) {
      EXPECT_LE(Columns(line), 80) << line.toStdString();
      joined += line.trimmed();
    }
    QString whole = QString::fromUtf8(c.hidden);
    if (c.englishHeadings) {
      joined = help.simplified();  // English breaks at spaces
      whole = whole.simplified();
    } else {
      // A Chinese line can break between two characters, where no space was, or at a space, which
      // the trimming drops. Without spaces on either side both cases compare equal: "状态 1 退出"
      // becomes "状态1退出".
      whole.remove(' ');
      joined.remove(' ');
    }
    EXPECT_TRUE(joined.contains(whole));
    // Checked both ways: English help must have all four, and Chinese help none, as one left over
    // would be an untranslated heading.
    for (const char* heading : {"Usage:", "Options:", "Arguments:", "[options]"})
      EXPECT_EQ(help.contains(QLatin1String(heading)), c.englishHeadings) << heading;
    EXPECT_TRUE(help.contains("kestran-k510"));
    for (const char* option : {"-h, --help", "-v, --version", "--hidden", "--apply"})
      EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
  }
}

}  // namespace
}  // namespace kestran
