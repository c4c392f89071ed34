#pragma once

#include <QString>
#include <functional>
#include <string>

#include "device/DeviceLink.h"
#include "device/HidServices.h"
#include "device/SystemMouseSettings.h"
#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"

namespace kestran {

// `--apply [N]`: profile N of config.ini (0: the one Init/CurConfig names, as at start-up) is
// made the current profile and uploaded as the apply button does. The same steps serve a
// running window (asked over the single-instance socket) and a start without a window.
struct ApplyResult {
  bool found = false;     // the mouse was there
  int profile = 0;        // the profile uploaded
  int failedReports = 0;  // reports of the upload that could not be sent
  bool ok() const { return found && failedReports == 0; }
};

struct ApplyRecords {
  DeviceLink& link;  // already searched by FindDevice
  ProfileSettings& settings;
  Shared<int32_t>& currentProfile;
  SystemMouseSettings& system;
  std::string configPath;
  std::function<void()> repaint;  // may be empty
};
ApplyResult ApplyProfile(ApplyRecords records, int profile);

// Without a window: finds the mouse through `hid`, then ApplyProfile. The device is left as the
// upload leaves it (no driver-exit report, the pointer speed as the profile sets it).
ApplyResult ApplyWithoutWindow(const Paths& paths, int profile, HidServices& hid,
                               SystemMouseSettings& system);

// The line printed for a result, in the interface language.
QString ApplyMessage(const ApplyResult& result, LanguageMode language);

}  // namespace kestran
