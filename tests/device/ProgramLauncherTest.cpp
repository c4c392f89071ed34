#include "device/qt/ProgramLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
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

}  // namespace
}  // namespace kestran
