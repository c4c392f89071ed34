#include "device/qt/ProgramLauncher.h"

#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kestran {

namespace {
void StartFirst(const QStringList& candidates) {
  const QString program = SystemProgramLauncher::FindFirstOnPath(candidates);
  if (!program.isEmpty()) SystemProgramLauncher::StartDetached(program);
}

// In a forked child of a program with threads: only async-signal-safe calls from here on.
[[noreturn]] void ExecInOwnSession(const char* path, char* const argv[]) {
  ::setsid();  // no terminal and no process group of ours
  const pid_t grandchild = ::fork();
  if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);  // the program is reparented
  if (::close_range(3, ~0U, 0) != 0) {
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (limit > 0 && limit < (1 << 20) ? limit : 65536); ++fd) ::close(fd);
  }
  // Our signal handling is ours: the program starts with nothing blocked or ignored.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  ::execv(path, argv);
  ::_exit(127);
}
}  // namespace

bool SystemProgramLauncher::StartDetached(const QString& program) {
  const QByteArray path = QFile::encodeName(program);
  char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) ExecInOwnSession(path.constData(), argv);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
