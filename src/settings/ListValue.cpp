/*
 * Cuts comma-separated ini values into seven strings, and serves such values by section and key
 * number from a snapshot that the constructor loads once.
 */
#include "settings/ListValue.h"

#include <algorithm>

namespace kestran {

ListFields SplitListValue(std::string_view v, ShellServices& shell) {
  ListFields out;
  if (std::count(v.begin(), v.end(), ',') > 6) shell.ShowMessage(Messages::kBadIniValue);
  if (v.find(',') == std::string_view::npos) {
    out[0] = std::string(v);
    return out;
  }
  // p is the last comma found, and q = -1 (none left) makes count negative, so the field stays
  // empty and p restarts at -1. "a,b" thus gives "a" in fields 0, 2 and 4, and the whole "a,b" in
  // field 6.
  long p = -1;
  for (int i = 0; i <= 5; ++i) {
    long q = -1;
    if (p + 1 < static_cast<long>(v.size())) {
      size_t found = v.find(',', static_cast<size_t>(p + 1));
      q = found == std::string_view::npos ? -1 : static_cast<long>(found);
    }
    long count = q - p - 1;
    if (count > 0)
      out[i] = std::string(v.substr(static_cast<size_t>(p + 1), static_cast<size_t>(count)));
    if (i == 5)
      out[6] = q == -1 ? std::string(v) : std::string(v.substr(static_cast<size_t>(q + 1)));
    p = q;
  }
  return out;
}

ListFileReader::ListFileReader(const std::string& path, ShellServices& shell)
    : snapshot_(IniSnapshot::Load(path)), shell_(shell) {
  if (!snapshot_.exists()) {
    shell_.ShowMessage(Messages::kFileNotFound);
    shell_.ExitDriver();
  }
}

ListFields ListFileReader::ReadListValue(std::string_view section, int keyNumber) {
  return SplitListValue(snapshot_.Read(section, std::to_string(keyNumber), 260), shell_);
}

}  // namespace kestran
