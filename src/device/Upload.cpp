#include "device/Upload.h"

#include <string>

#include "device/FeatureReport.h"
#include "settings/ConfigFile.h"
#include "settings/Diagnostics.h"

namespace kestran {

int UploadSettings(UploadContext& c) {
  ProfileSettings& s = c.settings;
  int failed = 0;
  WriteCurrentProfile(c.configPath, c.currentProfile);
  SaveProfile(c.configPath, kAppliedSnapshot, s);

  for (int i = 0; i < kButtonSlots; ++i) {
    s.DpiFollowFlag[i] = 0;
    if (FollowsDpiStage(s.K[i])) s.DpiFollowFlag[i] = 1;
    failed += !SendButtonFunction(c.link, s, i);
  }
  failed += !SendWheel(c.link, s);
  s.CYC_7COL_EN = CycleByteFromFlags(s);
  failed += !SendLedMode(c.link, s.CYC_7COL_EN, s);
  for (int j = 0; j < kDpiStages; ++j) {
    failed += !SendDpiLevel(c.link, s, j);
    failed += !SendDpiColour(c.link, s, j);
  }
  failed += !SendFireInterval(c.link, s);
  if (failed > 0)
    DiagWarning(DiagArea::Device, std::to_string(failed) + " of " + std::to_string(kUploadReports) +
                                      " feature reports of the upload could not be sent");

  if (c.repaint) c.repaint();
  ApplyPointerSpeed(c.system, PointerSpeedFor(s.DPI_SPEED));
  ApplyWheelLines(c.system, WheelLinesFor(s.WHEEL_SPEED));
  SaveProfile(c.configPath, c.currentProfile, s);
  return failed;
}

void ExitDevice(DeviceLink& link, SystemMouseSettings& system) {
  SendDriverExit(link);
  // The desktop's own values, not a fixed default: they belong to the user.
  system.RestoreKept();
}

}  // namespace kestran
