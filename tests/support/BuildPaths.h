#pragma once

#include <string>

namespace kestran::test {

// The source tree and the portable program (dist/) of the build the tests belong to. Only
// build_paths.cpp is compiled with these paths, so a clone at another place compiles every
// other test file from the compiler cache.
const std::string& SourceDir();
const std::string& DistDir();
// tests/support/test_window.cpp: a window with the app id given as its argument.
const std::string& TestWindowProgram();

}  // namespace kestran::test
