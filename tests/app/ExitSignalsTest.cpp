#include "app/ExitSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <vector>

namespace kestran {
namespace {

// Runs the event loop until done() or ten seconds have passed.
template <typename Done>
bool ProcessUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(ExitSignals, EachEndSignalReachesTheEventLoopInsteadOfEndingTheProcess) {
  std::vector<int> seen;
  ExitSignals exitSignals([&](int signal) { seen.push_back(signal); });
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    seen.clear();
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(seen.empty()) << "the handler itself only wakes the event loop";
    ASSERT_TRUE(ProcessUntil([&] { return !seen.empty(); })) << signal;
    EXPECT_EQ(seen, std::vector<int>{signal});
  }
}

// A logout sends SIGHUP, then SIGTERM, while the first one's end still runs: the second must
// not end the process before the end is through (the driver-exit report), and it is handed to
// the event loop again afterwards.
TEST(ExitSignals, ASecondSignalDuringTheEndWaitsForIt) {
  std::vector<int> seen;
  bool endDone = false;
  ExitSignals exitSignals([&](int signal) {
    seen.push_back(signal);
    if (signal != SIGHUP) return;
    ::raise(SIGTERM);
    // More of the end: a nested event loop, as a message box or a wait would run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    endDone = true;
  });
  ASSERT_EQ(::raise(SIGHUP), 0);
  ASSERT_TRUE(ProcessUntil([&] { return seen.size() >= 2; }));
  EXPECT_TRUE(endDone);
  EXPECT_EQ(seen, (std::vector<int>{SIGHUP, SIGTERM}));
}

}  // namespace
}  // namespace kestran
