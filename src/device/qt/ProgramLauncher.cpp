#include "device/qt/ProgramLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

namespace kestran {

namespace {
void StartFirst(const QStringList& candidates) {
  const QString program = SystemProgramLauncher::FindFirstOnPath(candidates);
  if (!program.isEmpty()) QProcess::startDetached(program, {});
}
}  // namespace

QStringList SystemProgramLauncher::CalculatorCandidates() {
  return {"gnome-calculator", "kcalc", "mate-calc", "galculator", "xcalc"};
}

QStringList SystemProgramLauncher::TerminalCandidates() {
  QStringList list;
  // A program name only: $TERMINAL is never passed to a shell or split into arguments.
  const QString preferred = qEnvironmentVariable("TERMINAL").trimmed();
  if (!preferred.isEmpty()) list << preferred;
  list << "x-terminal-emulator"
       << "gnome-terminal"
       << "konsole"
       << "xfce4-terminal"
       << "xterm";
  return list;
}

QString SystemProgramLauncher::FindFirstOnPath(const QStringList& candidates) {
  for (const QString& name : candidates) {
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  return {};
}

void SystemProgramLauncher::StartCalculator() {
  StartFirst(CalculatorCandidates());
}

void SystemProgramLauncher::StartCommandShell() {
  StartFirst(TerminalCandidates());
}

}  // namespace kestran
