#include "focus/WindowIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace kestran {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EndsWithExe(std::string_view name) {
  return name.size() > 4 && SameIgnoringCase(name.substr(name.size() - 4), ".exe");
}

// The value of "name=" in the [Application] group of a .flatpak-info keyfile.
std::string FlatpakApplicationName(const std::string& info) {
  bool inApplication = false;
  std::size_t start = 0;
  while (start < info.size()) {
    std::size_t end = info.find('\n', start);
    if (end == std::string::npos) end = info.size();
    std::string_view line(info.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      inApplication = line == "[Application]";
    } else if (inApplication && line.substr(0, 5) == "name=") {
      return std::string(line.substr(5));
    }
    start = end + 1;
  }
  return {};
}

// Up to `cap` bytes of a regular file, or nothing. Silent: another user's processes are often
// unreadable, and that is no fault. O_NONBLOCK: a FIFO planted in a process's root must not
// block us.
std::string ReadQuietly(const std::string& path, std::size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char chunk[4096];
    while (bytes.size() < cap) {
      const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, cap - bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::string WindowIdentity::DisplayName() const {
  for (const auto& name : names)
    if (!name.empty()) return name;
  return {};
}

void AddNames(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const auto& name : more) {
    if (name.empty()) continue;
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return SameIgnoringCase(n, name); });
    if (!known) names.push_back(name);
  }
}

std::vector<std::string> ProcessNames(const std::string& exePath, const std::string& cmdline,
                                      const std::string& flatpakInfo) {
  std::vector<std::string> names;
  // The kernel appends " (deleted)" to the link of an executable replaced by an update.
  std::string_view exe = BaseName(exePath);
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.substr(exe.size() - kDeleted.size()) == kDeleted)
    exe.remove_suffix(kDeleted.size());
  AddNames(names, {std::string(exe)});
  // Wine and Proton run every game as the same loader: the game is the first ".exe" argument
  // (a Windows path: backslashes), or the loader's own name when Wine renamed its process.
  std::size_t start = 0;
  while (start < cmdline.size()) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    const std::string_view arg = BaseName(std::string_view(cmdline.data() + start, end - start));
    if (EndsWithExe(arg)) {
      AddNames(names, {std::string(arg)});
      break;
    }
    start = end + 1;
  }
  AddNames(names, {FlatpakApplicationName(flatpakInfo)});
  return names;
}

std::vector<std::string> ReadProcessNames(int pid, const std::string& procRoot) {
  if (pid <= 0) return {};
  const std::string dir = procRoot + "/" + std::to_string(pid);
  std::string exe;
  // readlink, not a file read: the link names the executable even where it cannot be opened.
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink((dir + "/exe").c_str(), buffer.data(), buffer.size());
  if (n > 0) exe.assign(buffer.data(), static_cast<std::size_t>(n));
  constexpr std::size_t kSmall = 64 * 1024;
  return ProcessNames(exe, ReadQuietly(dir + "/cmdline", kSmall),
                      ReadQuietly(dir + "/root/.flatpak-info", kSmall));
}

}  // namespace kestran
