#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestran {

// The one way the program reads and replaces its files (settings, macros, layouts, imports,
// skin images). Reads never block and never grow without bound: the file is opened with
// O_NONBLOCK, must be a regular file and is read only up to a size cap. Replacements are
// atomic (temporary file beside the target, then rename) and never destroy what they could
// not read first.

enum class FileReadStatus {
  Ok,
  Missing,     // nothing at the path (or a path through a non-folder)
  NotRegular,  // a folder, FIFO, device or socket
  TooLarge,    // a regular file above the cap
  Unreadable,  // present but could not be opened or read (permissions, I/O error, link loop)
};

// Settings, macro and layout files are a few KB; this is far above any real one.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{4} << 20;
// Skin images are uncompressed bitmaps of a window's size.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{32} << 20;

// Which file a path led to when it was read: a replacement commits only while the path still
// leads to that file, so a link swapped in after the read cannot redirect the write.
struct FileIdentity {
  bool exists = false;  // false: nothing was there (Missing)
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileRead {
  FileReadStatus status = FileReadStatus::Missing;
  std::string bytes;      // the whole file when status is Ok, else empty
  FileIdentity identity;  // of the file read (status Ok); exists is false when Missing
  bool ok() const { return status == FileReadStatus::Ok; }
};

// Reads a whole regular file. Every failure other than Missing leaves one warning line
// (kestran.files) naming the file and the reason.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes = kMaxTextFileBytes);

// The lowercase reason of a status, for messages: "missing", "not a regular file", ...
std::string_view FileReadStatusText(FileReadStatus status);

// Prefix of the temporary files of ReplaceFileAtomically; six random characters follow.
inline constexpr std::string_view kTemporaryFilePrefix = ".kestran-";

// The calls by which a replacement reaches the disk, so tests can watch their order.
struct FileWriteCalls {
  std::function<ssize_t(int fd, const void* data, size_t length)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)>
      renameat2;
  static const FileWriteCalls& Real();
};

// Replaces the file at `path` with `bytes`: temporary file beside the target, write, fsync,
// rename over the target, fsync of the folder. Final symbolic links are followed by this code,
// not the kernel, and never when another user planted them in a sticky folder everyone may
// write to (unless that user owns the folder); the file they lead to is replaced and the links
// stay. A dangling link gets exactly its target's folder entry created, never whatever appears
// there meanwhile. An existing target that is not a regular file, or that the user cannot
// write (no write permission for the user, or no write bit at all), is left unchanged.
// The new file keeps the old one's permission bits and, when running as root, its owner and
// group; a new file gets 0666 less the umask.
// `expected` is what the caller read (FileRead::identity): when the path no longer leads to
// that file at the commit, or something exists where nothing was, nothing is written and the
// file that is there stays. Without it the file that is there now is replaced.
// False on any failure, with one warning line (kestran.files); the original then is as it was.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                           const std::optional<FileIdentity>& expected = std::nullopt,
                           const FileWriteCalls& calls = FileWriteCalls::Real());

// Removes the temporary files a killed save left in `folder` (regular files named
// kTemporaryFilePrefix + six characters). Returns how many were removed. Call it only while no
// save of this program can run (at start-up, under the single-instance lock).
int RemoveStaleTemporaryFiles(const std::string& folder);
// The same for the folders where saves of these files put their temporary files (the folders
// of their link targets).
int RemoveStaleTemporaryFilesFor(const std::vector<std::string>& files);

}  // namespace kestran
