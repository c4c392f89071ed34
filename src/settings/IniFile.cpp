/*
 * Keeps INI text in two forms. A snapshot parses a file once into maps keyed by lower-cased names
 * and answers reads from them; an editor keeps the raw lines, so a write changes one line and the
 * rest go back as they were. Both recognise lines through SectionHeader and KeyLine and so agree
 * on what a header or a key is. An editor locks the shared mutex, reads the file, takes its Write
 * calls and ends with Commit, which replaces the file and releases the lock.
 */
#include "settings/IniFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  // The \r in this set removes the carriage return of a CRLF file, since FromText splits lines at
  // \n alone.
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "[name]" -> name; not a header -> false.
bool SectionHeader(std::string_view line, std::string_view& name) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  size_t close = t.find(']');
  // A header without ']' still counts and runs to the line's end; text after the ']' is ignored,
  // so "[ Main ] x" gives "Main".
  name = Trim(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1));
  return true;
}

// "key=value" -> key, value; comment or line without '=' -> false.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return false;
  // The first '=' splits the line, so "a=b=c" is key a with value "b=c"; a line such as "=5" has
  // no key and is rejected below.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return !key.empty();
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

int32_t DecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2147483648, the magnitude of INT32_MIN, keeps the next multiplication inside
    // int64 and leaves room for the sign: "-3000000000" gives -2147483648, while "3000000000" is
    // clamped to 2147483647 at the end.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string CutToCapacity(std::string_view text, int capacity) {
  if (capacity <= 1) return {};
  size_t chars = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (chars == static_cast<size_t>(capacity - 1)) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the character's length, so a cut does not split a well-formed one:
    // capacity 3 on "aéb" takes 1 + 2 bytes and returns "aé". A stray continuation byte counts as
    // one character.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    i = std::min(text.size(), i + len);
    ++chars;
  }
  return std::string(text.substr(0, i));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

IniSnapshot IniSnapshot::Load(const std::string& path) {
  const FileRead file = ReadRegularFile(path);
  if (!file.ok()) {
    IniSnapshot none;
    none.status_ = file.status;
    return none;
  }
  return FromText(file.bytes);
}

IniSnapshot IniSnapshot::FromText(std::string_view text) {
  IniSnapshot snap;
  snap.status_ = FileReadStatus::Ok;
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  // end() means no header has been seen yet, so keys above the first section are dropped.
  // Inserting into a std::map leaves this iterator valid.
  decltype(sections_)::iterator current = snap.sections_.end();
  bool firstOccurrence = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    std::string_view name, key, value;
    if (SectionHeader(line, name)) {
      auto [it, inserted] = snap.sections_.try_emplace(Lower(name));
      current = it;
      firstOccurrence = inserted;  // a repeated section adds nothing: the first one wins
    } else if (current != snap.sections_.end() && firstOccurrence && KeyLine(line, key, value)) {
      current->second.try_emplace(Lower(key), value);
    }
  }
  return snap;
}

std::string IniSnapshot::Read(std::string_view section, std::string_view key, int capacity) const {
  auto s = sections_.find(Lower(section));
  if (s == sections_.end()) return {};
  auto k = s->second.find(Lower(key));
  if (k == s->second.end()) return {};
  return CutToCapacity(k->second, capacity);
}

int32_t IniSnapshot::ReadInt(std::string_view section, std::string_view key, int capacity) const {
  // The cut comes before the conversion: capacity 3 on "1200" leaves "12" and returns 12.
  return DecimalValue(Read(section, key, capacity));
}

// The mutex is taken before the body reads the file, so no other editor can write between that
// read and Commit. It is not recursive: a thread must commit or destroy one editor before it makes
// another or calls WriteProfileString.
IniEditor::IniEditor(std::string path) : lock_(WriteMutex()), path_(std::move(path)) {
  FileRead file = ReadRegularFile(path_);
  // Something is there that could not be read: writing our keys alone over it would lose the
  // rest, so Commit leaves it alone.
  unreadable_ = file.status != FileReadStatus::Ok && file.status != FileReadStatus::Missing;
  read_ = file.identity;
  if (!file.ok()) return;
  std::string& text = file.bytes;
  // With the mark left in, the first line would not start with '[' and its section would not be
  // found.
  if (std::string_view(text).substr(0, kBom.size()) == kBom) {
    bom_ = std::string(kBom);
    text.erase(0, kBom.size());
  }
  if (text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos) eol_ = "\n";
  finalNewline_ = text.empty() || text.back() == '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r' && eol_ == "\r\n") line.remove_suffix(1);
    lines_.emplace_back(line);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
}

void IniEditor::Write(std::string_view section, std::string_view key, std::string_view value) {
  changed_ = true;
  size_t header = lines_.size();
  std::string_view name;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (SectionHeader(lines_[i], name) && SameName(name, section)) {
      header = i;
      break;
    }
  }
  if (header == lines_.size()) {
    if (!finalNewline_) finalNewline_ = true;  // the last line gets its ending before ours
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::string(key) + "=" + std::string(value));
    return;
  }
  size_t end = header + 1;
  // The last line of the section that is not blank; a new key goes right after it, ahead of the
  // blank lines before the next section. With "[A]", "x=1", "", "[B]" it is 1 and the key is
  // inserted at index 2.
  size_t lastContent = header;
  for (; end < lines_.size(); ++end) {
    std::string_view k, v;
    if (SectionHeader(lines_[end], name)) break;
    if (KeyLine(lines_[end], k, v) && SameName(k, key)) {
      size_t eq = lines_[end].find('=');
      // What stands left of the '=' stays, blanks included; blanks after it go: "Dpi = 3" written
      // with 5 becomes "Dpi =5".
      lines_[end] = lines_[end].substr(0, eq) + "=" + std::string(value);
      return;
    }
    if (!Trim(lines_[end]).empty()) lastContent = end;
  }
  if (lastContent + 1 == lines_.size() && !finalNewline_) finalNewline_ = true;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1,
                std::string(key) + "=" + std::string(value));
}

void IniEditor::WriteInt(std::string_view section, std::string_view key, int64_t value) {
  Write(section, key, std::to_string(value));
}

std::string IniEditor::Text() const {
  std::string out = bom_;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || finalNewline_) out += eol_;
  }
  return out;
}

// True also when there was no Write. The lock is released on failure too, and the owns_lock test
// keeps a second call from throwing. Use a new editor for the next batch, since read_ still names
// the file found at construction.
bool IniEditor::Commit() {
  if (changed_) {
    if (unreadable_)
      DiagWarning(DiagArea::Files, "not written " + path_ + ": it exists but could not be read");
    else if (ReplaceFileAtomically(path_, Text(), read_))
      changed_ = false;
  }
  if (lock_.owns_lock()) lock_.unlock();
  return !changed_;
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, int capacity) {
  // Each call opens and parses the file again; several values are better read through one
  // IniSnapshot.
  return IniSnapshot::Load(path).Read(section, key, capacity);
}

int32_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                       int capacity) {
  return DecimalValue(ReadProfileString(path, section, key, capacity));
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  IniEditor editor(path);
  editor.Write(section, key, value);
  return editor.Commit();
}

}  // namespace kestran
