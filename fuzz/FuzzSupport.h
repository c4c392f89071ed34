#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"
#include "settings/ShellServices.h"

namespace kestran::fuzz {

// A property of the code under test was broken: report and abort, which the fuzzer records
// as a finding (and the corpus replay as a failure).
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// A private folder for the files a target reads and writes (under $TMPDIR; scripts/fuzz points
// it at a memory file system), removed at exit.
inline const std::string& Folder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestran-fuzz-XXXXXX").string();
    auto* made = new std::string(::mkdtemp(pattern.data()));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    // Files the targets read may be warned about on every input; keep the output readable.
    SetDiagSink([](DiagArea, DiagLevel, std::string_view) {});
    return made;
  }();
  return *folder;
}

inline std::string WriteFile(const std::string& name, std::string_view bytes) {
  const std::string path = Folder() + "/" + name;
  std::filesystem::remove(path);
  Check(ReplaceFileAtomically(path, bytes), "fixture written");
  return path;
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Counts what the program would show instead of showing it.
struct CountingShell : ShellServices {
  int messages = 0;
  int exits = 0;
  void ShowMessage(const std::string&) override { ++messages; }
  void ExitDriver() override { ++exits; }
};

}  // namespace kestran::fuzz
