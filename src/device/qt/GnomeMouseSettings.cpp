// GIO before anything from Qt: its headers use identifiers that Qt defines as macros.
#include <gio/gio.h>

#include "device/qt/GnomeMouseSettings.h"

#include <string>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.peripherals.mouse";
constexpr const char* kSpeedKey = "speed";

// Each speed write goes through SetSpeed, which reports a refusal and syncs.
class GnomeMouseSettings : public SystemMouseSettings {
 public:
  // Takes over the caller's reference, which the destructor drops.
  explicit GnomeMouseSettings(GSettings* settings) : settings_(settings) {}
  ~GnomeMouseSettings() override { g_object_unref(settings_); }

  std::optional<int> ReadPointerSpeed() override {
    return PointerSpeedForGnome(g_settings_get_double(settings_, kSpeedKey));
  }
  bool WritePointerSpeed(int speed) override { return SetSpeed(GnomeSpeedFor(speed)); }
  // The exact -1..1 value; a key the user never set is reset, so it follows GNOME's default.
  Restorer CapturePointerSpeed() override {
    // Null means the user has no value of their own. Reading the plain value instead would turn
    // GNOME's default into a fixed user setting on restore.
    GVariant* user = g_settings_get_user_value(settings_, kSpeedKey);
    if (user == nullptr) {
      // Both restorers use `this`, so they must run while this object lives.
      return [this] {
        g_settings_reset(settings_, kSpeedKey);
        g_settings_sync();
        return true;
      };
    }
    const double value = g_variant_get_double(user);
    g_variant_unref(user);
    return [this, value] { return SetSpeed(value); };
  }
  std::optional<int> ReadWheelLines() override { return std::nullopt; }
  bool WriteWheelLines(int) override { return false; }

 private:
  bool SetSpeed(double value) {
    const bool ok = g_settings_set_double(settings_, kSpeedKey, value);
    // GSettings writes asynchronously; the sync waits until the change is out, so that one made
    // just before the program exits is not lost.
    g_settings_sync();
    if (!ok)
      DiagWarning(DiagArea::System, "GSettings refused the pointer speed (key not writable)");
    return ok;
  }
  GSettings* settings_;
};

}  // namespace

std::unique_ptr<SystemMouseSettings> CreateGnomeMouseSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  // Looked up first because g_settings_new ends the program when the schema is missing, as does
  // reading a key the schema lacks.
  const bool hasKey = schema != nullptr && g_settings_schema_has_key(schema, kSpeedKey);
  // The lookup returned a reference of its own; g_settings_new below finds the schema by name.
  if (schema != nullptr) g_settings_schema_unref(schema);
  if (!hasKey) {
    DiagWarning(DiagArea::System,
                std::string("GSettings schema ") + kSchema +
                    " with key \"speed\" is not installed: pointer speed left alone");
    return nullptr;
  }
  return std::make_unique<GnomeMouseSettings>(g_settings_new(kSchema));
}

}  // namespace kestran
