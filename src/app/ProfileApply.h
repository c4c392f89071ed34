#pragma once

#include <QString>
#include <functional>
#include <string>

#include "device/DeviceLink.h"
#include "device/Discovery.h"
#include "device/SystemMouseSettings.h"
#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"

namespace kestran {

// `--apply [N]`: profile N of config.ini (0: the one Init/CurConfig names, as at start-up) is
// made the current profile and uploaded as the apply button does. The same steps serve a
// running program (asked over the single-instance socket) and a start with none running.
// A mouse this user may not open, or one another copy of the program drives, gets nothing:
// no report, and config.ini (Init/CurConfig included) stays as it was.
// Why a running copy cannot send to the mouse right now although it drives it.
enum class ApplyHold {
  None,
  SessionInactive,  // another user's session has the seat: the mouse is theirs meanwhile
  Reopening,        // our session is back and the mouse is being opened again
};

struct ApplyResult {
  ApplyHold hold = ApplyHold::None;            // nothing was tried: see ApplyHold
  bool found = false;                          // the mouse was there
  DeviceAccess access = DeviceAccess::Absent;  // whether it could be driven
  std::string node;                            // the refused node when it could not
  int profile = 0;                             // the profile uploaded
  int failedReports = 0;                       // reports of the upload that could not be sent
  bool ok() const {
    return hold == ApplyHold::None && access == DeviceAccess::Usable && failedReports == 0;
  }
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
// ApplyProfile without the upload: the profile is chosen, made current and loaded; the caller
// uploads it when the result's access is Usable.
ApplyResult SelectProfileToApply(ApplyRecords records, int profile);

// The line printed for a result, in the interface language; for a mouse that cannot be driven
// the same text as the other starts give; for a hold, what is going on.
QString ApplyMessage(const ApplyResult& result, LanguageMode language);

// Why a found mouse cannot be driven (access Denied or Busy), as every start tells it.
std::string UnusableDeviceMessage(DeviceAccess access, const std::string& node,
                                  LanguageMode language);
// The shipped udev rule: beside a portable copy, or where an install to this prefix put it;
// its bare name when neither is there.
std::string ShippedUdevRule();

}  // namespace kestran
