#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/DeviceLink.h"
#include "settings/ProfileSettings.h"

namespace kestran {

// Every report to the mouse: byte 0 the report ID 7, byte 1 the command, then the command's
// parameters, high byte first. Each encoder writes only its own bytes; the rest of the shared
// buffer is sent as the previous report left it.
inline constexpr uint8_t kFeatureReportId = 7;

enum class Command : uint8_t {
  CMD_DPI_LEVEL = 0x09,
  CMD_BUTTON_FUNCTION = 0x10,
  CMD_WHEEL = 0x11,
  CMD_FIRE_INTERVAL = 0x12,
  CMD_LED_MODE = 0x13,
  CMD_DPI_COLOUR = 0x14,
  CMD_KEYBOARD_KEYS = 0x15,
  CMD_MOUSE_BUTTONS = 0x16,
  CMD_CONSUMER_KEY = 0x17,
  CMD_DRIVER_EXIT = 0x20,
};

// Button slot -> button number on the wire. Slots 3 and 4 are crossed.
inline constexpr std::array<uint8_t, kButtonSlots> DeviceButtonNumber = {1, 2, 3, 5, 4, 6};

// ButtonFunctionCode -> function number on the wire; 0 for the codes this program performs.
uint8_t DeviceFunctionNumber(int code);

// Multimedia function index (code - 21) -> HID consumer-page usage.
inline constexpr std::array<uint16_t, 10> ConsumerUsageTable = {
    0x0223,  // AC Home
    0x0183,  // AL Consumer Control Configuration
    0x018A,  // AL Email Reader
    0x00E9,  // Volume Increment
    0x00EA,  // Volume Decrement
    0x00B6,  // Scan Previous Track
    0x00B5,  // Scan Next Track
    0x00E2,  // Mute
    0x00CD,  // Play/Pause
    0x0192,  // AL Calculator
};
// The usage of a multimedia code 21..30; nullopt for any other code.
std::optional<uint16_t> ConsumerUsageFor(int code);

// Stage-enable bits: bit k = DPI_SET_EN of stage k.
uint8_t StageEnableBits(const ProfileSettings& s);
// LED mode byte of CMD_LED_MODE.
uint8_t LedModeByte(int ledType, int ledCycTime);

// Builders: write the command's bytes into a buffer and nothing else.
void WriteDpiLevel(ReportBuffer& b, const ProfileSettings& s, int stage);
void WriteButtonFunction(ReportBuffer& b, int slot, int code);
void WriteWheel(ReportBuffer& b, int wheelStatus);
void WriteFireInterval(ReportBuffer& b, int fireTime);
void WriteLedMode(ReportBuffer& b, uint8_t colourBits, int ledType, int ledCycTime);
void WriteDpiColour(ReportBuffer& b, const ProfileSettings& s, int stage);
void WriteKeyboardKeys(ReportBuffer& b, const std::array<uint8_t, 6>& heldKeys);
void WriteMouseButtons(ReportBuffer& b, uint8_t mouseButtonState);
void WriteConsumerKey(ReportBuffer& b, uint16_t usage);
void WriteDriverExit(ReportBuffer& b);

// Encoders: build in the link's buffer and send, as one ReportUnit. Sends are fire-and-forget;
// the result only tells tests whether the write collection took the report.
bool SendDpiLevel(DeviceLink& link, const ProfileSettings& s, int stage);
bool SendButtonFunction(DeviceLink& link, const ProfileSettings& s, int slot);
bool SendWheel(DeviceLink& link, const ProfileSettings& s);
bool SendFireInterval(DeviceLink& link, const ProfileSettings& s);
bool SendLedMode(DeviceLink& link, uint8_t colourBits, const ProfileSettings& s);
bool SendDpiColour(DeviceLink& link, const ProfileSettings& s, int stage);
bool SendKeyboardKeys(DeviceLink& link, const std::array<uint8_t, 6>& heldKeys);
bool SendMouseButtons(DeviceLink& link, uint8_t mouseButtonState);
bool SendConsumerKey(DeviceLink& link, uint16_t usage);
bool SendDriverExit(DeviceLink& link);

}  // namespace kestran
