#pragma once

#include <QString>
#include <memory>

#include "app/AppFollower.h"
#include "focus/qt/FrontWindowWatcher.h"

namespace kestran {

class DriverCore;

// The watcher of the window in front that this desktop offers, or nullptr where it tells
// nothing (the rest of the program is unchanged there).
std::unique_ptr<FrontWindowWatcher> OpenFrontWindowWatcher();

// What following applications can do with `watcher` (nullptr: this desktop gave none) on the Qt
// platform `platform`, in the desktop session XDG_CURRENT_DESKTOP=`currentDesktop`, `msWatching`
// after the watcher started.
FollowStatus DescribeFollowing(const FrontWindowWatcher* watcher, const QString& platform,
                               const QString& currentDesktop, qint64 msWatching);

// Profiles that follow the application in front, for the run of `core` (which owns the
// follower): the rules of app-profiles.ini in the program folder, switches through the road of
// `--apply N`, none while a press is in hand or a macro plays, nor while the window holds edits
// that are not saved.
AppFollower* FollowApplications(DriverCore& core);

}  // namespace kestran
