/*
 * Chooses a profile, loads it and uploads it to the mouse, then turns the outcome into one line of
 * text. SelectProfileToApply fills an ApplyResult step by step and stops at the first obstacle,
 * ApplyProfile uploads only when that result is Usable, and ApplyMessage reads the fields back in
 * the same order. The records are passed by value but hold references, so the caller's settings
 * and current profile change.
 */
#include "app/ProfileApply.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "device/Discovery.h"
#include "device/Upload.h"
#include "settings/ConfigFile.h"

namespace kestran {

ApplyResult ApplyProfile(ApplyRecords r, int profile) {
  ApplyResult result = SelectProfileToApply(r, profile);
  if (result.access != DeviceAccess::Usable) return result;
  UploadContext context{r.link, r.settings, r.system, r.configPath, result.profile, r.repaint};
  result.failedReports = UploadSettings(context);
  return result;
}

ApplyResult SelectProfileToApply(ApplyRecords r, int profile) {
  ApplyResult result;
  result.found = r.link.found;
  if (!result.found) return result;
  result.access = DiscoveryOutcome(r.link);
  if (result.access != DeviceAccess::Usable) {
    // Busy reports the path another copy holds; every other refusal reports the denied path.
    result.node = result.access == DeviceAccess::Busy ? r.link.busyPath : r.link.deniedPath;
    return result;
  }
  // 0 is replaced by the profile number read from the file, while 3, for instance, is used as
  // given without that read.
  if (profile == 0) {
    ProfileSettings scratch;  // only CurConfig is wanted; the shown settings stay
    profile = StartupRead(r.configPath, scratch).CurrentProfile;
  }
  result.profile = profile;
  // Set only after both early returns, so a missing or refused mouse leaves the current profile
  // alone.
  r.currentProfile = profile;
  // As every other road to the mouse: a profile without a primary click goes as the factory
  // defaults, so the mouse never loses its left click.
  LoadUsableProfile(r.configPath, profile, ReadLanguage(r.configPath), r.settings);
  return result;
}

QString ApplyMessage(const ApplyResult& result, LanguageMode language) {
  const bool en = IsEnglish(language);
  // Holds are tested first because a held result keeps found at its default false, and would
  // otherwise ask the user to plug the mouse in.
  if (result.hold == ApplyHold::SessionInactive)
    return (en ? QStringLiteral("Nothing was sent: another user's session has the seat, and the "
                                "%1 is theirs until yours is active again.")
               : QStringLiteral(
                     "未发送：另一用户的会话正在使用本机，%1 在您的会话恢复前归其使用。"))
        .arg(kDeviceDisplayName);
  if (result.hold == ApplyHold::Reopening)
    return (en ? QStringLiteral("Nothing was sent: the %1 is being opened again after a session "
                                "switch. Try again in a moment.")
               : QStringLiteral("未发送：切换会话后正在重新打开 %1，请稍后再试。"))
        .arg(kDeviceDisplayName);
  if (!result.found) return QString::fromStdString(PlugInMessage(language));
  if (result.access != DeviceAccess::Usable)
    return QString::fromStdString(UnusableDeviceMessage(result.access, result.node, language));
  // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order %1, %2,
  // %3 in both languages.
  if (result.failedReports > 0)
    return (en ? QStringLiteral("%1 of %2 reports could not be sent to the %3.")
               : QStringLiteral("有 %1 个报告（共 %2 个）未能发送到 %3。"))
        .arg(result.failedReports)
        .arg(kUploadReports)
        .arg(kDeviceDisplayName);
  return (en ? QStringLiteral("Profile %1 sent to the %2.")
             : QStringLiteral("已将配置 %1 发送到 %2。"))
      .arg(result.profile)
      .arg(kDeviceDisplayName);
}

std::string UnusableDeviceMessage(DeviceAccess access, const std::string& node,
                                  LanguageMode language) {
  return access == DeviceAccess::Busy ? AlreadyDrivenMessage(language, node)
                                      : AccessDeniedMessage(language, node, ShippedUdevRule());
}

std::string ShippedUdevRule() {
  const QString exe = QCoreApplication::applicationDirPath();
  // The first match wins, beside the program before the install prefix. The canonical path drops
  // the "..": from /usr/bin the second candidate reads /usr/lib/udev/rules.d/ plus the rule name,
  // if no links are involved.
  for (const QString& candidate :
       {exe + QStringLiteral("/") + QLatin1String(kUdevRuleName),
        exe + QStringLiteral("/../lib/udev/rules.d/") + QLatin1String(kUdevRuleName)}) {
    if (QFileInfo::exists(candidate)) return QFileInfo(candidate).canonicalFilePath().toStdString();
  }
  return kUdevRuleName;
}

}  // namespace kestran
