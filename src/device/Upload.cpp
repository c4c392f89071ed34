/*
 * Brings the mouse and the desktop in line with one ProfileSettings, in three phases. The first
 * completes the derived fields in the settings, the second only reads the settings it is given and
 * counts failures, and the third applies and stores what was sent. A caller that runs the phases
 * itself must keep their order, since the LED report carries the colour byte that the first phase
 * rebuilds.
 */
#include "device/Upload.h"

#include <string>

#include "device/FeatureReport.h"
#include "settings/ConfigFile.h"
#include "settings/Diagnostics.h"

namespace kestran {

void PrepareUpload(UploadContext& c) {
  ProfileSettings& s = c.settings;
  WriteCurrentProfile(c.configPath, c.currentProfile);
  // Has to precede the rebuild of CYC_7COL_EN below, or the snapshot would store the new byte.
  SaveProfile(c.configPath, kAppliedSnapshot, s);
  for (int i = 0; i < kButtonSlots; ++i) s.DpiFollowFlag[i] = FollowsDpiStage(s.K[i]) ? 1 : 0;
  s.CYC_7COL_EN = CycleByteFromFlags(s);
}

int SendUploadReports(DeviceLink& link, const ProfileSettings& s,
                      const std::function<bool()>& cancelled) {
  int failed = 0;
  int sent = 0;
  // A cancelled upload skips the rest: those reports count as not sent.
  auto send = [&](const std::function<bool()>& report) {
    if (cancelled && cancelled()) return;
    ++sent;
    failed += !report();
  };
  for (int i = 0; i < kButtonSlots; ++i) send([&] { return SendButtonFunction(link, s, i); });
  send([&] { return SendWheel(link, s); });
  send([&] { return SendLedMode(link, s.CYC_7COL_EN, s); });
  for (int j = 0; j < kDpiStages; ++j) {
    send([&] { return SendDpiLevel(link, s, j); });
    send([&] { return SendDpiColour(link, s, j); });
  }
  send([&] { return SendFireInterval(link, s); });
  // Skipped reports join the failures: with 5 sent, 1 of them refused, then a cancel, this gives 1
  // + (21 - 5) = 17.
  failed += kUploadReports - sent;
  if (failed > 0)
    DiagWarning(DiagArea::Device, std::to_string(failed) + " of " + std::to_string(kUploadReports) +
                                      " feature reports of the upload could not be sent");
  return failed;
}

void FinishUpload(UploadContext& c, const ProfileSettings& sent) {
  if (c.repaint) c.repaint();
  ApplyPointerSpeed(c.system, PointerSpeedFor(sent.DPI_SPEED));
  ApplyWheelLines(c.system, WheelLinesFor(sent.WHEEL_SPEED));
  SaveProfile(c.configPath, c.currentProfile, sent);
}

int UploadSettings(UploadContext& c) {
  PrepareUpload(c);
  const int failed = SendUploadReports(c.link, c.settings);
  FinishUpload(c, c.settings);
  return failed;
}

void ExitDevice(DeviceLink& link, SystemMouseSettings& system) {
  SendDriverExit(link);
  // The desktop's own values, not a fixed default: they belong to the user.
  system.RestoreKept();
}

}  // namespace kestran
