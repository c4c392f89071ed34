#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "focus/AppProfilesEditor.h"
#include "focus/FollowPolicy.h"
#include "focus/qt/FrontWindowWatcher.h"

namespace kestran {

// Switches the profile with the application in front: the desktop's watcher reports the
// window, the rules of app-profiles.ini choose, and the switch goes the road of `--apply N`.
// The rules file is read again when it changes on disk.
class AppFollower : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<int()> currentProfile;  // the profile in effect, 1..5
    std::function<void(int)> apply;       // makes profile N current and sends it
    std::function<int()> holds;           // FollowPolicy::Hold bits in effect now; may be empty
  };
  // While a switch waits for a hold to end, it looks again this often.
  static constexpr int kHoldRecheckMs = 50;

  AppFollower(std::string rulesPath, Hooks hooks, QObject* parent = nullptr);
  ~AppFollower() override;

  // Follows `watcher` (started here); nullptr: this desktop tells nothing.
  void Watch(std::unique_ptr<FrontWindowWatcher> watcher);
  bool watching() const { return watcher_ != nullptr; }
  const FrontWindowWatcher* watcher() const { return watcher_.get(); }

  const AppRules& rules() const { return policy_.rules(); }
  // Writes the rules to the file and follows them; false when the file was not written.
  bool SaveRules(const AppRules& rules);
  // The application whose rule chose the current profile, or empty (also once another profile
  // is current, whoever chose it).
  QString chosenFor() const;
  // The user chose a profile himself: it no longer counts as chosen by a rule.
  void ForgetChoice();
  // Whether a switch waits for a button, a macro or unsaved edits.
  bool waiting() const { return policy_.waiting(); }
  // What a waiting switch waits for: FollowPolicy::Hold bits, 0 when none waits. Changed()
  // tells when it changes.
  int waitingFor() const { return policy_.waitingFor(); }
  const WindowIdentity& front() const { return front_; }
  // The applications seen in front since the start, newest first.
  const RecentApplications& recent() const { return recent_; }

  // What following can do on this desktop, as the source set by the owner tells (by default:
  // working with a watcher, unavailable without one).
  FollowStatus status() const;
  void SetStatusSource(std::function<FollowStatus()> source) { status_ = std::move(source); }

 signals:
  // After a rule's profile was applied, when the rules changed, and when waitingFor() changed.
  void Changed();

 private:
  void Reload();
  void WatchFile();
  void OnFront(const WindowIdentity& window);
  void Check();

  const std::string path_;
  Hooks hooks_;
  FollowPolicy policy_;
  WindowIdentity front_;
  RecentApplications recent_;
  std::function<FollowStatus()> status_;
  QTimer timer_;
  QFileSystemWatcher files_;
  std::unique_ptr<FrontWindowWatcher> watcher_;
};

}  // namespace kestran
