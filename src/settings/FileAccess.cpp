#include "settings/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <utility>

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

bool WriteAll(const FileWriteCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where the kernel says an open descriptor leads (its links resolved).
std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

std::optional<std::string> LinkText(const std::string& link) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
  if (n < 0 || static_cast<size_t>(n) >= text.size()) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string RandomSuffix() {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(random)];
  return suffix;
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { close(); }
  bool ok() const { return fd_ >= 0; }
  int get() const { return fd_; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // False when close reports an error (a write that did not reach the file).
  bool close() {
    if (fd_ < 0) return true;
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// Removes the empty file created for a dangling link when the save then failed.
void RemoveIfEmpty(int dir, const std::string& name, const FileIdentity& created) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_size == 0 &&
      st.st_dev == created.device && st.st_ino == created.inode)
    ::unlinkat(dir, name.c_str(), 0);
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
  const bool known = ::fstat(fd, &st) == 0;
  if (known) result.identity = {true, st.st_dev, st.st_ino};
  if (!known) {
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

const FileWriteCalls& FileWriteCalls::Real() {
  static const FileWriteCalls calls{
      [](int fd, const void* data, size_t length) { return ::write(fd, data, length); },
      [](int fd) { return ::fsync(fd); },
      [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
        const int result = ::renameat2(fromFolder, from, toFolder, to, flags);
        if (result == 0 || errno != EINVAL || flags != RENAME_NOREPLACE) return result;
        // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
        if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return -1;
        ::unlinkat(fromFolder, from, 0);
        return 0;
      }};
  return calls;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                           const std::optional<FileIdentity>& expected,
                           const FileWriteCalls& calls) {
  auto fail = [&](std::string_view why) {
    Warn("not written", path, why);
    return false;
  };
  if (path.empty()) return fail("no file name");
  // The kernel follows the links, so protected_symlinks guards links planted by others in
  // sticky folders; the file it reaches is pinned by the descriptor and checked by identity.
  UniqueFd file(::open(path.c_str(), O_PATH | O_CLOEXEC));
  bool placeholder = false;
  if (!file.ok() && errno == ENOENT && IsLink(path)) {
    // A dangling link: the kernel creates its target (protected_regular applies too), and
    // the empty file is then replaced like any other.
    if (expected && expected->exists) return fail("gone since it was read");
    file.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600));
    placeholder = file.ok();
  }
  if (!file.ok() && errno != ENOENT) return fail(std::strerror(errno));

  FileIdentity target;
  mode_t mode = 0644;
  std::string folder = Folder(path);
  std::string name = BaseName(path);
  if (file.ok()) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail(std::strerror(errno));
    target = {true, st.st_dev, st.st_ino};
    if (placeholder && (!S_ISREG(st.st_mode) || st.st_size != 0))
      return fail("appeared since it was read");
    if (!placeholder && expected && *expected != target)
      return fail(expected->exists ? "changed since it was read" : "appeared since it was read");
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // A file without any write bit is read-only by the user's choice, also for root.
    if (!placeholder &&
        ((st.st_mode & 0222) == 0 ||
         ::faccessat(AT_FDCWD, ProcPath(file.get()).c_str(), W_OK, AT_EACCESS) != 0))
      return fail("read-only");
    if (!placeholder) mode = st.st_mode & 07777;
    const std::optional<std::string> real = LinkText(ProcPath(file.get()));
    if (!real || real->empty() || real->front() != '/') return fail("cannot tell where it lies");
    folder = Folder(*real);
    name = BaseName(*real);
  } else if (expected && expected->exists) {
    return fail("gone since it was read");
  }

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return fail(std::strerror(errno));
  std::string tmp;
  UniqueFd out;
  for (int attempt = 0; attempt < 100 && !out.ok(); ++attempt) {
    tmp = std::string(kTemporaryFilePrefix) + RandomSuffix();
    out.reset(::openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600));
    if (!out.ok() && errno != EEXIST) break;
  }
  if (!out.ok()) return fail(std::strerror(errno));

  std::string why;
  bool ok = ::fchmod(out.get(), mode) == 0 && WriteAll(calls, out.get(), bytes) &&
            calls.fsync(out.get()) == 0;
  ok = out.close() && ok;
  if (!ok) why = std::strerror(errno);
  if (ok && target.exists) {
    // The name must still be the file checked above. A rename replaces the folder entry and
    // never follows a link, so nothing outside this folder entry can be written.
    struct stat now {};
    if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != target.device || now.st_ino != target.inode) {
      ok = false;
      why = "changed since it was read";
    } else if (calls.renameat2(dir.get(), tmp.c_str(), dir.get(), name.c_str(), 0) != 0) {
      ok = false;
      why = std::strerror(errno);
    }
  } else if (ok) {
    // Nothing was there: whatever appeared since is not ours to replace.
    if (calls.renameat2(dir.get(), tmp.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
      ok = false;
      why = errno == EEXIST ? "appeared since it was read" : std::strerror(errno);
    }
  }
  if (!ok) {
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    if (placeholder) RemoveIfEmpty(dir.get(), name, target);
    return fail(why);
  }
  // The rename itself reaches the disk with the folder.
  calls.fsync(dir.get());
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
