#pragma once

#include <cstddef>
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

struct FileRead {
  FileReadStatus status = FileReadStatus::Missing;
  std::string bytes;  // the whole file when status is Ok, else empty
  bool ok() const { return status == FileReadStatus::Ok; }
};

// Reads a whole regular file. Every failure other than Missing leaves one warning line
// (kestran.files) naming the file and the reason.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes = kMaxTextFileBytes);

// The lowercase reason of a status, for messages: "missing", "not a regular file", ...
std::string_view FileReadStatusText(FileReadStatus status);

// Prefix of the temporary files of ReplaceFileAtomically; six random characters follow.
inline constexpr std::string_view kTemporaryFilePrefix = ".kestran-";

// Replaces the file at `path` with `bytes`. A symbolic link is followed (to its final target,
// which may not exist yet) and the target is replaced, the temporary file lying beside it, so
// the link stays. An existing target that is not a regular file, or that the user cannot
// write (no write permission for the user, or no write bit at all), is left unchanged.
// The new file keeps the old one's permission bits (0644 for a new file). False on any
// failure, with one warning line (kestran.files); the original then is as it was.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Removes the temporary files a killed save left in `folder` (regular files named
// kTemporaryFilePrefix + six characters). Returns how many were removed. Call it only while no
// save of this program can run (at start-up, under the single-instance lock).
int RemoveStaleTemporaryFiles(const std::string& folder);
// The same for the folders where saves of these files put their temporary files (the folders
// of their link targets).
int RemoveStaleTemporaryFilesFor(const std::vector<std::string>& files);

}  // namespace kestran
