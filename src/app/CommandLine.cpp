#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace kestran {

namespace {

constexpr int kProfiles = 5;

struct Texts {
  const char* description;
  const char* help;
  const char* version;
  const char* hidden;
  const char* apply;
  const char* unknown;
  const char* unexpected;
  const char* profileArgument;
  const char* badProfile;
  const char* together;
  const char* tryHelp;
};

constexpr Texts kEnglish = {
    "Configuration program of the Tavrin K510 gaming mouse.\n"
    "Without options it opens its window and stays in the tray.",
    "Show this help and exit.",
    "Show the version and exit.",
    "Start in the tray without showing the window (automatic starts). Without a mouse, print "
    "one line and exit with status 1.",
    "Send profile N (1 to 5), or the current profile, to the mouse and exit. A running "
    "instance does the upload itself.",
    "Unknown option '%1'.",
    "Unexpected argument '%1'.",
    "Profile for --apply.",
    "'%1' is not a profile: give a number from 1 to 5.",
    "--apply and --hidden cannot be combined.",
    "Try '%1 --help'.",
};

constexpr Texts kChinese = {
    "Tavrin K510 游戏鼠标的设置程序。\n不带选项时打开窗口并常驻托盘。",
    "显示本帮助并退出。",
    "显示版本并退出。",
    "启动到托盘而不显示窗口（用于自动启动）。未连接鼠标时输出一行信息并以状态 1 退出。",
    "把配置 N（1 到 5）或当前配置发送到鼠标后退出。若程序已在运行，由它完成发送。",
    "未知选项“%1”。",
    "多余的参数“%1”。",
    "--apply 的配置编号。",
    "“%1”不是配置编号：请给出 1 到 5 的数字。",
    "--apply 与 --hidden 不能同时使用。",
    "请运行“%1 --help”查看用法。",
};

QString Tr(const char* text) {
  return QString::fromUtf8(text);
}

CommandLineRequest Failure(const Texts& t, const QString& program, const QString& message) {
  CommandLineRequest r;
  r.action = CommandLineRequest::Action::Error;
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
  parser.addOptions({help, version, hidden, apply});
  // Qt's own options (QApplication takes them out of argv later) are accepted and not shown.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name :
       {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
        "stylesheet", "session", "qwindowgeometry", "qwindowtitle", "qwindowicon", "reverse"}) {
    QCommandLineOption qt(QString::fromLatin1(name));
    if (qstrcmp(name, "reverse") != 0) qt.setValueName(QStringLiteral("value"));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }
  parser.addPositionalArgument(QStringLiteral("N"), Tr(t.profileArgument), QStringLiteral("[N]"));

  if (!parser.parse(args)) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
      const QString name = unknown.first();
      return Failure(t, program, Tr(t.unknown).arg((name.size() == 1 ? "-" : "--") + name));
    }
    return Failure(t, program, parser.errorText());
  }

  CommandLineRequest r;
  if (parser.isSet(help)) {
    r.action = CommandLineRequest::Action::Help;
    // Without an application object Qt cannot name the program in the usage line.
    r.text = parser.helpText().replace(QLatin1String("<executable_name>"), program);
    return r;
  }
  if (parser.isSet(version)) {
    r.action = CommandLineRequest::Action::Version;
    r.text = program + " " + QStringLiteral(KESTRAN_VERSION) + "\n";
    return r;
  }

  const QStringList positional = parser.positionalArguments();
  const bool applying = parser.isSet(apply);
  if (!positional.isEmpty() && (!applying || positional.size() > 1))
    return Failure(t, program, Tr(t.unexpected).arg(positional.last()));
  if (applying && parser.isSet(hidden)) return Failure(t, program, Tr(t.together));
  if (applying) {
    r.action = CommandLineRequest::Action::Apply;
    if (!positional.isEmpty()) {
      bool number = false;
      r.profile = positional.first().toInt(&number);
      if (!number || r.profile < 1 || r.profile > kProfiles)
        return Failure(t, program, Tr(t.badProfile).arg(positional.first()));
    }
    return r;
  }
  r.hidden = parser.isSet(hidden);
  return r;
}

}  // namespace kestran
