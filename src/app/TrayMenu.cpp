/*
 * Turns the tray menu's command identifiers into actions, profile numbers and check marks, and
 * builds the menus and texts that go with them. TrayIcon loads a menu from TrayMenuResource,
 * passes a triggered item's identifier to TrayCommand and TrayCommandProfile, and sets the ticks
 * with TrayCommandChecked. The menu and the decoders must agree on the identifiers. Apart from the
 * two menus, which are built once, nothing is kept here: the current state comes in as an
 * argument.
 */
#include "app/TrayMenu.h"

namespace kestran {

namespace {
MenuResource MakeTrayMenu(bool english) {
  std::vector<MenuResourceItem> profiles;
  // Profile 1 gets 32900 and profile 5 gets 32904; TrayCommandProfile does the reverse. More than
  // ten profiles would run into kCommandFollowApplications at 32910.
  for (int p = 1; p <= kTrayProfiles; ++p)
    profiles.push_back({(english ? "Profile " : "配置 ") + std::to_string(p),
                        kCommandProfileFirst + p - 1,
                        {},
                        true});
  const MenuResourceItem profile{english ? "Profile" : "配置", kSubmenuItemId, std::move(profiles)};
  const MenuResourceItem follow{
      english ? "Follow applications" : "跟随应用程序", kCommandFollowApplications, {}, true};
  const MenuResourceItem rules{
      english ? "Application Profiles…" : "应用程序配置…", kCommandAppProfiles, {}};
  if (english)
    return {{"Menu_Tray",
             kSubmenuItemId,
             {{"Show Window", kCommandShowWindowEn, {}},
              profile,
              follow,
              rules,
              {"About", kCommandAbout, {}},
              {"Exit Driver", kCommandExitDriverEn, {}}}}};
  return {{"托盘菜单",
           kSubmenuItemId,
           {{"显示窗口   ", kCommandShowWindowCn, {}},
            profile,
            follow,
            rules,
            {"关于", kCommandAbout, {}},
            {"关闭驱动", kCommandExitDriverCn, {}}}}};
}
}  // namespace

const MenuResource& TrayMenuResource(LanguageMode mode) {
  // The first call builds both languages, whichever is asked for; later calls return the same
  // objects, so the reference outlives a menu rebuild.
  static const MenuResource english = MakeTrayMenu(true);
  static const MenuResource chinese = MakeTrayMenu(false);
  return IsEnglish(mode) ? english : chinese;
}

TrayCallbackResult TrayCallback(int iconId, int mouseMessage) {
  if (iconId != kTrayIconId) return {TrayAction::None, 1};
  switch (mouseMessage) {
    case kMouseLeftDoubleClick:
      return {TrayAction::ShowWindow, 0};
    case kMouseRightUp:
      return {TrayAction::ShowMenu, 0};
    // A middle click ends here, as does the 0 TrayMouseMessage gives for other reasons; the result
    // stays 0 because the icon is ours.
    default:
      return {TrayAction::None, 0};
  }
}

std::string AboutText(LanguageMode mode, const std::string& version) {
  if (IsEnglish(mode))
    return std::string(WindowTitle(mode)) + "\nkestran-k510 " + version +
           "\nConfiguration program of the " + kDeviceDisplayName + " gaming mouse";
  return std::string(WindowTitle(mode)) + "\nkestran-k510 " + version + "\n" + kDeviceDisplayName +
         " 游戏鼠标配置程序";
}

TrayAction TrayCommand(int32_t command) {
  switch (command) {
    case kCommandShowWindowEn:
    case kCommandShowWindowCn:
      return TrayAction::ShowWindow;
    case kCommandExitDriverEn:
    case kCommandExitDriverCn:
      return TrayAction::ExitDriver;
    case kCommandAbout:
      return TrayAction::About;
    case kCommandFollowApplications:
      return TrayAction::ToggleFollow;
    case kCommandAppProfiles:
      return TrayAction::AppProfiles;
    default:
      // None matters to BuildMenu, which connects no handler for such an item.
      return TrayCommandProfile(command) != 0 ? TrayAction::ApplyProfile : TrayAction::None;
  }
}

int TrayCommandProfile(int32_t command) {
  // 32902 gives 3. The neighbours 32899 and 32905 give 0 and 6, fall outside the range and come
  // back as 0.
  const int32_t profile = command - kCommandProfileFirst + 1;
  return profile >= 1 && profile <= kTrayProfiles ? static_cast<int>(profile) : 0;
}

bool TrayCommandChecked(int32_t command, const TrayMenuState& state) {
  if (command == kCommandFollowApplications) return state.following;
  const int profile = TrayCommandProfile(command);
  // Without the test for 0, a command that is no profile would match the default state.profile of
  // 0.
  return profile != 0 && profile == state.profile;
}

std::string TrayTip(LanguageMode mode, int profile, const std::string& application) {
  const bool english = IsEnglish(mode);
  std::string tip = WindowTitle(mode);
  // The application is dropped too: it explains a profile, so it has no place without one.
  if (profile < 1 || profile > kTrayProfiles) return tip;
  tip += (english ? " – Profile " : " – 配置 ") + std::to_string(profile);
  if (!application.empty())
    tip += english ? " (for " + application + ")" : "（跟随 " + application + "）";
  return tip;
}

}  // namespace kestran
