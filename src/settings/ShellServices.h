#pragma once

#include <string>

namespace kestran {

// What the logic needs of the application shell: the fixed OK message boxes and the one way
// the program ends. The driver core implements it; tests replace it.
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Modal OK box with the application's name as caption.
  virtual void ShowMessage(const std::string& text) = 0;
  // Ends the program (ExitDriver). May be called more than once; later calls do nothing.
  virtual void ExitDriver() = 0;
};

namespace Messages {
inline constexpr const char* kFileNotFound = "找不到配置文件";
inline constexpr const char* kBadIniValue = "加载ini错误！";
inline constexpr const char* kOverflow = "Overflow!!!";
}  // namespace Messages

}  // namespace kestran
