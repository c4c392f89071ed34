#pragma once

#include <array>
#include <string>
#include <string_view>

#include "settings/IniFile.h"
#include "settings/ShellServices.h"

namespace kestran {

using ListFields = std::array<std::string, 7>;

// Splits a layout value into seven fields. A field counts only when a comma follows it; after
// a missing comma the search starts again at the beginning of the value. More than six commas
// show "加载ini错误！" (once per value) and the first six fields are used as usual.
ListFields SplitListValue(std::string_view value, ShellServices& shell);

// Reads numbered list values of one file. The file is read once; when it does not exist or
// cannot be read (a folder in its place, permissions, ...), "找不到配置文件" is shown and the
// program ends through ExitDriver, then every value reads as empty. (One message per missing file,
// not one per value.)
class ListFileReader {
 public:
  ListFileReader(const std::string& path, ShellServices& shell);
  bool exists() const { return snapshot_.exists(); }
  // ReadListValue: key = the decimal text of keyNumber, capacity 260, split in seven.
  ListFields ReadListValue(std::string_view section, int keyNumber);

 private:
  IniSnapshot snapshot_;
  ShellServices& shell_;
};

}  // namespace kestran
