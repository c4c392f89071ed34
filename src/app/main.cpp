#include <malloc.h>
#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/AppProfilesDialog.h"
#include "app/CommandLine.h"
#include "app/DriverCore.h"
#include "app/ExitSignals.h"
#include "app/FollowApplications.h"
#include "app/MainWindow.h"
#include "app/ProfileApply.h"
#include "app/ProgramFolders.h"
#include "app/SingleInstance.h"
#include "settings/ConfigFile.h"
#include "settings/qt/LogCategories.h"

namespace {

using kestran::CommandLineRequest;
using kestran::LanguageMode;

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fputs(bytes.constData(), stream);
  if (!bytes.endsWith('\n')) std::fputc('\n', stream);
  std::fflush(stream);
}

// Known before any application object exists: --help and --version need no display.
QString ExecutableFolder() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

// The interface language: VER_SEL of the config.ini a start would use, else the locale's.
LanguageMode InterfaceLanguage(const QString& executableFolder) {
  const QString config = kestran::ConfigPathFor(executableFolder);
  if (QFileInfo::exists(config)) return kestran::ReadLanguage(config.toStdString());
  return kestran::LocaleLanguage(QLocale::system());
}

void NameApplication() {
  kestran::InstallQtDiagSink();
  QCoreApplication::setApplicationName(QStringLiteral("kestran-k510"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAN_VERSION));
}

// --apply: a running instance does the upload (it holds the mouse and its threads); otherwise
// this process takes the single-instance lock for the time of the upload and does it alone.
int RunApply(int argc, char** argv, int profile, LanguageMode language) {
  QCoreApplication app(argc, argv);
  NameApplication();
  kestran::SingleInstance instance;
  if (!instance.Acquire()) {
    const auto answer = instance.SendApply(profile, kestran::kApplyAnswerWaitMs);
    if (!answer) {
      Print(stderr, kestran::IsEnglish(language)
                        ? QStringLiteral("kestran-k510 is running but did not answer within %1 s.")
                              .arg(kestran::kApplyAnswerWaitMs / 1000)
                        : QStringLiteral("kestran-k510 正在运行，但在 %1 秒内没有响应。")
                              .arg(kestran::kApplyAnswerWaitMs / 1000));
      return kestran::kExitFailure;
    }
    Print(answer->ok ? stdout : stderr, answer->text);
    if (answer->later) return kestran::kExitNotNow;
    return answer->ok ? 0 : kestran::kExitFailure;
  }
  // The core starts without a window, applies, and ends: the mouse keeps the profile.
  kestran::DriverCore core(kestran::ResolveProgramPaths(app.applicationDirPath()),
                           kestran::CoreMode::ApplyOnce);
  const kestran::ApplyResult result = kestran::ApplyOnce(core, profile);
  Print(result.ok() ? stdout : stderr, kestran::ApplyMessage(result, core.Language()));
  return result.ok() ? 0 : kestran::kExitFailure;
}

QString NoDisplayMessage(LanguageMode language) {
  return kestran::IsEnglish(language)
             ? QStringLiteral("kestran-k510 needs a graphical session: no display could be opened.")
             : QStringLiteral("kestran-k510 需要图形会话：无法打开显示。");
}

// While the application object connects to the display, Qt's messages are held back: when it
// cannot connect, its complaints and its fatal end (an abort with a core dump) become one line
// and status 1; when it can, they go out as usual.
QString g_noDisplay;
QtMessageHandler g_previousHandler = nullptr;
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::vector<HeldMessage> g_held;
void DuringDisplayConnection(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
  if (type == QtFatalMsg) {
    Print(stderr, g_noDisplay);
    std::_Exit(kestran::kExitFailure);
  }
  g_held.push_back({type, context.category, text});
}
void ReleaseHeldMessages() {
  qInstallMessageHandler(g_previousHandler);
  for (const HeldMessage& m : g_held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
    g_previousHandler(m.type, context, m.text);
  }
  g_held.clear();
}

