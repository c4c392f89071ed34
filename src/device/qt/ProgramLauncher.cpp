#include "device/qt/ProgramLauncher.h"

#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {
void StartFirst(const QStringList& candidates) {
  const QString program = SystemProgramLauncher::FindFirstOnPath(candidates);
  if (!program.isEmpty()) SystemProgramLauncher::StartDetached(program);
}

// The real-time limits this process was started with, read before main() (so before the
// device threads lower RLIMIT_RTTIME for RealtimeKit): what a started program gets back.
struct StartLimits {
  rlimit rtTime{RLIM_INFINITY, RLIM_INFINITY};
  rlimit rtPrio{0, 0};
  bool known = false;
};
StartLimits ReadStartLimits() {
  StartLimits limits;
  limits.known = ::getrlimit(RLIMIT_RTTIME, &limits.rtTime) == 0 &&
                 ::getrlimit(RLIMIT_RTPRIO, &limits.rtPrio) == 0;
  return limits;
}
const StartLimits kStartLimits = ReadStartLimits();

// Puts a limit back; a hard limit that may not be raised again (an unprivileged process after
// the lowering) stays, with the soft one as high as it allows.
void RestoreLimit(int resource, rlimit wanted) {
  if (::setrlimit(resource, &wanted) == 0) return;
  rlimit now{};
  if (::getrlimit(resource, &now) != 0) return;
  now.rlim_cur = wanted.rlim_cur == RLIM_INFINITY || wanted.rlim_cur > now.rlim_max
                     ? now.rlim_max
                     : wanted.rlim_cur;
  ::setrlimit(resource, &now);
}

// In a forked child of a program with threads: only async-signal-safe calls from here on.
// `report`: the write end of a close-on-exec pipe; a failed exec writes its errno there, a
// successful one closes it.
[[noreturn]] void ExecInOwnSession(const char* path, char* const argv[], int report) {
  ::setsid();  // no terminal and no process group of ours
  const pid_t grandchild = ::fork();
  if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);  // the program is reparented
  // Everything but 0, 1, 2 and the report pipe (which the exec closes). `last` -1: all above.
  auto closeRange = [](int first, int last) {
    if (last >= 0 && first > last) return;
    if (::close_range(unsigned(first), last < 0 ? ~0U : unsigned(last), 0) == 0) return;
    const long open = ::sysconf(_SC_OPEN_MAX);
    const int end = last >= 0 ? last : (open > 0 && open < (1 << 20) ? int(open) : 65536);
    for (int fd = first; fd <= end; ++fd) ::close(fd);
  };
  closeRange(3, report - 1);
  closeRange(report + 1, -1);
  // Our signal handling is ours: the program starts with nothing blocked or ignored.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  // The driver's scheduling is for its action thread, which forked this: the program gets the
  // ordinary policy, nice value 0 (when it may have it: a raised nice may not be lowered) and
  // the real-time limits the driver was started with.
  const sched_param ordinary{};
  ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
  ::setpriority(PRIO_PROCESS, 0, 0);
  if (kStartLimits.known) {
    RestoreLimit(RLIMIT_RTTIME, kStartLimits.rtTime);
    RestoreLimit(RLIMIT_RTPRIO, kStartLimits.rtPrio);
  }
  ::execv(path, argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}
}  // namespace

bool SystemProgramLauncher::StartDetached(const QString& program) {
  const QByteArray path = QFile::encodeName(program);
  char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
  auto warn = [&](int error) {
    DiagWarning(DiagArea::Device,
                "cannot start " + program.toStdString() + ": " + std::strerror(error));
    return false;
  };
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return warn(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return warn(error);
  }
  if (child == 0) {
    ::close(report[0]);
    ExecInOwnSession(path.constData(), argv, report[1]);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // End of file once the program runs (the exec closed the pipe), or the exec's errno.
  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == sizeof error) return warn(error);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return warn(EAGAIN);  // no second fork
  return true;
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
