/*
 * Turns the program's arguments into one request for the caller to act on; nothing here prints or
 * exits. The language picks a table of texts, the arguments are parsed, and then help, version,
 * conflicts between options and the profile number are checked in that order, the first match
 * deciding the result. Help is laid out by the code here instead of by Qt, because Chinese
 * characters take two terminal columns and have no spaces to break at. Errors come back as a
 * request too, carrying the message.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>

#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {

// Bounds the number after --apply. The texts below spell out "1 to 5" themselves and have to
// change with it.
constexpr int kProfiles = 5;

// Both language tables fill this by position, and with all fields of one type a swapped pair still
// compiles. A new field needs its text at the same place in both tables.
struct Texts {
  const char* description;
  const char* help;
  const char* version;
  const char* hidden;
  const char* apply;
  const char* appProfiles;
  const char* unknown;
  const char* unexpected;
  const char* profileArgument;
  const char* badProfile;
  const char* together;
  const char* appProfilesTogether;
  const char* tryHelp;
};

// Neighbouring literals without a comma join into one text, so a lost comma shifts every later
// field. Each %1 is filled in by the code that uses the text.
constexpr Texts kEnglish = {
    "Configuration program of the Tavrin K510 gaming mouse.\n"
    "Without options it opens its window and stays in the tray.",
    "Show this help and exit.",
    "Show the version and exit.",
    "Start in the tray without showing the window (automatic starts). Without a mouse, print "
    "one line and exit with status 1.",
    "Send profile N (1 to 5), or the current profile, to the mouse and exit. A running "
    "instance does the upload itself.",
    "Open the \"Application Profiles\" dialog (the profiles that follow the application in "
    "front): in the running instance, or in this start.",
    "Unknown option '%1'.",
    "Unexpected argument '%1'.",
    "Profile for --apply.",
    "'%1' is not a profile: give a number from 1 to 5.",
    "--apply and --hidden cannot be combined.",
    "--app-profiles cannot be combined with --apply or --hidden.",
    "Try '%1 --help'.",
};

constexpr Texts kChinese = {
    "Tavrin K510 游戏鼠标的设置程序。\n不带选项时打开窗口并常驻托盘。",
    "显示本帮助并退出。",
    "显示版本并退出。",
    "启动到托盘而不显示窗口（用于自动启动）。未连接鼠标时输出一行信息并以状态 1 退出。",
    "把配置 N（1 到 5）或当前配置发送到鼠标后退出。若程序已在运行，由它完成发送。",
    "打开“应用程序配置”对话框（随前台应用程序切换的配置）：在已运行的程序中打开，或由本次启动打开"
    "。",
    "未知选项“%1”。",
    "多余的参数“%1”。",
    "--apply 的配置编号。",
    "“%1”不是配置编号：请给出 1 到 5 的数字。",
    "--apply 与 --hidden 不能同时使用。",
    "--app-profiles 不能与 --apply 或 --hidden 同时使用。",
    "请运行“%1 --help”查看用法。",
};

QString Tr(const char* text) {
  return QString::fromUtf8(text);
}

// Columns a terminal gives a character: East Asian wide and full-width characters take two.
int Columns(char32_t c) {
  // For example U+914D lies in 0x2E80 to 0xA4CF and counts 2, while a Latin letter falls through
  // to 1.
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

int DisplayColumns(const QString& text) {
  int columns = 0;
  // UCS-4 makes a surrogate pair one character, so it is measured once. "配置 N" gives 2 + 2 + 1 + 1
  // = 6.
  for (const char32_t c : text.toUcs4()) columns += Columns(c);
  return columns;
}

// Closing punctuation never begins a line.
bool ClosesText(char32_t c) {
  // The range test comes before the cast, which would otherwise cut a larger code point down to 16
  // bits and could match an unrelated mark.
  return c <= 0xFFFF && QStringView(u"，。、；：？！）」』”’》〉】,.;:?!)")
                            .contains(QChar(static_cast<char16_t>(c)));
}

// Words (runs between spaces) and single wide characters: the places a line may break.
QStringList BreakUnits(const QString& text) {
  // Joined together, the units give the text back unchanged. "退出。再" becomes "退", "出。", "再", and "a
  // bc" becomes "a", " ", "bc".
  QStringList units;
  QString current;
  for (const char32_t c : text.toUcs4()) {
    const QString ch = QString::fromUcs4(&c, 1);
    if (c == U' ') {
      if (!current.isEmpty()) units << current;
      units << ch;
      current.clear();
    } else if (Columns(c) == 2 && !ClosesText(c)) {
      if (!current.isEmpty()) units << current;
      // Held back rather than added at once, so that closing punctuation or narrow characters that
      // follow stay attached to it.
      current = ch;
    } else {
      current += ch;
    }
  }
  if (!current.isEmpty()) units << current;
  return units;
}

// Lines of at most `width` terminal columns (a longer single word stays whole).
QStringList Wrap(const QString& text, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    QString line;
    int used = 0;
    for (const QString& unit : BreakUnits(paragraph)) {
      const int w = DisplayColumns(unit);
      // With width 10, "hello world" breaks before "world", as 6 + 5 is 11. The test on used lets
      // an overlong unit stand on an empty line instead of leaving a blank one before it.
      if (used + w > width && used > 0) {
        lines << line.trimmed();
        line.clear();
        used = 0;
        // A space that falls on the break is dropped, so the next line starts with a word.
        if (unit == QLatin1String(" ")) continue;
      }
      line += unit;
      used += w;
    }
    // Added even when empty: a blank paragraph keeps its line, and a row without a description
    // still prints its name.
    lines << line.trimmed();
  }
  return lines;
}

// Qt's own text for a heading of the help, in Chinese from Qt's translations when they are
// installed (the English text otherwise). No application object is needed.
QString QtText(const char* source, bool english) {
  // Loaded once, at the first call, and kept until the process ends. It is asked directly and
  // never installed, so other Qt texts are unaffected.
  static QTranslator* chinese = [] {
    auto* t = new QTranslator;
    if (!t->load(QStringLiteral("qtbase_zh_CN"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      qCDebug(LogCategory(DiagArea::App))
          << "Qt's Chinese translations are not installed: --help keeps Qt's English headings";
    return t;
  }();
  const QString translated = english ? QString() : chinese->translate("QCommandLineParser", source);
  // An empty translation covers English, a failed load and a missing entry alike.
  return translated.isEmpty() ? QString::fromLatin1(source) : translated;
}

// The help, laid out for an 80-column terminal: option names, then their texts wrapped in a
// column of their own.
QString HelpText(const QString& program, const Texts& t, bool english,
                 const QList<QCommandLineOption>& options, const QString& argument) {
  constexpr int kWidth = 80;
  QList<QPair<QString, QString>> rows;
  for (const QCommandLineOption& o : options) {
    QStringList names;
    for (const QString& n : o.names()) names << (n.size() == 1 ? "-" : "--") + n;
    rows.append({names.join(QLatin1String(", ")), o.description()});
  }
  // Starting from the argument's name gives the options and arguments tables the same text column.
  int nameWidth = DisplayColumns(argument);
  for (const auto& row : rows) nameWidth = std::max(nameWidth, DisplayColumns(row.first));
  // Two blanks before the name and two after. The longest name, "--app-profiles", has 14 columns,
  // so texts start after 18 and get 62 of the 80.
  const int indent = 2 + nameWidth + 2;
  auto table = [&](const QList<QPair<QString, QString>>& entries) {
    QString out;
    for (const auto& [name, description] : entries) {
      const QStringList lines = Wrap(description, kWidth - indent);
      for (int i = 0; i < lines.size(); ++i) {
        const QString head = i == 0 ? "  " + name : QString();
        // Padding is counted in columns, not characters. "  --apply" takes 9 and gets 9 blanks; a
        // continuation line has no head and gets all 18.
        out += head + QString(indent - DisplayColumns(head), ' ') + lines[i] + "\n";
      }
    }
    return out;
  };
  QString text =
      QtText("Usage: %1", english).arg(program + " " + QtText("[options]", english) + " [N]") +
      "\n";
  for (const QString& line : Wrap(Tr(t.description), kWidth)) text += line + "\n";
  text += "\n" + QtText("Options:", english) + "\n" + table(rows);
  text += "\n" + QtText("Arguments:", english) + "\n" + table({{argument, Tr(t.profileArgument)}});
  return text;
}

CommandLineRequest Failure(const Texts& t, const QString& program, const QString& message) {
  CommandLineRequest r;
  r.action = CommandLineRequest::Action::Error;
  // Only the hint goes through arg() here, so a %1 typed by the user inside the message stays as
  // typed.
  r.text = message + "\n" + Tr(t.tryHelp).arg(program);
  return r;
}

}  // namespace

CommandLineRequest ParseCommandLine(const QStringList& arguments, LanguageMode language) {
  const Texts& t = IsEnglish(language) ? kEnglish : kChinese;
  const QString program = QStringLiteral("kestran-k510");
  // "--apply=N" is the same as "--apply N".
  QStringList args;
  for (const QString& a : arguments) {
    if (a.startsWith(QLatin1String("--apply="))) {
      // The option is declared without a value, which lets a bare --apply mean the current
      // profile. The number therefore travels as a positional argument: "--apply=3" becomes
      // "--apply" and "3".
      args << QStringLiteral("--apply") << a.mid(8);
    } else {
      args << a;
    }
  }

  QCommandLineParser parser;
  parser.setApplicationDescription(Tr(t.description));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Tr(t.help));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, Tr(t.version));
  const QCommandLineOption hidden(QStringLiteral("hidden"), Tr(t.hidden));
  const QCommandLineOption apply(QStringLiteral("apply"), Tr(t.apply));
  const QCommandLineOption appProfiles(QStringLiteral("app-profiles"), Tr(t.appProfiles));
  parser.addOptions({help, version, hidden, apply, appProfiles});
  // Qt's own options (QApplication takes them out of argv later) are accepted and not shown.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name :
       {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
        "stylesheet", "session", "qwindowgeometry", "qwindowtitle", "qwindowicon", "reverse"}) {
    QCommandLineOption qt(QString::fromLatin1(name));
    // With a value name the parser also consumes the next argument. Otherwise the "xcb" of
    // "-platform xcb" would be reported as unexpected.
    if (qstrcmp(name, "reverse") != 0) qt.setValueName(QStringLiteral("value"));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }
  parser.addPositionalArgument(QStringLiteral("N"), Tr(t.profileArgument), QStringLiteral("[N]"));

  // parse() only reports failure, where process() would print and exit by itself. An unknown
  // option is an error even next to --help.
  if (!parser.parse(args)) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
      const QString name = unknown.first();
      return Failure(t, program, Tr(t.unknown).arg((name.size() == 1 ? "-" : "--") + name));
    }
    // Known options used wrongly end here, such as one lacking its value, with Qt's own wording.
    return Failure(t, program, parser.errorText());
  }

  CommandLineRequest r;
  // Tested before the arguments and combinations, so "--help 7" still shows the help.
  if (parser.isSet(help)) {
    r.action = CommandLineRequest::Action::Help;
    r.text = HelpText(program, t, IsEnglish(language), {help, version, hidden, apply, appProfiles},
                      QStringLiteral("N"));
    return r;
  }
  if (parser.isSet(version)) {
    r.action = CommandLineRequest::Action::Version;
    r.text = program + " " + QStringLiteral(KESTRAN_VERSION) + "\n";
    return r;
  }

  const QStringList positional = parser.positionalArguments();
  const bool applying = parser.isSet(apply);
  // A number is accepted only with --apply, and only one. "--apply 2 3" names "3" in the message.
  if (!positional.isEmpty() && (!applying || positional.size() > 1))
    return Failure(t, program, Tr(t.unexpected).arg(positional.last()));
  if (parser.isSet(appProfiles) && (applying || parser.isSet(hidden)))
    return Failure(t, program, Tr(t.appProfilesTogether));
  if (applying && parser.isSet(hidden)) return Failure(t, program, Tr(t.together));
  if (applying) {
    r.action = CommandLineRequest::Action::Apply;
    if (!positional.isEmpty()) {
      bool number = false;
      r.profile = positional.first().toInt(&number);
      // Text that is no integer, or too large for one, clears number; 0 and 6 fail the range. "-1"
      // never gets here, since the parser takes it for an unknown option. Without a number,
      // profile stays 0.
      if (!number || r.profile < 1 || r.profile > kProfiles)
        return Failure(t, program, Tr(t.badProfile).arg(positional.first()));
    }
    return r;
  }
  // The action is still Window here, and the checks above ensure that at most one of these two
  // flags is set.
  r.hidden = parser.isSet(hidden);
  r.appProfiles = parser.isSet(appProfiles);
  return r;
}

}  // namespace kestran
