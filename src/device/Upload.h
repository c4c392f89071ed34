#pragma once

#include <functional>
#include <string>

#include "device/DeviceLink.h"
#include "device/SystemMouseSettings.h"
#include "settings/ProfileSettings.h"

namespace kestran {

// What an upload reads and writes. All references outlive the call.
struct UploadContext {
  DeviceLink& link;
  ProfileSettings& settings;
  SystemMouseSettings& system;
  std::string configPath;
  int currentProfile = 0;
  // Repaints the whole main window; may be empty.
  std::function<void()> repaint;
};

// Makes the mouse and the system match the current profile, in this order: Init/CurConfig,
// the applied snapshot (profile 6, with CYC_7COL_EN as it stands), the 21 reports (buttons,
// wheel, LED mode with the rebuilt colour byte, DPI stage and colour pairs, fire interval),
// the repaint, the system pointer speed and wheel lines, then the profile under its own
// number. Also recomputes DpiFollowFlag. User-interface thread. Returns how many of the
// kUploadReports reports could not be sent (any failure leaves one warning line).
inline constexpr int kUploadReports = 21;
int UploadSettings(UploadContext& context);

// The device part of ExitDriver: the driver-exit report, then the desktop's pointer speed and
// wheel lines back to what they were before the program's first change (nothing when it
// changed neither).
void ExitDevice(DeviceLink& link, SystemMouseSettings& system);

}  // namespace kestran
