#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/ProfileApply.h"
#include "app/ProgramFolders.h"
#include "app/SingleInstance.h"
#include "device/qt/HidServicesFactory.h"
#include "device/qt/SystemMouseSettingsFactory.h"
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
    const auto answer = instance.SendApply(profile);
    if (!answer) {
      Print(stderr, kestran::IsEnglish(language)
                        ? QStringLiteral("kestran-k510 is running but did not answer.")
                        : QStringLiteral("kestran-k510 正在运行，但没有响应。"));
      return kestran::kExitFailure;
    }
    Print(answer->ok ? stdout : stderr, answer->text);
    return answer->ok ? 0 : kestran::kExitFailure;
  }
  const kestran::Paths paths = kestran::ResolveProgramPaths(app.applicationDirPath());
  auto hid = kestran::CreateHidServices();
  auto system = kestran::CreateSystemMouseSettings();
  const kestran::ApplyResult result = kestran::ApplyWithoutWindow(paths, profile, *hid, *system);
  Print(result.ok() ? stdout : stderr,
        kestran::ApplyMessage(result, kestran::ReadLanguage(paths.ConfigPath)));
  return result.ok() ? 0 : kestran::kExitFailure;
}

int RunWindow(int argc, char** argv, bool hidden) {
  QApplication app(argc, argv);
  NameApplication();
  QApplication::setQuitOnLastWindowClosed(false);  // the program lives on in the tray
  QApplication::setWindowIcon(kestran::ApplicationIcon(app.applicationDirPath()));
  QApplication::setDesktopFileName(QStringLiteral("kestran-k510"));

  kestran::SingleInstance instance;
  if (!instance.Acquire()) {
    if (!hidden) instance.SendRestore();  // an automatic start leaves the running one alone
    return 0;
  }

  // The window and its device threads live until the process ends: it is never destroyed, so a
  // listener still blocked in a read of the mouse never outlives the handle it reads.
  auto* window =
      new kestran::CZOL_ZUroroDlg(kestran::ResolveProgramPaths(app.applicationDirPath()));
  instance.OnRestoreRequested([window] { window->ShowAndRestore(); });
  QObject::connect(window, &kestran::CZOL_ZUroroDlg::Ended, &app, [] { QApplication::exit(0); });
  // A hidden start never pops a dialog while it starts: its messages go to stderr.
  const auto presenter = window->messagePresenter();
  if (hidden)
    window->SetMessagePresenter([](QWidget*, const QString& text) { Print(stderr, text); }, true);
  if (!window->Initialise()) return hidden ? kestran::kExitFailure : 0;
  window->SetMessagePresenter(presenter);
  instance.OnApplyRequested([window](int profile) {
    const kestran::ApplyResult result = window->ApplyFromCommandLine(profile);
    return kestran::SingleInstance::Answer{result.ok(),
                                           kestran::ApplyMessage(result, window->Language())};
  });
  if (!hidden) window->show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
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
  return RunWindow(argc, argv, request.hidden);
}
