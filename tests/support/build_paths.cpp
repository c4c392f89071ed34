/*
 * Each function returns a reference to a static string, built on its first call from a
 * compile-time path macro.
 */
#include "support/BuildPaths.h"

namespace kestran::test {

const std::string& SourceDir() {
  static const std::string dir = KESTRAN_SOURCE_DIR;
  return dir;
}

const std::string& DistDir() {
  static const std::string dir = KESTRAN_DIST_DIR;
  return dir;
}

const std::string& TestWindowProgram() {
  static const std::string program = KESTRAN_TEST_WINDOW;
  return program;
}

}  // namespace kestran::test
