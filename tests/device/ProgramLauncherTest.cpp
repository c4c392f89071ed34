#include "device/qt/ProgramLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/Diagnostics.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(SystemProgramLauncher, FirstCandidateOnPathWinsAndTerminalPreferenceComesFirst) {
  test::TempDir dir;
  for (const char* name : {"kcalc", "xcalc", "xterm", "my-term"}) {
    dir.Write(name, "#!/bin/sh\n");
    chmod(dir.File(name).c_str(), 0755);
  }
  dir.Write("mate-calc", "not executable");
  ScopedEnv path("PATH", dir.path());
  EXPECT_EQ(SystemProgramLauncher::FindFirstOnPath(SystemProgramLauncher::CalculatorCandidates()),
            QString::fromStdString(dir.File("kcalc")));
  {
    ScopedEnv terminal("TERMINAL", "my-term");
    EXPECT_EQ(SystemProgramLauncher::FindFirstOnPath(SystemProgramLauncher::TerminalCandidates()),
              QString::fromStdString(dir.File("my-term")));
  }
  {
    ScopedEnv terminal("TERMINAL", "my-term --hold; rm -rf x");  // never split or run by a shell
    EXPECT_EQ(SystemProgramLauncher::FindFirstOnPath(SystemProgramLauncher::TerminalCandidates()),
              QString::fromStdString(dir.File("xterm")));
  }
  ScopedEnv empty("PATH", dir.File("nothing-here"));
  EXPECT_TRUE(SystemProgramLauncher::FindFirstOnPath(SystemProgramLauncher::CalculatorCandidates())
                  .isEmpty());
  SystemProgramLauncher().StartCalculator();  // nothing found: ignored
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// A terminal started by a button must hold nothing of ours (the mouse's nodes and lock, the
// sleep delay) and must not be our child or in our session, so it outlives the program.
TEST(SystemProgramLauncher, StartedProgramGetsOnlyStandardDescriptorsAndItsOwnSession) {
  test::TempDir dir;
  // A descriptor opened without close-on-exec, as a careless library would.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  const std::string helper =
      dir.Write("terminal", "#!/bin/sh\necho $$ > '" + dir.File("pid") + "'\nexec sleep 60\n");
  ::chmod(helper.c_str(), 0755);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);  // the driver blocks its exit signals
  EXPECT_TRUE(SystemProgramLauncher::StartDetached(QString::fromStdString(helper)));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(leaked);

  // The exec renames the process before it closes the close-on-exec descriptors: its
  // descriptors are read until they are what a finished exec leaves, or the time is up.
  const std::vector<std::string> standard{"0", "1", "2"};
  const auto descriptors = [](pid_t of) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(of) + "/fd", error))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t pid = 0;
  std::vector<std::string> fds;
  while (std::chrono::steady_clock::now() < deadline) {
    pid = std::atoi(ReadSmallFile(dir.File("pid")).c_str());
    if (pid > 0 && ReadSmallFile("/proc/" + std::to_string(pid) + "/comm") == "sleep" &&
        (fds = descriptors(pid)) == standard)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling the child's state
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(fds, standard);
  EXPECT_NE(::getsid(pid), ::getsid(0)) << "in our session";
  std::istringstream stat(ReadSmallFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  for (int i = 0; i < 4; ++i) stat >> field;  // pid (comm) state ppid
  EXPECT_NE(std::atoi(field.c_str()), ::getpid()) << "not our child";
  // SIGTERM was blocked here; the started program still ends on it.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  while (std::chrono::steady_clock::now() < deadline && ::kill(pid, 0) == 0 &&
         ReadSmallFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(::kill(pid, 0) != 0 ||
              ReadSmallFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") !=
                  std::string::npos);
}

// A button whose program cannot run must say so: the exec fails in the grandchild, and that
// failure reaches the caller as false and one warning with the path and the reason.
TEST(SystemProgramLauncher, AProgramThatCannotBeExecutedIsReportedWithItsReason) {
  test::TempDir dir;
  dir.Write("not-executable", "#!/bin/sh\n");
  dir.Write("garbage", "\x7f\x01\x02\x03 not a program");
  ::chmod(dir.File("garbage").c_str(), 0755);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.File("missing"), "No such file or directory"},
      {dir.File("not-executable"), "Permission denied"},
      {dir.File("garbage"), "Exec format error"},
  };
  static std::vector<std::string> warnings;
  const DiagSink previous = SetDiagSink([](DiagArea, DiagLevel level, std::string_view text) {
    if (level == DiagLevel::Warning) warnings.emplace_back(text);
  });
  for (const auto& c : cases) {
    warnings.clear();
    EXPECT_FALSE(SystemProgramLauncher::StartDetached(QString::fromStdString(c.path))) << c.path;
    ASSERT_EQ(warnings.size(), 1u) << c.path;
    EXPECT_NE(warnings[0].find(c.path), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
  }
  SetDiagSink(previous);
}

