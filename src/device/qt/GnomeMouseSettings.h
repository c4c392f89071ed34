#pragma once

#include <memory>

#include "device/SystemMouseSettings.h"

namespace kestran {

// GNOME: pointer speed in GSettings org.gnome.desktop.peripherals.mouse "speed" (-1..1).
// GNOME has no wheel-lines setting, so those reads fail. nullptr when the schema is not
// installed.
std::unique_ptr<SystemMouseSettings> CreateGnomeMouseSettings();

}  // namespace kestran
