#include "device/SystemMouseSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "settings/IniFile.h"

namespace kestran {

namespace {
constexpr const char* kKdeSection = "KDE";
constexpr const char* kWheelKey = "WheelScrollLines";
constexpr int kKdeDefaultWheelLines = 3;
}  // namespace

void ApplyPointerSpeed(SystemMouseSettings& system, int speed) {
  if (system.ReadPointerSpeed()) system.WritePointerSpeed(speed);
}

void ApplyWheelLines(SystemMouseSettings& system, int lines) {
  if (system.ReadWheelLines()) system.WriteWheelLines(lines);
}

std::optional<int> KdeMouseSettings::ReadWheelLines() {
  const IniSnapshot ini = IniSnapshot::Load(path_);
  if (!ini.exists()) return std::nullopt;
  const std::string text = ini.Read(kKdeSection, kWheelKey, 16);
  if (text.empty()) return kKdeDefaultWheelLines;
  return DecimalValue(text);
}

bool KdeMouseSettings::WriteWheelLines(int lines) {
  IniEditor ini(path_);
  ini.WriteInt(kKdeSection, kWheelKey, lines);
  return ini.Commit();
}

double GnomeSpeedFor(int pointerSpeed) {
  const int s = std::clamp(pointerSpeed, 1, 20);
  return s >= 10 ? (s - 10) / 10.0 : (s - 10) / 9.0;
}

int PointerSpeedForGnome(double gnomeSpeed) {
  const double g = std::clamp(gnomeSpeed, -1.0, 1.0);
  const double s = g >= 0 ? 10 + g * 10 : 10 + g * 9;
  return std::clamp(static_cast<int>(std::lround(s)), 1, 20);
}

DesktopBackend BackendForDesktop(const char* xdgCurrentDesktop) {
  if (xdgCurrentDesktop == nullptr) return DesktopBackend::None;
  std::stringstream list(xdgCurrentDesktop);
  std::string name;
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
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kdeglobals";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/kdeglobals";
}

}  // namespace kestran
