// GIO before anything from Qt: its headers use identifiers that Qt defines as macros.
#include <gio/gio.h>

#include "device/qt/GnomeMouseSettings.h"

namespace kestran {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.peripherals.mouse";
constexpr const char* kSpeedKey = "speed";

class GnomeMouseSettings : public SystemMouseSettings {
 public:
  explicit GnomeMouseSettings(GSettings* settings) : settings_(settings) {}
  ~GnomeMouseSettings() override { g_object_unref(settings_); }

  std::optional<int> ReadPointerSpeed() override {
    return PointerSpeedForGnome(g_settings_get_double(settings_, kSpeedKey));
  }
  bool WritePointerSpeed(int speed) override {
    const bool ok = g_settings_set_double(settings_, kSpeedKey, GnomeSpeedFor(speed));
    g_settings_sync();
    return ok;
  }
  std::optional<int> ReadWheelLines() override { return std::nullopt; }
  bool WriteWheelLines(int) override { return false; }

 private:
  GSettings* settings_;
};

}  // namespace

std::unique_ptr<SystemMouseSettings> CreateGnomeMouseSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return nullptr;
  const bool hasKey = g_settings_schema_has_key(schema, kSpeedKey);
  g_settings_schema_unref(schema);
  if (!hasKey) return nullptr;
  return std::make_unique<GnomeMouseSettings>(g_settings_new(kSchema));
}

}  // namespace kestran
