#pragma once

#include <functional>

#include "macro/MacroStore.h"
#include "settings/ProgramState.h"
#include "settings/ShellServices.h"
#include "settings/ShownProfile.h"

namespace kestran {

// What the skin may ask of the core that owns the records: the shown profile (its regions
// edit the settings and select the profile), the program's files, the user macros it shows and
// restores to the factory's, and where its file reads report. The core outlives the skin; all
// calls come on the user-interface thread.
class SkinRecords : public ShownProfile {
 public:
  virtual const Paths& paths() const = 0;
  virtual const MacroStore& macros() const = 0;
  // The language's default macros replace the user macros and are written to the user macro
  // file; `afterLoad` (may be empty) runs between the two (see RestoreDefaultMacros).
  virtual void RestoreDefaultMacros(const std::function<void()>& afterLoad) = 0;
  // The messages and the end of the program that a missing skin file causes.
  virtual ShellServices& shell() = 0;
};

}  // namespace kestran
