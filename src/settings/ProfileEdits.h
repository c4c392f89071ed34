#pragma once

#include "settings/ProfileSettings.h"

namespace kestran {

// Whether the profile the window shows holds edits that are neither saved nor sent. The settings
// as they stood when they last matched the file or the mouse (start-up, Save, Apply, Cancel, a
// profile chosen) are kept and compared field by field, so an edit undone by hand is clean
// again. DPI_LEVEL is left out: the mouse changes it itself and the program writes it at once.
// User-interface thread only.
class ProfileEdits {
 public:
  // The settings now match the file or the mouse.
  void Settle(const ProfileSettings& settings);
  // Whether `settings` differ from the settled ones; false before the first Settle.
  bool Unsaved(const ProfileSettings& settings) const;
  // The settled settings, for changes made to the file and memory alike (macro renumbering).
  ProfileSettings& settled() { return settled_; }

 private:
  ProfileSettings settled_;
  bool known_ = false;
};

// Whether two records hold the same stored values, DPI_LEVEL and the derived fields aside.
bool SameEditableFields(const ProfileSettings& a, const ProfileSettings& b);

}  // namespace kestran
