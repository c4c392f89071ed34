#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestran {

// Profile (INI) files with the semantics the program's files rely on:
// - a missing file, section or key reads as empty text;
// - a read is cut to capacity - 1 characters (Unicode characters of the UTF-8 text);
// - section and key names match case-insensitively (ASCII); the first match wins;
// - a write creates the file, section and key as needed, replaces an existing key's line in
//   place and leaves every other byte of the file as it was;
// - a write replaces the file atomically (temporary file in the same folder, then rename).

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

  bool exists() const { return exists_; }
  std::string Read(std::string_view section, std::string_view key, int capacity) const;
  int32_t ReadInt(std::string_view section, std::string_view key, int capacity) const;

 private:
  bool exists_ = false;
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
  // Replaces the file; false when it could not be written (callers do not report it).
  bool Commit();
  // The file's text as it would be written.
  std::string Text() const;

 private:
  std::unique_lock<std::mutex> lock_;
  std::string path_;
  std::vector<std::string> lines_;  // without line endings
  std::string eol_ = "\r\n";
  std::string bom_;
  bool finalNewline_ = true;
  bool changed_ = false;
};

// Single-value conveniences over the two classes above.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, int capacity);
int32_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                       int capacity);
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace kestran
