#include "device/Upload.h"

#include "device/FeatureReport.h"
#include "settings/ConfigFile.h"

namespace kestran {

void UploadSettings(UploadContext& c) {
  ProfileSettings& s = c.settings;
  WriteCurrentProfile(c.configPath, c.currentProfile);
  SaveProfile(c.configPath, kAppliedSnapshot, s);

  for (int i = 0; i < kButtonSlots; ++i) {
    s.DpiFollowFlag[i] = 0;
    if (FollowsDpiStage(s.K[i])) s.DpiFollowFlag[i] = 1;
    SendButtonFunction(c.link, s, i);
  }
  SendWheel(c.link, s);
  s.CYC_7COL_EN = CycleByteFromFlags(s);
  SendLedMode(c.link, s.CYC_7COL_EN, s);
  for (int j = 0; j < kDpiStages; ++j) {
    SendDpiLevel(c.link, s, j);
    SendDpiColour(c.link, s, j);
  }
  SendFireInterval(c.link, s);

  if (c.repaint) c.repaint();
  ApplyPointerSpeed(c.system, PointerSpeedFor(s.DPI_SPEED));
  ApplyWheelLines(c.system, WheelLinesFor(s.WHEEL_SPEED));
  SaveProfile(c.configPath, c.currentProfile, s);
}

void ExitDevice(DeviceLink& link, SystemMouseSettings& system) {
  SendDriverExit(link);
  // The desktop's own values, not a fixed default: they belong to the user.
  system.RestoreKept();
}

}  // namespace kestran
