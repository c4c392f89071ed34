#pragma once

#include <cstdint>
#include <string>

#include "app/OwnerDrawnMenu.h"
#include "settings/ProgramState.h"

namespace kestran {

inline constexpr int kTrayIconId = 153;
inline constexpr int kTrayCallbackMessage = 0x0401;
// Mouse messages the tray callback receives.
inline constexpr int kMouseLeftUp = 0x0202;
inline constexpr int kMouseLeftDoubleClick = 0x0203;
inline constexpr int kMouseRightUp = 0x0205;
inline constexpr int kMouseMiddleUp = 0x0208;

// Tray menu commands, English and Chinese.
inline constexpr int32_t kCommandShowWindowEn = 32801;
inline constexpr int32_t kCommandExitDriverEn = 32800;
inline constexpr int32_t kCommandShowWindowCn = 32837;
inline constexpr int32_t kCommandExitDriverCn = 32838;
// "About", both languages: the About command of the system menu, which a frameless window lacks.
inline constexpr int32_t kCommandAbout = 16;
// The profile switch and the following of applications, both languages; above every command
// identifier of the program's menus. Profile N (1..5) is kCommandProfileFirst + N - 1.
inline constexpr int32_t kCommandProfileFirst = 32900;
inline constexpr int32_t kCommandFollowApplications = 32910;
inline constexpr int32_t kCommandAppProfiles = 32911;
inline constexpr int kTrayProfiles = 5;

// The tray menu of a language: one popup (its title is not shown) with "Show Window", the
// "Profile" submenu (profiles 1..5), the checkable "Follow applications", "Application
// Profiles…", "About" and "Exit Driver". The popup is the menu shown.
const MenuResource& TrayMenuResource(LanguageMode mode);

enum class TrayAction {
  None,
  ShowWindow,
  ShowMenu,
  ExitDriver,
  About,
  ApplyProfile,  // with the profile of the command (TrayCommandProfile)
  ToggleFollow,  // "Follow applications"
  AppProfiles,   // "Application Profiles…"
};

struct TrayCallbackResult {
  TrayAction action = TrayAction::None;
  int result = 0;  // 1 when the icon is not ours
};

// Left double click shows the window, right button up shows the menu, anything else does
// nothing; another icon's message is refused with 1.
TrayCallbackResult TrayCallback(int iconId, int mouseMessage);

// The About box's text: the program's name and version.
std::string AboutText(LanguageMode mode, const std::string& version);

// The action of a tray menu command of either language; None for other commands.
TrayAction TrayCommand(int32_t command);
// The profile (1..5) a command of the Profile submenu applies; 0 for other commands.
int TrayCommandProfile(int32_t command);

// What the menu's check marks show: the current profile and whether applications are followed.
struct TrayMenuState {
  int profile = 0;  // outside 1..5: no profile checked
  bool following = false;
};
// Whether the item of `command` is checked in `state` (only checkable items ever are).
bool TrayCommandChecked(int32_t command, const TrayMenuState& state);

// The icon's tip: the window title, the current profile (none outside 1..5) and, when a rule
// chose that profile, the application it was chosen for (UTF-8).
std::string TrayTip(LanguageMode mode, int profile, const std::string& application);

}  // namespace kestran
