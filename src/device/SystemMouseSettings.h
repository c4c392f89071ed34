#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kestran {

// The system's pointer speed (1..20, 10 the default) and wheel scroll lines. A backend that
// cannot read a setting does not write it: callers read first and write only after a
// successful read.
class SystemMouseSettings {
 public:
  virtual ~SystemMouseSettings() = default;
  virtual std::optional<int> ReadPointerSpeed() = 0;
  virtual bool WritePointerSpeed(int speed) = 0;
  virtual std::optional<int> ReadWheelLines() = 0;
  virtual bool WriteWheelLines(int lines) = 0;
};

// Reads, and writes only if the read worked.
void ApplyPointerSpeed(SystemMouseSettings& system, int speed);
void ApplyWheelLines(SystemMouseSettings& system, int lines);
inline constexpr int kDefaultPointerSpeed = 10;

// A system without these settings: every read fails, so nothing is written.
class NullMouseSettings : public SystemMouseSettings {
 public:
  std::optional<int> ReadPointerSpeed() override { return std::nullopt; }
  bool WritePointerSpeed(int) override { return false; }
  std::optional<int> ReadWheelLines() override { return std::nullopt; }
  bool WriteWheelLines(int) override { return false; }
};

// KDE Plasma: wheel lines in kdeglobals, [KDE] WheelScrollLines (3 when the key is absent).
// The file must exist for the read to work. Pointer speed is not handled (reads fail).
class KdeMouseSettings : public SystemMouseSettings {
 public:
  explicit KdeMouseSettings(std::string kdeglobalsPath) : path_(std::move(kdeglobalsPath)) {}
  std::optional<int> ReadPointerSpeed() override { return std::nullopt; }
  bool WritePointerSpeed(int) override { return false; }
  std::optional<int> ReadWheelLines() override;
  bool WriteWheelLines(int lines) override;

 private:
  std::string path_;
};

// GNOME's pointer speed is -1..1: speed s maps to (s - 10) / 10 for s >= 10, (s - 10) / 9 below.
double GnomeSpeedFor(int pointerSpeed);
int PointerSpeedForGnome(double gnomeSpeed);  // nearest 1..20

enum class DesktopBackend { Gnome, Kde, None };
// The backend for an XDG_CURRENT_DESKTOP value (a colon-separated list; null means unset).
DesktopBackend BackendForDesktop(const char* xdgCurrentDesktop);
// $XDG_CONFIG_HOME/kdeglobals, or ~/.config/kdeglobals.
std::string DefaultKdeglobalsPath();

}  // namespace kestran
