#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace kestran::test {

// Things a user (or a hostile program) can leave where the program expects one of its files.
// `readable` tells whether the reader gets the file's text; otherwise the read must fail at
// once (no hang, no unbounded memory) and nothing may be written over it.
struct HostileFile {
  std::string name;
  std::string path;
  bool readable;
};

// A line far longer than any capacity, numbers beyond every range, binary bytes; under a
// section header unless `section` is empty.
inline std::string HostileText(const std::string& section) {
  std::string text = section.empty() ? "" : "[" + section + "]\n";
  text += "0=" + std::string(100 * 1024, '9') + "\n";
  text += "1=-99999999999999999999,2147483648,-2147483649,4294967296,1e9\n";
  text += std::string("\0\x01\xff\xfe[\n=\r\r\n", 10);
  return text;
}

// Creates each kind in `dir`, named after it, the regular ones holding `text`.
inline std::vector<HostileFile> MakeHostileFiles(const TempDir& dir, const std::string& text) {
  namespace fs = std::filesystem;
  std::vector<HostileFile> files;
  auto add = [&](const std::string& name, bool readable) {
    files.push_back({name, dir / name, readable});
    return dir / name;
  };
  ::mkfifo(add("fifo", false).c_str(), 0644);
  fs::create_symlink("/dev/zero", add("devzero", false));
  fs::create_directory(add("directory", false));
  fs::create_symlink("loop", add("loop", false));
  if (::geteuid() != 0) {  // root reads any file whatever its mode
    dir.Write("mode0000", text);
    fs::permissions(add("mode0000", false), fs::perms::none);
  }
  dir.Write("empty", "");
  add("empty", true);
  dir.Write("text", text);
  add("text", true);
  dir.Write("readonly", text);
  fs::permissions(add("readonly", true), fs::perms::owner_read | fs::perms::group_read);
  dir.Write("target", text);
  fs::create_symlink("target", add("symlink", true));
  return files;
}

}  // namespace kestran::test
