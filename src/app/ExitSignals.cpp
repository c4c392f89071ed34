/*
 * Turns termination signals into an ordinary callback on the event loop. The handler only writes
 * the signal's number to a pipe, whose notifier wakes Drain to call onSignal_. The pipe is
 * process-wide and stays open after the object is gone.
 */
#include "app/ExitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};  // written by the handler, read by the event loop

extern "C" void OnExitSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);  // full pipe: one is enough
  errno = savedErrno;
}

}  // namespace

ExitSignals::ExitSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  // Non-blocking keeps the handler from stalling on a full pipe and lets Drain's loop stop at an
  // empty one.
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    DiagWarning(DiagArea::System, "cannot watch for exit signals: they end the program at once");
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ExitSignals::Drain);
  // Handlers go in last, once the pipe they write to exists.
  struct sigaction action {};
  action.sa_handler = OnExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

ExitSignals::~ExitSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

void ExitSignals::Drain() {
  unsigned char byte = 0;
  // Signals queued together give one call with the latest: SIGINT (2) then SIGTERM (15) passes 15.
  int last = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) last = byte;
  if (last != 0 && onSignal_) onSignal_(last);
}

}  // namespace kestran
