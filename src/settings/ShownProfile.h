#pragma once

#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"

namespace kestran {

// The profile the window shows, as its regions read and edit it: the settings in memory, which
// profile is current, and the language the profile's reads use. The driver core owns them;
// called on the user-interface thread only.
class ShownProfile {
 public:
  virtual ~ShownProfile() = default;
  // The settings in memory, edited in place.
  virtual ProfileSettings& ShownSettings() = 0;
  virtual int CurrentProfile() const = 0;
  // Profile `profile` (1..5) becomes the current one; its settings are the caller's to load.
  virtual void SelectProfile(int profile) = 0;
  virtual LanguageMode Language() const = 0;
};

}  // namespace kestran
