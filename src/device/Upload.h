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

// The same in three steps, so that the reports can go from another thread while the
// user-interface thread goes on (a mouse that does not answer holds each report for seconds).
// Before the reports, user-interface thread: Init/CurConfig, the applied snapshot, DpiFollowFlag
// and the rebuilt colour byte in context.settings.
void PrepareUpload(UploadContext& context);
// The 21 reports of `s` (a copy taken after PrepareUpload), each built and sent as one
// ReportUnit; any thread. `cancelled`, when given, is asked before each report: the reports
// left once it holds are skipped and count as not sent. Returns the reports not sent (any
// leaves one warning line).
int SendUploadReports(DeviceLink& link, const ProfileSettings& s,
                      const std::function<bool()>& cancelled = {});
// After the reports, user-interface thread: the repaint, the system pointer speed and wheel
// lines of `sent`, then `sent` saved under the profile's own number.
void FinishUpload(UploadContext& context, const ProfileSettings& sent);

// The device part of ExitDriver: the driver-exit report, then the desktop's pointer speed and
// wheel lines back to what they were before the program's first change (nothing when it
// changed neither).
void ExitDevice(DeviceLink& link, SystemMouseSettings& system);

}  // namespace kestran
