#pragma once

#include <string>
#include <vector>

#include "settings/ShellServices.h"

namespace kestran::test {

// Records message boxes and ExitDriver calls instead of showing or ending anything.
class FakeShell : public ShellServices {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ExitDriver() override { ++exits; }

  std::vector<std::string> messages;
  int exits = 0;
};

}  // namespace kestran::test
