/*
 * Reads and changes the desktop's wheel lines in a KDE settings file, converts pointer speeds
 * between two scales, and picks the backend for a desktop. A change goes through an Apply
 * function, which reads first, has the object keep the user's value, and only then writes;
 * RestoreKept later runs the kept restorers. The KDE text is edited as a list of lines, so
 * whatever is not the wanted key passes through as it was. A write reads the file again inside the
 * locked step instead of reusing an earlier read.
 */
#include "device/SystemMouseSettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"
#include "settings/IniFile.h"

namespace kestran {

namespace {
constexpr const char* kKdeGroup = "KDE";
constexpr const char* kWheelKey = "WheelScrollLines";
constexpr int kKdeDefaultWheelLines = 3;

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A newline at the end adds no empty last line, and a last line without one still counts: "a\n\nb"
// gives "a", "" and "b". A '\r' stays in its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "[Group]" -> "Group"; nullopt for a line that is not a group header.
std::optional<std::string> GroupOf(const std::string& line) {
  const std::string t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  // Only the outer brackets go, so a nested header "[A][B]" gives "A][B" and cannot match the
  // plain group "A".
  return t.substr(1, t.size() - 2);
}

// The key of a "Key=Value" line, exactly as written; nullopt for other lines.
std::optional<std::string> KeyOf(const std::string& line) {
  const std::string t = Trimmed(line);
  if (t.empty() || t[0] == '#' || t[0] == '[') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return Trimmed(t.substr(0, eq));
}

std::optional<std::string> ReadWhole(const std::string& path) {
  FileRead file = ReadRegularFile(path);
  if (!file.ok()) return std::nullopt;
  // A returned member is not moved by itself; without std::move the whole text would be copied.
  return std::move(file.bytes);
}

}  // namespace

SystemMouseSettings::Restorer SystemMouseSettings::CapturePointerSpeed() {
  const std::optional<int> speed = ReadPointerSpeed();
  if (!speed) return {};
  // The restorer holds a plain pointer to this object, so it must not run after the object is
  // destroyed.
  return [this, value = *speed] { return WritePointerSpeed(value); };
}

SystemMouseSettings::Restorer SystemMouseSettings::CaptureWheelLines() {
  const std::optional<int> lines = ReadWheelLines();
  if (!lines) return {};
  return [this, value = *lines] { return WriteWheelLines(value); };
}

void SystemMouseSettings::KeepPointerSpeed() {
  if (pointerKept_) return;
  // Set even when the capture comes back empty: a later call could otherwise capture a value the
  // program itself wrote.
  pointerKept_ = true;
  pointerRestore_ = CapturePointerSpeed();
}

void SystemMouseSettings::KeepWheelLines() {
  if (wheelKept_) return;
  wheelKept_ = true;
  wheelRestore_ = CaptureWheelLines();
}

void SystemMouseSettings::RestoreKept() {
  if (pointerRestore_ && !pointerRestore_())
    DiagWarning(DiagArea::System, "could not put the desktop's pointer speed back");
  if (wheelRestore_ && !wheelRestore_())
    DiagWarning(DiagArea::System, "could not put the desktop's wheel scroll lines back");
  // With the flags cleared, the next change captures the desktop's value afresh.
  pointerKept_ = wheelKept_ = false;
  pointerRestore_ = nullptr;
  wheelRestore_ = nullptr;
}

void ApplyPointerSpeed(SystemMouseSettings& system, int speed) {
  if (!system.ReadPointerSpeed()) return;
  system.KeepPointerSpeed();
  if (!system.WritePointerSpeed(speed))
    DiagWarning(DiagArea::System,
                "could not set the desktop's pointer speed to " + std::to_string(speed));
}

void ApplyWheelLines(SystemMouseSettings& system, int lines) {
  if (!system.ReadWheelLines()) return;
  // Must come before the write, or the kept value would be the new one.
  system.KeepWheelLines();
  if (!system.WriteWheelLines(lines))
    DiagWarning(DiagArea::System,
                "could not set the desktop's wheel scroll lines to " + std::to_string(lines));
}

std::optional<std::string> KdeConfigValue(const std::string& text, const std::string& group,
                                          const std::string& key) {
  std::string current;
  for (const std::string& line : SplitLines(text)) {
    if (const auto g = GroupOf(line)) {
      current = *g;
      continue;
    }
    if (current != group) continue;
    // Both searches stop at the first '=', so a value may contain more of them: "A=b=c" gives
    // "b=c". The first match wins.
    if (KeyOf(line) == key) return Trimmed(line.substr(line.find('=') + 1));
  }
  return std::nullopt;
}

std::string WithKdeConfigValue(const std::string& text, const std::string& group,
                               const std::string& key, const std::optional<std::string>& value) {
  std::vector<std::string> lines = SplitLines(text);
  std::string current;
  bool groupSeen = false;
  bool written = false;
  std::size_t insertAt = lines.size();  // after the last entry of the group
  std::vector<std::string> out;
  out.reserve(lines.size() + 3);
  for (const std::string& line : lines) {
    if (const auto g = GroupOf(line)) {
      current = *g;
      if (current == group) {
        groupSeen = true;
        // Right behind the header, which is pushed next; this holds if the group turns out to have
        // no entries.
        insertAt = out.size() + 1;
      }
      out.push_back(line);
      continue;
    }
    if (current == group && KeyOf(line) == key) {
      if (value && !written) out.push_back(key + "=" + *value);
      written = true;  // a repeated key goes: the first one is the one KDE reads
      insertAt = out.size();
      continue;
    }
    out.push_back(line);
    // Blank lines do not move the insert point. With "[KDE]", "A=1", "" and "[X]", a new key lands
    // at index 2, directly under "A=1" and before the blank line.
    if (current == group && !Trimmed(line).empty()) insertAt = out.size();
  }
  if (value && !written) {
    if (groupSeen) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + *value);
    } else {
      // Sets the new group apart with one blank line, except in an empty text or after a line that
      // is already blank.
      if (!out.empty() && !Trimmed(out.back()).empty()) out.emplace_back();
      out.push_back("[" + group + "]");
      out.push_back(key + "=" + *value);
    }
  }
  std::string result;
  for (const std::string& line : out) result += line + "\n";
  return result;
}

