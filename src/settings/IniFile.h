#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "settings/FileAccess.h"

namespace kestran {

// Profile (INI) files with the semantics the program's files rely on:
// - a missing file, section or key reads as empty text;
// - a read is cut to capacity - 1 characters (Unicode characters of the UTF-8 text);
// - section and key names match case-insensitively (ASCII); the first match wins;
// - a write creates the file, section and key as needed, replaces an existing key's line in
//   place and leaves every other byte of the file as it was;
// - a write replaces the file atomically (ReplaceFileAtomically: temporary file beside the
//   target, links followed, read-only files left alone);
// - a file that exists but cannot be read (FileReadStatus other than Ok and Missing) reads as
//   empty and is never written over.

// Leading blanks, an optional sign, then decimal digits up to the first other character;
// no digits give 0. Saturates at the int32 range instead of overflowing.
int32_t DecimalValue(std::string_view text);

// The first (capacity - 1) characters of a UTF-8 text; capacity <= 1 gives empty text.
std::string CutToCapacity(std::string_view text, int capacity);

bool FileExists(const std::string& path);

// One parse of a file; every read is answered from memory. Reading a whole profile or macro
// file through one snapshot opens and parses the file once.
class IniSnapshot {
 public:
  static IniSnapshot Load(const std::string& path);
  static IniSnapshot FromText(std::string_view text);

  // The file was read; false for a missing file and for one that could not be read.
  bool exists() const { return status_ == FileReadStatus::Ok; }
  FileReadStatus status() const { return status_; }
  std::string Read(std::string_view section, std::string_view key, int capacity) const;
  int32_t ReadInt(std::string_view section, std::string_view key, int capacity) const;
  // Calls f(section, key, value) for every key that reads, names lower-cased, in name order.
  template <class F>
  void ForEachValue(F&& f) const {
    for (const auto& [section, keys] : sections_)
      for (const auto& [key, value] : keys) f(section, key, value);
  }

 private:
  FileReadStatus status_ = FileReadStatus::Missing;
  // lower-cased section name -> lower-cased key -> raw value (first occurrence wins)
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> sections_;
};

// Several writes to one file applied together: one read, one atomic replace. Each Write has
// exactly the effect of a single profile-file write. An editor holds a process-wide lock from
// its read to its Commit (or destruction), so writes from the user-interface thread and the
// action thread never lose each other's changes.
class IniEditor {
 public:
  explicit IniEditor(std::string path);
  void Write(std::string_view section, std::string_view key, std::string_view value);
  void WriteInt(std::string_view section, std::string_view key, int64_t value);
  // Replaces the file; false when it was not written (a warning line says why; callers do not
  // report it). A file that existed but could not be read is never replaced.
  bool Commit();
  // The file's text as it would be written.
  std::string Text() const;

 private:
  std::unique_lock<std::mutex> lock_;
  std::string path_;
  FileIdentity read_;               // what the read found; Commit replaces only that
  std::vector<std::string> lines_;  // without line endings
  std::string eol_ = "\r\n";
  std::string bom_;
  bool finalNewline_ = true;
  bool changed_ = false;
  bool unreadable_ = false;
};

// Single-value conveniences over the two classes above.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, int capacity);
int32_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                       int capacity);
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace kestran
