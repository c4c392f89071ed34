#pragma once

#include <chrono>
#include <memory>

#include "device/SystemMouseSettings.h"

namespace kestran {

// The system mouse settings of this desktop, chosen by XDG_CURRENT_DESKTOP (GNOME, KDE, or
// none). The program's own wheel scrolling follows every wheel-lines write, so the returned
// object's wheel-lines read always works. Create after the QApplication; user-interface thread.
std::unique_ptr<SystemMouseSettings> CreateSystemMouseSettings();

// KDE's settings-changed signals on the session bus for kdeglobals [KDE] WheelScrollLines, so
// running KDE programs pick the new value up.
void NotifyKdeSettingsChanged();

// Holds QLockFile "<file>.lock", as KDE programs do when they write their settings, for up to
// `wait`.
FileLocker KdeFileLocker(std::chrono::milliseconds wait = std::chrono::seconds(2));

// Wraps a backend so that the application's wheel scroll lines follow the written value.
std::unique_ptr<SystemMouseSettings> FollowedByApplication(
    std::unique_ptr<SystemMouseSettings> backend);

}  // namespace kestran
