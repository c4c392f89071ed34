/*
 * Encodes settings and live key or button state as feature reports and sends them to the mouse.
 * Each Send function passes a matching Write builder to BuildAndSend, which runs it on the link's
 * buffer and sends the result within one ReportUnit. The builders touch no device, so they can be
 * run on a plain buffer. As the buffer is shared between reports, a builder has to write every
 * byte whose value matters to its command.
 */
#include "device/FeatureReport.h"

#include "settings/SlotRanges.h"

namespace kestran {

namespace {

void Start(ReportBuffer& b, Command c) {
  b[0] = kFeatureReportId;
  b[1] = static_cast<uint8_t>(c);
}

bool ValidStage(int stage) {
  return stage >= 0 && stage < kDpiStages;
}

template <typename Build>
bool BuildAndSend(DeviceLink& link, Build build) {
  // The unit lives until the function returns, so filling the buffer and sending it belong to the
  // same unit. Using two units would separate the bytes from their send.
  ReportUnit unit(link);
  build(unit.Buffer());
  return unit.Send();
}

}  // namespace

// Closes the gap in the program's codes: 0 to 6 keep their number, 11 to 14 become 7 to 10, and
// 15, 16 and 17 become 11, 12 and 13. Codes 7 to 10, and those from 18 up, give 0.
uint8_t DeviceFunctionNumber(int code) {
  if (code < 6) return static_cast<uint8_t>(code);
  if (code == 6) return 6;
  if (code >= 11 && code <= 14) return static_cast<uint8_t>(code - 4);
  if (code == 15) return 11;
  if (code == 16) return 12;
  if (code == 17) return 13;
  return 0;  // performed by this program when the mouse reports the button
}

std::optional<uint16_t> ConsumerUsageFor(int code) {
  // The index is signed so that codes below the first multimedia code come out negative and are
  // rejected. Code 24 gives index 3, hence usage 0x00E9.
  const int index = code - FunctionCode::FirstMultimedia;
  if (index < 0 || index >= static_cast<int>(ConsumerUsageTable.size())) return std::nullopt;
  return ConsumerUsageTable[index];
}

uint8_t StageEnableBits(const ProfileSettings& s) {
  unsigned bits = 0;
  // Stages 0 and 2 enabled give 1 + 4 = 5.
  for (int k = 0; k < kDpiStages; ++k) bits |= (s.DPI_SET_EN[k] ? 1u : 0u) << k;
  return static_cast<uint8_t>(bits);
}

// Types 2 and 3 have fixed bytes and ignore the cycle time. Otherwise the time is added to a base
// that depends on whether the type is zero: time 3 gives 0x83 for type 0 and 0x93 for type 1.
uint8_t LedModeByte(int ledType, int ledCycTime) {
  if (ledType == 2) return 0x86;
  if (ledType == 3) return 0x87;
  return static_cast<uint8_t>(0x80 + (ledType != 0 ? 16 : 0) + ledCycTime);
}

// An invalid stage returns before Start, so not even the command byte changes.
void WriteDpiLevel(ReportBuffer& b, const ProfileSettings& s, int stage) {
  if (!ValidStage(stage)) return;
  Start(b, Command::CMD_DPI_LEVEL);
  b[2] = static_cast<uint8_t>(s.DPI_LEVEL + 0x40);
  // DPI_SET from a hand-edited file may lie outside 0..11: ClampDpiSet keeps the table index in
  // range (values above 11 send the highest code).
  const uint8_t code = DpiCodeTable[ClampDpiSet(s.DPI_SET[stage])];
  // The code fills the high nibble, bit 3 is set, and the stage sits in the low three bits: code 3
  // at stage 2 gives 48 + 8 + 2 = 0x3A.
  b[3] = static_cast<uint8_t>(code * 16 + 8 + stage);
  b[4] = StageEnableBits(s);
}

void WriteButtonFunction(ReportBuffer& b, int slot, int code) {
  if (!IsButtonSlot(slot)) return;
  Start(b, Command::CMD_BUTTON_FUNCTION);
  // The slot is translated to the wire number here, so callers pass program slots throughout; slot
  // 3 goes out as button 5.
  b[2] = DeviceButtonNumber[slot];
  b[3] = DeviceFunctionNumber(code);
}

void WriteWheel(ReportBuffer& b, int wheelStatus) {
  Start(b, Command::CMD_WHEEL);
  b[2] = static_cast<uint8_t>(wheelStatus);
  b[3] = 0;
}

void WriteFireInterval(ReportBuffer& b, int fireTime) {
  // 16-bit big-endian FIRE_TIME / 8; a negative value from a file goes as its two's complement.
  const auto ticks = static_cast<uint16_t>(fireTime / 8);
  Start(b, Command::CMD_FIRE_INTERVAL);
  // For example, 5000 / 8 = 625 = 0x0271 goes out as 0x02, 0x71. The division drops the remainder,
  // so values from 0 to 7 send zero.
  b[2] = static_cast<uint8_t>(ticks >> 8);
  b[3] = static_cast<uint8_t>(ticks & 0xFF);
  // Cleared because an earlier keyboard report may have left key codes in these bytes.
  b[4] = b[5] = b[6] = b[7] = 0;
}

void WriteLedMode(ReportBuffer& b, uint8_t colourBits, int ledType, int ledCycTime) {
  Start(b, Command::CMD_LED_MODE);
  b[2] = colourBits;
  b[3] = LedModeByte(ledType, ledCycTime);
}

void WriteDpiColour(ReportBuffer& b, const ProfileSettings& s, int stage) {
  if (!ValidStage(stage)) return;
  Start(b, Command::CMD_DPI_COLOUR);
  // The stage takes the top three bits and DPI_G the low five: stage 2 with DPI_G 9 gives 64 + 9 =
  // 0x49.
  b[2] = static_cast<uint8_t>(stage * 32 + s.DPI_G[stage]);
  // DPI_R is the high nibble and DPI_B the low one, so 12 and 5 give 0xC5. A DPI_B above 15 would
  // carry into the DPI_R nibble.
  b[3] = static_cast<uint8_t>(s.DPI_R[stage] * 16 + s.DPI_B[stage]);
}

void WriteKeyboardKeys(ReportBuffer& b, const std::array<uint8_t, 6>& heldKeys) {
  Start(b, Command::CMD_KEYBOARD_KEYS);
  // All six entries are copied, zero or not, so the report carries the complete set of held keys
  // and none from an earlier report survives in bytes 2 to 7.
  for (int i = 0; i < 6; ++i) b[2 + i] = heldKeys[i];
}

void WriteMouseButtons(ReportBuffer& b, uint8_t mouseButtonState) {
  Start(b, Command::CMD_MOUSE_BUTTONS);
  // The state belongs in byte 3; byte 2 is not written and keeps its previous content.
  b[3] = mouseButtonState;
}

void WriteConsumerKey(ReportBuffer& b, uint16_t usage) {
  Start(b, Command::CMD_CONSUMER_KEY);
  b[2] = static_cast<uint8_t>(usage >> 8);
  b[3] = static_cast<uint8_t>(usage & 0xFF);
}

void WriteDriverExit(ReportBuffer& b) {
  Start(b, Command::CMD_DRIVER_EXIT);
  b[2] = 0;
  b[3] = 0;
}

// The lambdas in these senders capture by reference, which holds because BuildAndSend runs them
// before it returns. Storing one for later would leave dangling references.
bool SendDpiLevel(DeviceLink& link, const ProfileSettings& s, int stage) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteDpiLevel(b, s, stage); });
}
bool SendButtonFunction(DeviceLink& link, const ProfileSettings& s, int slot) {
  // Checked before a unit exists: the builder leaves the buffer alone for a bad slot, and sending
  // would then repeat the previous report.
  if (!IsButtonSlot(slot)) return false;
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteButtonFunction(b, slot, s.K[slot]); });
}
bool SendWheel(DeviceLink& link, const ProfileSettings& s) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteWheel(b, s.WHEEL_STATUS); });
}
bool SendFireInterval(DeviceLink& link, const ProfileSettings& s) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteFireInterval(b, s.FIRE_TIME); });
}
// The colour bits come from the caller, while type and cycle time are read from the settings.
bool SendLedMode(DeviceLink& link, uint8_t colourBits, const ProfileSettings& s) {
  return BuildAndSend(
      link, [&](ReportBuffer& b) { WriteLedMode(b, colourBits, s.LED_TYPE, s.LED_CYC_TIME); });
}
bool SendDpiColour(DeviceLink& link, const ProfileSettings& s, int stage) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteDpiColour(b, s, stage); });
}
bool SendKeyboardKeys(DeviceLink& link, const std::array<uint8_t, 6>& heldKeys) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteKeyboardKeys(b, heldKeys); });
}
bool SendMouseButtons(DeviceLink& link, uint8_t mouseButtonState) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteMouseButtons(b, mouseButtonState); });
}
bool SendConsumerKey(DeviceLink& link, uint16_t usage) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteConsumerKey(b, usage); });
}
bool SendDriverExit(DeviceLink& link) {
  return BuildAndSend(link, [&](ReportBuffer& b) { WriteDriverExit(b); });
}

}  // namespace kestran
