#include "app/TrayMenu.h"

namespace kestran {

const MenuResource& TrayMenuResource(LanguageMode mode) {
  static const MenuResource english{{"Menu_Tray",
                                     kSubmenuItemId,
                                     {{"Show Window", kCommandShowWindowEn, {}},
                                      {"About", kCommandAbout, {}},
                                      {"Exit Driver", kCommandExitDriverEn, {}}}}};
  static const MenuResource chinese{{"托盘菜单",
                                     kSubmenuItemId,
                                     {{"显示窗口   ", kCommandShowWindowCn, {}},
                                      {"关于", kCommandAbout, {}},
                                      {"关闭驱动", kCommandExitDriverCn, {}}}}};
  return IsEnglish(mode) ? english : chinese;
}

TrayCallbackResult TrayCallback(int iconId, int mouseMessage) {
  if (iconId != kTrayIconId) return {TrayAction::None, 1};
  switch (mouseMessage) {
    case kMouseLeftDoubleClick:
      return {TrayAction::ShowWindow, 0};
    case kMouseRightUp:
      return {TrayAction::ShowMenu, 0};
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
    default:
      return TrayAction::None;
  }
}

}  // namespace kestran