// The way out of a serving run. ExitDriver stopped and joined the device threads, so returning
// from main (static destructors: the file-write mutex, the write seam, logging) is safe. When a
// thread could not be stopped within its limit (a listener stuck in a read of the mouse), those
// destructors would run under it: everything is written and flushed by then, so the process
// leaves with _exit instead.
int LeaveAfterEnd(kestran::DriverCore& core, int status) {
  core.ExitDriver();  // already run, unless the event loop was left some other way
  if (core.DeviceThreadsEnded()) return status;
  qCWarning(kestran::LogCategory(kestran::DiagArea::Device))
      << "a device thread did not stop: leaving without destructors";
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

int RunWindow(int argc, char** argv, bool hidden, bool appProfiles, LanguageMode language) {
  // Started without a desktop (an ssh login's service manager, a greeter): nothing to show.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    Print(stderr, NoDisplayMessage(language));
    return kestran::kExitFailure;
  }
  // The launcher's activation token, read before Qt's X11 connection takes DESKTOP_STARTUP_ID
  // out of the environment: a second start hands it on to the running copy.
  QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
  if (token.isEmpty()) token = qgetenv("DESKTOP_STARTUP_ID");
  g_noDisplay = NoDisplayMessage(language);
  g_previousHandler = qInstallMessageHandler(DuringDisplayConnection);
  QApplication app(argc, argv);
  ReleaseHeldMessages();
  NameApplication();
  QApplication::setQuitOnLastWindowClosed(false);  // the program lives on in the tray
  QApplication::setWindowIcon(kestran::ApplicationIcon(app.applicationDirPath()));
  QApplication::setDesktopFileName(QStringLiteral(KESTRAN_APP_ID));

  kestran::SingleInstance instance;
  if (!instance.Acquire()) {
    // An automatic start leaves the running one alone; the running copy's window may take
    // the focus with this start's token.
    if (appProfiles)
      instance.SendAppProfiles(token);
    else if (!hidden)
      instance.SendRestore(token);
    return 0;
  }
  // The core and its window live until the process ends: they are never destroyed, so a
  // listener still blocked in a read of the mouse never outlives the handle it reads.
  auto* core = new kestran::DriverCore(kestran::ResolveProgramPaths(app.applicationDirPath()));
  // From here on a signal ends the program as "Exit Driver" does (set before the start-up, so
  // one that arrives during it waits for the event loop).
  bool endedBySignal = false;
  kestran::ExitSignals exitSignals([core, &endedBySignal](int) {
    endedBySignal = !core->HasEnded() || endedBySignal;
    core->ExitDriver();
    QApplication::exit(0);
  });
  auto* window = new kestran::MainWindow(*core);
  instance.OnRestoreRequested([window](const QByteArray& token) { window->ShowAndRestore(token); });
  QObject::connect(core, &kestran::DriverCore::Ended, &app, [] { QApplication::exit(0); });
  // A hidden start never pops a dialog while it starts: its messages go to stderr.
  if (hidden) core->SetMessageTarget(kestran::DriverCore::MessageTarget::Stderr);
  // Fast user switching: the mouse is left to the user whose session has the seat. Watched
  // before the start, so that a start in a session that is not active leaves the mouse alone.
  core->WatchSession(QDBusConnection::systemBus());
  // Ended during start-up: by a signal (an orderly end, status 0), or for want of a usable
  // mouse or skin file, which an automatic start reports as a failure.
  if (!core->Start())
    return LeaveAfterEnd(*core, hidden && !endedBySignal ? kestran::kExitFailure : 0);
  core->SetMessageTarget(kestran::DriverCore::MessageTarget::Box);
  // Profiles that follow the application in front, where app-profiles.ini switches them on;
  // the tray shows and turns the switch, and opens the rules' dialog.
  kestran::AppFollower* follower = kestran::FollowApplications(*core);
  window->SetFollower(follower);
  auto openAppProfiles = [core, follower](const QByteArray& token = {}) {
    kestran::OpenAppProfiles(*follower, core->Language(), token);
  };
  instance.OnAppProfilesRequested(openAppProfiles);
  QObject::connect(window, &kestran::MainWindow::openAppProfiles, window,
                   [openAppProfiles] { openAppProfiles(); });
  // Answered once the reports have gone: the client waits for the real result.
  instance.OnApplyRequested([core, follower](int profile, kestran::SingleInstance::Reply reply) {
    follower->ForgetChoice();  // a script chose the profile, not a rule
    core->ApplyAsync(profile, [core, reply](const kestran::ApplyResult& result) {
      reply(kestran::SingleInstance::Answer{result.ok(),
                                            kestran::ApplyMessage(result, core->Language()),
                                            result.hold != kestran::ApplyHold::None});
    });
  });
  if (!hidden) window->show();
  if (appProfiles) openAppProfiles(token);
  return LeaveAfterEnd(*core, app.exec());
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures of the skin are decoded, cut to the parts that are drawn and let go, page by page.
  // Blocks that large get mappings of their own, so that letting them go gives the memory back
  // (glibc would otherwise raise this threshold after the first one and keep them in the heap).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString folder = ExecutableFolder();
  const LanguageMode language = InterfaceLanguage(folder);
  const CommandLineRequest request = kestran::ParseCommandLine(arguments, language);
  switch (request.action) {
    case CommandLineRequest::Action::Help:
    case CommandLineRequest::Action::Version:
      Print(stdout, request.text);
      return 0;
    case CommandLineRequest::Action::Error:
      Print(stderr, request.text);
      return kestran::kExitUsage;
    case CommandLineRequest::Action::Apply:
      return RunApply(argc, argv, request.profile, language);
    case CommandLineRequest::Action::Window:
      break;
  }
  return RunWindow(argc, argv, request.hidden, request.appProfiles, language);
}
