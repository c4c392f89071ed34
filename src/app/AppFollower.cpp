/*
 * Feeds three kinds of event to one FollowPolicy: a front window reported by the watcher, a change
 * of the rules, and the timer running out. They all lead to Check, which asks the policy for a due
 * profile, applies it through the hooks and sets the timer for the next look. A reload replays the
 * remembered front window, so new rules act without a change of focus.
 */
#include "app/AppFollower.h"

#include <QFileInfo>
#include <chrono>
#include <utility>

#include "settings/Diagnostics.h"

namespace kestran {

AppFollower::AppFollower(std::string rulesPath, Hooks hooks, QObject* parent)
    : QObject(parent), path_(std::move(rulesPath)), hooks_(std::move(hooks)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &AppFollower::Check);
  // Saves replace the file (a new inode): follow the folder, and the file while it is there.
  connect(&files_, &QFileSystemWatcher::directoryChanged, this, &AppFollower::Reload);
  connect(&files_, &QFileSystemWatcher::fileChanged, this, &AppFollower::Reload);
  // Set directly, not through Reload, so that no hook is called during construction.
  policy_.SetRules(LoadAppRules(path_));
  WatchFile();
}

AppFollower::~AppFollower() = default;

// QFileSystemWatcher drops a file that was removed or replaced, so each reload adds it again; the
// folder watch notices when a missing file returns.
void AppFollower::WatchFile() {
  const QString file = QString::fromStdString(path_);
  const QString folder = QFileInfo(file).absolutePath();
  if (!files_.directories().contains(folder)) files_.addPath(folder);
  if (!files_.files().contains(file) && QFileInfo::exists(file)) files_.addPath(file);
}

void AppFollower::Reload() {
  WatchFile();
  AppRules rules = LoadAppRules(path_);
  // The folder watch also fires for other files, and can fire again after SaveRules has reloaded;
  // equal rules end here without a replay or a signal.
  if (rules == policy_.rules()) return;
  policy_.SetRules(std::move(rules));
  // The window in front now gets the new rules.
  OnFront(front_);
  emit Changed();
}

bool AppFollower::SaveRules(const AppRules& rules) {
  if (!SaveAppRules(path_, rules)) return false;
  Reload();
  return true;
}

void AppFollower::Watch(std::unique_ptr<FrontWindowWatcher> watcher) {
  watcher_ = std::move(watcher);
  if (!watcher_) return;
  connect(watcher_.get(), &FrontWindowWatcher::FrontWindowChanged, this, &AppFollower::OnFront);
  // Started after the connection, so that a window reported from within Start is not lost.
  watcher_->Start();
}

void AppFollower::OnFront(const WindowIdentity& window) {
  front_ = window;
  recent_.Seen(window);
  policy_.OnFocus(window, FollowPolicy::Clock::now());
  if (DiagDebugEnabled(DiagArea::Focus)) {
    std::string names;
    for (const auto& name : window.names) names += (names.empty() ? "" : ", ") + name;
    const char* what = !policy_.rules().enabled                       ? "not followed"
                       : window.kind == WindowIdentity::Kind::Ours    ? "ours: profile kept"
                       : window.kind == WindowIdentity::Kind::Passing ? "passing: profile kept"
                       : policy_.NextCheck() || policy_.waiting()     ? "a rule's profile is due"
                                                                      : "no rule: profile kept";
    DiagDebug(DiagArea::Focus, "in front: [" + names + "] (" + what + ")");
  }
  Check();
}

void AppFollower::Check() {
  // Kept from before SetHold and Due, which can change it, so the comparison below notices a wait
  // that began, ended or changed its reason.
  const int waitedFor = policy_.waitingFor();
  const int holds = hooks_.holds ? hooks_.holds() : 0;
  for (auto hold : {FollowPolicy::Hold::ButtonHeld, FollowPolicy::Hold::MacroPlaying,
                    FollowPolicy::Hold::UnsavedEdits})
    policy_.SetHold(hold, (holds & static_cast<int>(hold)) != 0);
  const auto now = FollowPolicy::Clock::now();
  const auto dueAt = policy_.NextCheck();
  if (const auto profile = policy_.Due(now, hooks_.currentProfile())) {
    DiagDebug(DiagArea::Focus,
              "profile " + std::to_string(*profile) + " for " + policy_.chosenFor());
    hooks_.apply(*profile);
    emit Changed();
  } else if (dueAt && *dueAt <= now) {
    DiagDebug(DiagArea::Focus, "the rule's profile is in effect already");
    emit Changed();  // the application named for it may be another one now
  }
  if (policy_.waitingFor() != waitedFor) emit Changed();
  // Holds end without telling us: while a switch waits for one, look again shortly.
  if (policy_.waiting()) {
    timer_.start(kHoldRecheckMs);
  } else if (const auto next = policy_.NextCheck()) {
    // Rounded up: with 2.3 ms left the timer gets 3, as 2 could fire before the switch is due. A
    // time already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
    timer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
  } else {
    timer_.stop();
  }
}

FollowStatus AppFollower::status() const {
  if (status_) return status_();
  return watcher_ ? FollowStatus{FollowDesktop::Other, FollowState::Working} : FollowStatus{};
}

QString AppFollower::chosenFor() const {
  // A choice counts only while it is in effect: with 2 chosen and 3 current the result is empty.
  if (policy_.chosenProfile() == 0 || policy_.chosenProfile() != hooks_.currentProfile()) return {};
  return QString::fromStdString(policy_.chosenFor());
}

void AppFollower::ForgetChoice() {
  policy_.ForgetChoice();
  emit Changed();
}

}  // namespace kestran
