#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestran {

// The system's pointer speed (1..20, 10 the default) and wheel scroll lines. A backend that
// cannot read a setting does not write it: callers read first and write only after a
// successful read.
//
// The settings belong to the desktop's user: before the program first changes one it keeps the
// desktop's own value, and RestoreDesktopSettings puts every kept value back at exit.
class SystemMouseSettings {
 public:
  // Puts one setting back as it was when it was captured; false when that failed.
  using Restorer = std::function<bool()>;

  virtual ~SystemMouseSettings() = default;
  virtual std::optional<int> ReadPointerSpeed() = 0;
  virtual bool WritePointerSpeed(int speed) = 0;
  virtual std::optional<int> ReadWheelLines() = 0;
  virtual bool WriteWheelLines(int lines) = 0;

  // Capture the current value and return how to put it back, or an empty Restorer when it
  // cannot be read. The defaults go through the 1..20 and lines reads; a backend with finer
  // values (GNOME's -1..1 speed, a key left at the desktop's default) keeps those instead.
  virtual Restorer CapturePointerSpeed();
  virtual Restorer CaptureWheelLines();

  // Keep the desktop's value before the first change; later calls keep the first capture.
  void KeepPointerSpeed();
  void KeepWheelLines();
  // Put back what was kept (each once) and forget it; failures leave a warning line.
  void RestoreKept();

 private:
  bool pointerKept_ = false;
  bool wheelKept_ = false;
  Restorer pointerRestore_;
  Restorer wheelRestore_;
};

// Read; only when the read works keep the desktop's value (first time) and write.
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

// Runs `work` while holding the lock KDE programs take on a file and returns its result;
// nullopt (work not run) when the lock could not be taken.
using FileLocker =
    std::function<std::optional<bool>(const std::string& path, const std::function<bool()>& work)>;

// KDE Plasma: wheel lines in kdeglobals, [KDE] WheelScrollLines (3 when the key is absent).
// kdeglobals is case-sensitive and shared by every KDE program: the group and key match
// exactly, every other line stays as it was, and a symlinked file is written at its target.
// It is read and replaced through FileAccess (a read-only kdeglobals stays as it is), and a
// change is read, made and committed under `locker` (KDE's "kdeglobals.lock"). The file must
// exist for the read to work. After a write `changed` runs (the desktop's settings-changed
// notification). Pointer speed is not handled (reads fail).
class KdeMouseSettings : public SystemMouseSettings {
 public:
  explicit KdeMouseSettings(std::string kdeglobalsPath, std::function<void()> changed = {},
                            FileLocker locker = {})
      : path_(std::move(kdeglobalsPath)),
        changed_(std::move(changed)),
        locker_(std::move(locker)) {}
  std::optional<int> ReadPointerSpeed() override { return std::nullopt; }
  bool WritePointerSpeed(int) override { return false; }
  std::optional<int> ReadWheelLines() override;
  bool WriteWheelLines(int lines) override;
  // An absent key is put back as absent, so KDE's own default applies again.
  Restorer CaptureWheelLines() override;

 private:
  bool WriteValue(const std::optional<std::string>& value);
  std::string path_;
  std::function<void()> changed_;
  FileLocker locker_;
};

// KConfig text helpers (exact, case-sensitive names). The value of `key` in `[group]`, or
// nullopt when the group or key is absent.
std::optional<std::string> KdeConfigValue(const std::string& text, const std::string& group,
                                          const std::string& key);
// `text` with `key` in `[group]` set to `value` (nullopt removes the key); other lines untouched.
std::string WithKdeConfigValue(const std::string& text, const std::string& group,
                               const std::string& key, const std::optional<std::string>& value);

// GNOME's pointer speed is -1..1: speed s maps to (s - 10) / 10 for s >= 10, (s - 10) / 9 below.
double GnomeSpeedFor(int pointerSpeed);
int PointerSpeedForGnome(double gnomeSpeed);  // nearest 1..20

enum class DesktopBackend { Gnome, Kde, None };
// The backend for an XDG_CURRENT_DESKTOP value (a colon-separated list; null means unset).
DesktopBackend BackendForDesktop(const char* xdgCurrentDesktop);
// $XDG_CONFIG_HOME/kdeglobals, or ~/.config/kdeglobals.
std::string DefaultKdeglobalsPath();

}  // namespace kestran
