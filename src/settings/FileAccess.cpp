#include "settings/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

constexpr int kMaxLinkHops = 40;

void Warn(std::string_view what, const std::string& path, std::string_view why) {
  std::string line(what);
  line += ' ';
  line += path;
  line += ": ";
  line += why;
  DiagWarning(DiagArea::Files, line);
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The final target of a chain of symbolic links; the path itself when it is none. Empty with
// errno set when the chain cannot be followed (a loop, an unreadable link).
std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? path : std::string();
    if (!S_ISLNK(st.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return {};
    link.resize(static_cast<size_t>(n));
    path = link.front() == '/' ? link : Folder(path) + "/" + link;
  }
  errno = ELOOP;
  return {};
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool IsTemporaryName(std::string_view name) {
  return name.size() == kTemporaryFilePrefix.size() + 6 &&
         name.substr(0, kTemporaryFilePrefix.size()) == kTemporaryFilePrefix;
}

}  // namespace

std::string_view FileReadStatusText(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::Ok:
      return "read";
    case FileReadStatus::Missing:
      return "missing";
    case FileReadStatus::NotRegular:
      return "not a regular file";
    case FileReadStatus::TooLarge:
      return "too large";
    case FileReadStatus::Unreadable:
      break;
  }
  return "unreadable";
}

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  FileRead result;
  if (path.empty()) return result;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return result;
    result.status = FileReadStatus::Unreadable;
    Warn("cannot open", path, std::strerror(errno));
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.status = FileReadStatus::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result.status = FileReadStatus::NotRegular;
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    result.status = FileReadStatus::TooLarge;
  } else {
    result.status = FileReadStatus::Ok;
    result.bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      // To the end, also when the file grew after fstat, but never past the cap.
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.status = FileReadStatus::Unreadable;
        break;
      }
      if (result.bytes.size() + static_cast<size_t>(n) > maxBytes) {
        result.status = FileReadStatus::TooLarge;
        break;
      }
      result.bytes.append(chunk, static_cast<size_t>(n));
    }
  }
  const int savedErrno = errno;
  ::close(fd);
  if (!result.ok()) {
    result.bytes.clear();
    Warn("cannot read", path,
         result.status == FileReadStatus::Unreadable ? std::strerror(savedErrno)
                                                     : FileReadStatusText(result.status));
  } else if (DiagDebugEnabled(DiagArea::Files)) {
    DiagDebug(DiagArea::Files,
              "read " + path + " (" + std::to_string(result.bytes.size()) + " bytes)");
  }
  return result;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string target = LinkTarget(path);
  if (target.empty()) {
    Warn("not written", path, std::strerror(errno));
    return false;
  }
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      Warn("not written", path, "not a regular file");
      return false;
    }
    // A file without any write bit is read-only by the user's choice, also for root.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      Warn("not written", path, "read-only");
      return false;
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    Warn("not written", path, std::strerror(errno));
    return false;
  }
  std::string tmp = Folder(target) + "/" + std::string(kTemporaryFilePrefix) + "XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    Warn("not written", path, std::strerror(errno));
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  const int savedErrno = errno;
  if (!ok) {
    ::unlink(tmp.c_str());
    Warn("not written", path, std::strerror(savedErrno));
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dirFd = ::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  if (DiagDebugEnabled(DiagArea::Files))
    DiagDebug(DiagArea::Files, "wrote " + path + " (" + std::to_string(bytes.size()) + " bytes)");
  return true;
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace kestran

namespace kestran {

int RemoveStaleTemporaryFilesFor(const std::vector<std::string>& files) {
  std::set<std::string> folders;
  for (const std::string& file : files) {
    const std::string target = LinkTarget(file);
    if (!target.empty()) folders.insert(Folder(target));
  }
  int removed = 0;
  for (const std::string& folder : folders) removed += RemoveStaleTemporaryFiles(folder);
  return removed;
}

}  // namespace kestran
