#include <QApplication>

#include "app/MainWindow.h"
#include "app/ProgramFolders.h"
#include "app/SingleInstance.h"
#include "settings/qt/LogCategories.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestran::InstallQtDiagSink();
  QApplication::setApplicationName(QStringLiteral("kestran-k510"));
  QApplication::setQuitOnLastWindowClosed(false);  // the program lives on in the tray
  QApplication::setWindowIcon(kestran::ApplicationIcon(app.applicationDirPath()));
  QApplication::setDesktopFileName(QStringLiteral("kestran-k510"));

  kestran::SingleInstance instance;
  if (!instance.Acquire()) return 0;  // the running copy restores its window

  // The window and its device threads live until the process ends: it is never destroyed, so a
  // listener still blocked in a read of the mouse never outlives the handle it reads.
  auto* window =
      new kestran::CZOL_ZUroroDlg(kestran::ResolveProgramPaths(app.applicationDirPath()));
  instance.OnRestoreRequested([window] { window->ShowAndRestore(); });
  QObject::connect(window, &kestran::CZOL_ZUroroDlg::Ended, &app, [] { QApplication::exit(0); });
  if (!window->Initialise()) return 0;
  window->show();
  return app.exec();
}
