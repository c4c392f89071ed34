#include "device/qt/ProgramLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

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

}  // namespace
}  // namespace kestran