std::optional<int> KdeMouseSettings::ReadWheelLines() {
  const auto text = ReadWhole(path_);
  if (!text) return std::nullopt;
  const auto value = KdeConfigValue(*text, kKdeGroup, kWheelKey);
  // An absent or empty key still counts as a successful read, so ApplyWheelLines goes on to write;
  // an unreadable file stops it.
  if (!value || value->empty()) return kKdeDefaultWheelLines;
  return DecimalValue(*value);
}

bool KdeMouseSettings::WriteValue(const std::optional<std::string>& value) {
  auto change = [&] {
    const FileRead file = ReadRegularFile(path_);
    if (!file.ok()) return false;  // nothing is created: the read-before-write rule
    return ReplaceFileAtomically(path_, WithKdeConfigValue(file.bytes, kKdeGroup, kWheelKey, value),
                                 file.identity);
  };
  // Three outcomes: nullopt when the lock was not taken, false when the read or replacement
  // failed, true when written. Without a locker the change runs directly.
  const std::optional<bool> written = locker_ ? locker_(path_, change) : change();
  if (written != true) {
    DiagWarning(DiagArea::System, written ? "cannot write " + path_
                                          : "cannot write " + path_ + ": " + path_ +
                                                ".lock is held by another program");
    return false;
  }
  if (changed_) changed_();
  return true;
}

bool KdeMouseSettings::WriteWheelLines(int lines) {
  return WriteValue(std::to_string(lines));
}

SystemMouseSettings::Restorer KdeMouseSettings::CaptureWheelLines() {
  const auto text = ReadWhole(path_);
  if (!text) return {};
  // Keeps the raw text, not the number. ReadWheelLines reports an absent key as 3, so the base
  // class's capture would leave an explicit 3 behind.
  return [this, value = KdeConfigValue(*text, kKdeGroup, kWheelKey)] { return WriteValue(value); };
}

double GnomeSpeedFor(int pointerSpeed) {
  const int s = std::clamp(pointerSpeed, 1, 20);
  // Ten steps lie above 10 and nine below, so each side has its own divisor and both ends are
  // reached: 20 gives 1.0, 10 gives 0 and 1 gives -1.0.
  return s >= 10 ? (s - 10) / 10.0 : (s - 10) / 9.0;
}

int PointerSpeedForGnome(double gnomeSpeed) {
  const double g = std::clamp(gnomeSpeed, -1.0, 1.0);
  const double s = g >= 0 ? 10 + g * 10 : 10 + g * 9;
  // Rounding keeps a converted speed from slipping to its neighbour through floating-point error;
  // between steps, 0.25 gives 12.5 and so 13.
  return std::clamp(static_cast<int>(std::lround(s)), 1, 20);
}

DesktopBackend BackendForDesktop(const char* xdgCurrentDesktop) {
  if (xdgCurrentDesktop == nullptr) return DesktopBackend::None;
  std::stringstream list(xdgCurrentDesktop);
  std::string name;
  // The first known name decides and unknown ones are passed over: "ubuntu:GNOME" gives Gnome.
  while (std::getline(list, name, ':')) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == "GNOME" || name == "UNITY" || name == "BUDGIE") return DesktopBackend::Gnome;
    if (name == "KDE") return DesktopBackend::Kde;
  }
  return DesktopBackend::None;
}

std::string DefaultKdeglobalsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as if it were unset.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kdeglobals";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/kdeglobals";
}

}  // namespace kestran