// The action thread that starts the program runs real-time with a lowered RLIMIT_RTTIME (or a
// raised nice value): none of that is the started program's.
TEST(SystemProgramLauncher, StartedProgramGetsOrdinarySchedulingAndTheStartLimits) {
  if (::geteuid() != 0) GTEST_SKIP() << "a raised priority needs root";
  rlimit rtTime{}, rtPrio{};
  ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &rtTime), 0);
  ASSERT_EQ(::getrlimit(RLIMIT_RTPRIO, &rtPrio), 0);
  test::TempDir dir;
  const std::string helper = dir.Write(
      "terminal", "#!/bin/sh\ncat /proc/self/limits /proc/self/stat > '" + dir.File("seen.tmp") +
                      "'\nmv '" + dir.File("seen.tmp") + "' '" + dir.File("seen") + "'\n");
  ::chmod(helper.c_str(), 0755);

  // What the driver's action thread does to itself. Only soft limits: a hard one lowered here
  // could not be raised again without CAP_SYS_RESOURCE, in this test as in the program.
  const rlimit lowered{std::min<rlim_t>(rtTime.rlim_max, 200000), rtTime.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_RTTIME, &lowered), 0);
  if (rtPrio.rlim_max > 0) {
    const rlimit loweredPrio{0, rtPrio.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_RTPRIO, &loweredPrio), 0);
  }
  ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, -5), 0);
  const sched_param realtime{1};
  const bool rr = ::sched_setscheduler(0, SCHED_RR, &realtime) == 0;
  const bool started = SystemProgramLauncher::StartDetached(QString::fromStdString(helper));
  const sched_param ordinary{};
  ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
  ::setpriority(PRIO_PROCESS, 0, 0);
  ::setrlimit(RLIMIT_RTTIME, &rtTime);
  ::setrlimit(RLIMIT_RTPRIO, &rtPrio);
  ASSERT_TRUE(started);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !std::filesystem::exists(dir.File("seen")))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling the helper's file
  const std::string seen = dir.Read("seen");
  ASSERT_FALSE(seen.empty());
  auto limitLine = [&](const std::string& name) {
    std::istringstream in(seen);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name, 0) == 0) return line.substr(name.size());
    return std::string();
  };
  auto value = [](rlim_t v) {
    return v == RLIM_INFINITY ? std::string("unlimited") : std::to_string(v);
  };
  std::istringstream rtTimeLine(limitLine("Max realtime timeout"));
  std::string soft, hard;
  rtTimeLine >> soft >> hard;
  EXPECT_EQ(soft, value(rtTime.rlim_cur));
  EXPECT_EQ(hard, value(rtTime.rlim_max));
  std::istringstream rtPrioLine(limitLine("Max realtime priority"));
  rtPrioLine >> soft >> hard;
  EXPECT_EQ(soft, value(rtPrio.rlim_cur));
  EXPECT_EQ(hard, value(rtPrio.rlim_max));
  // /proc/self/stat of the helper's cat: fields after "(comm) ", from field 3 (state) on.
  std::istringstream stat(seen.substr(seen.rfind(") ") + 2));
  std::vector<std::string> fields{"", "", ""};
  for (std::string f; stat >> f;) fields.push_back(f);
  ASSERT_GT(fields.size(), 41u);
  EXPECT_EQ(fields[19], "0") << "nice value";
  if (rr) {
    EXPECT_EQ(fields[41], std::to_string(SCHED_OTHER)) << "scheduling policy";
  }
}

}  // namespace
}  // namespace kestran
