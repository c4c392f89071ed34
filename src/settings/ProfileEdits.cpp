/*
 * Detects unsaved edits by keeping a copy of the settings from the last Settle and comparing it
 * with the current ones. Until the first Settle there is nothing to compare with, so nothing
 * counts as unsaved.
 */
#include "settings/ProfileEdits.h"

#include <algorithm>

namespace kestran {

namespace {
template <typename T, std::size_t N>
bool SameValues(const std::array<T, N>& a, const std::array<T, N>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](const T& x, const T& y) { return x == y; });
}
template <typename T, std::size_t N>
bool SameShared(const std::array<Shared<T>, N>& a, const std::array<Shared<T>, N>& b) {
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](const Shared<T>& x, const Shared<T>& y) { return x.load() == y.load(); });
}
}  // namespace

// Shared fields are loaded one by one, so the comparison is not a single snapshot of the record.
// StageColour and DpiCellIndex are left out because they follow from the DPI_R, DPI_G, DPI_B and
// DPI_SET values. A new stored field has to be added here, or edits to it go unnoticed.
bool SameEditableFields(const ProfileSettings& a, const ProfileSettings& b) {
  return SameShared(a.K, b.K) && a.WHEEL_STATUS == b.WHEEL_STATUS &&
         a.MACRO_MODE2.load() == b.MACRO_MODE2.load() && SameValues(a.DPI_SET, b.DPI_SET) &&
         SameValues(a.DPI_SET_EN, b.DPI_SET_EN) && SameValues(a.DPI_R, b.DPI_R) &&
         SameValues(a.DPI_G, b.DPI_G) && SameValues(a.DPI_B, b.DPI_B) &&
         a.LED_TYPE.load() == b.LED_TYPE.load() && a.LED_CYC_TIME.load() == b.LED_CYC_TIME.load() &&
         a.CYC_7COL_EN == b.CYC_7COL_EN && SameShared(a.CycleColourFlags, b.CycleColourFlags) &&
         a.DPI_SPEED == b.DPI_SPEED && a.WHEEL_SPEED == b.WHEEL_SPEED &&
         a.USB_SPEED == b.USB_SPEED && a.FIRE_TIME == b.FIRE_TIME;
}

void ProfileEdits::Settle(const ProfileSettings& settings) {
  settled_ = settings;
  known_ = true;
}

bool ProfileEdits::Unsaved(const ProfileSettings& settings) const {
  return known_ && !SameEditableFields(settled_, settings);
}

}  // namespace kestran
