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

// Where the kernel says an open descriptor leads (its links resolved).
std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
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

// A link in a sticky folder that everyone may write to (/tmp) is followed only when the caller
// or the folder's owner owns it: anyone can plant a link there, and following it would let them
// choose which of the caller's files gets written. This is the kernel's protected_symlinks rule,
// kept here because that setting may be off (containers, some distributions).
bool MayFollow(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The folder entry a path leads to once its final links are followed: the folder pinned by a
// descriptor, the name in it, and the entry itself (O_PATH, not followed) unless nothing is
// there. Each link is checked and read through one descriptor, so what is checked is what is
// followed.
struct Entry {
  UniqueFd dir;
  std::string name;
  UniqueFd node;  // not ok(): no such entry
};

bool ResolveEntry(const std::string& path, Entry& entry, std::string& why) {
  std::string at = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    const std::string folder = Folder(at);
    entry.name = BaseName(at);
    entry.node.reset(-1);
    if (entry.name.empty() || entry.name == "." || entry.name == "..") {
      why = "not a regular file";
      return false;
    }
    entry.dir.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!entry.dir.ok()) {
      why = std::strerror(errno);
      return false;
    }
    entry.node.reset(
        ::openat(entry.dir.get(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.node.ok()) {
      if (errno == ENOENT) return true;
      why = std::strerror(errno);
      return false;
    }
    struct stat link {};
    struct stat dir {};
    if (::fstat(entry.node.get(), &link) != 0 || ::fstat(entry.dir.get(), &dir) != 0) {
      why = std::strerror(errno);
      return false;
    }
    if (!S_ISLNK(link.st_mode)) return true;
    if (!MayFollow(dir, link)) {
      why = "a link of another user in a shared folder";
      return false;
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(entry.node.get(), "", text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
      why = n < 0 ? std::strerror(errno) : "unreadable link";
      return false;
    }
    text.resize(static_cast<size_t>(n));
    at = text.front() == '/' ? text : folder + "/" + text;
  }
  why = std::strerror(ELOOP);
  return false;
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
  Entry entry;
  std::string why;
  if (!ResolveEntry(path, entry, why)) return fail(why);

  FileIdentity target;
  struct stat old {};
  if (entry.node.ok()) {
    if (::fstat(entry.node.get(), &old) != 0) return fail(std::strerror(errno));
    target = {true, old.st_dev, old.st_ino};
    if (expected && *expected != target)
      return fail(expected->exists ? "changed since it was read" : "appeared since it was read");
    if (!S_ISREG(old.st_mode)) return fail("not a regular file");
    // A file without any write bit is read-only by the user's choice, also for root.
    if ((old.st_mode & 0222) == 0 ||
        ::faccessat(AT_FDCWD, ProcPath(entry.node.get()).c_str(), W_OK, AT_EACCESS) != 0)
      return fail("read-only");
  } else if (expected && expected->exists) {
    return fail("gone since it was read");
  }

  // A new file gets 0666 less the umask from the kernel; a replacement starts private and then
  // takes the old file's mode before any byte is written.
  const mode_t createMode = target.exists ? 0600 : 0666;
  std::string tmp;
  UniqueFd out;
  for (int attempt = 0; attempt < 100 && !out.ok(); ++attempt) {
    tmp = std::string(kTemporaryFilePrefix) + RandomSuffix();
    out.reset(::openat(entry.dir.get(), tmp.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
    if (!out.ok() && errno != EEXIST) break;
  }
  if (!out.ok()) return fail(std::strerror(errno));

  bool ok = true;
  if (target.exists) {
    // Root replacing a user's file (sudo --apply on a portable copy) must leave it the user's,
    // or every later save by the user is refused. fchown clears set-id bits: chmod after it.
    if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) &&
        ::fchown(out.get(), old.st_uid, old.st_gid) != 0) {
      ok = false;
      why = std::string("cannot keep its owner: ") + std::strerror(errno);
    } else if (::fchmod(out.get(), old.st_mode & 07777) != 0) {
      ok = false;
      why = std::strerror(errno);
    }
  }
  if (ok) {
    ok = WriteAll(calls, out.get(), bytes) && calls.fsync(out.get()) == 0;
    ok = out.close() && ok;
    if (!ok) why = std::strerror(errno);
  }
  out.close();
  const int dir = entry.dir.get();
  bool tmpIsOurs = true;  // whether the temporary name still holds our own file
  if (ok && target.exists) {
    // Swap the two entries in one step, then look at what was swapped out: when it is not the
    // file checked above (someone renamed another over it meanwhile), swap back, so their file
    // stays. A check followed by a plain rename would leave a window for exactly that.
    auto isTarget = [&] {
      struct stat now {};
      return ::fstatat(dir, tmp.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
             now.st_dev == target.device && now.st_ino == target.inode;
    };
    if (calls.renameat2(dir, tmp.c_str(), dir, entry.name.c_str(), RENAME_EXCHANGE) == 0) {
      if (!isTarget()) {
        ok = false;
        why = "changed since it was read";
        if (calls.renameat2(dir, tmp.c_str(), dir, entry.name.c_str(), RENAME_EXCHANGE) != 0) {
          // Theirs now lies under our temporary name: leave it there, and say where.
          tmpIsOurs = false;
          why += "; their file is now " + tmp + ": " + std::strerror(errno);
        }
      }
    } else if (errno == EINVAL) {
      // A file system without exchange: check, then rename over (a short window remains).
      struct stat now {};
      if (::fstatat(dir, entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
          now.st_dev != target.device || now.st_ino != target.inode) {
        ok = false;
        why = "changed since it was read";
      } else if (calls.renameat2(dir, tmp.c_str(), dir, entry.name.c_str(), 0) != 0) {
        ok = false;
        why = std::strerror(errno);
      } else {
        tmpIsOurs = false;  // renamed away: nothing left under that name
      }
    } else {
      ok = false;
      why = std::strerror(errno);
    }
  } else if (ok) {
    // Nothing was there: create exactly this folder entry; whatever appeared since (a file, a
    // link) is not ours to replace or to follow.
    if (calls.renameat2(dir, tmp.c_str(), dir, entry.name.c_str(), RENAME_NOREPLACE) != 0) {
      ok = false;
      why = errno == EEXIST ? "appeared since it was read" : std::strerror(errno);
    } else {
      tmpIsOurs = false;
    }
  }
  // After a successful exchange the old file lies under the temporary name.
  if (tmpIsOurs) ::unlinkat(dir, tmp.c_str(), 0);
  if (!ok) return fail(why);
  // The rename itself reaches the disk with the folder.
  calls.fsync(dir);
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
