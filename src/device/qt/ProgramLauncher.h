#pragma once

#include <QString>
#include <QStringList>

#include "device/DeviceThreads.h"

namespace kestran {

// Codes 39 and 40 on Linux: the first calculator and the first terminal found on PATH,
// started detached with no arguments and no shell. Nothing happens when none is found.
class SystemProgramLauncher : public ProgramLauncher {
 public:
  void StartCalculator() override;
  void StartCommandShell() override;

  // Candidates in the order they are tried; the terminal list starts with $TERMINAL when set.
  static QStringList CalculatorCandidates();
  static QStringList TerminalCandidates();
  // Starts `program` (a full path) without arguments and without a shell, in its own session
  // and not as our child, so it outlives us; it gets only the descriptors 0, 1 and 2, no
  // blocked or ignored signals, the ordinary scheduling policy, nice value 0 and the real-time
  // limits (RLIMIT_RTTIME, RLIMIT_RTPRIO) this program was started with, not the ones its
  // action thread runs with. False, with one warning naming the program and the reason, when
  // it could not be started (its exec failed, too).
  static bool StartDetached(const QString& program);
  // The full path of the first candidate found on PATH, or empty text.
  static QString FindFirstOnPath(const QStringList& candidates);
};

}  // namespace kestran
