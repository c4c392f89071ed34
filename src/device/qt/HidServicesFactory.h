#pragma once

#include <memory>

#include "device/HidServices.h"

namespace kestran {

// The HID services of this process: the virtual K510 when KESTRAN_VIRTUAL_MOUSE names an
// existing folder, hidraw with a libudev removal monitor otherwise. Removal handlers set on the
// result always run on the thread of the Qt event loop that owns `context` (the caller's),
// whichever thread noticed the removal. Create after the QApplication.
std::unique_ptr<HidServices> CreateHidServices();

// True when the variable names an existing folder (the virtual K510 is used then).
bool VirtualMouseRequested();

}  // namespace kestran
