#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

#include "focus/AppProfilesEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace kestran {

class AppFollower;

// The "Application Profiles" dialog: the rules of app-profiles.ini as an ordered list, the
// profile when no rule matches, the "Follow applications" switch, and what following can do on
// this desktop. The editing is AppProfilesEditor's; the dialog draws it and forwards input.
// OK writes the rules (and stays open, saying so, when they could not be written); Cancel
// leaves the file as it is.
class AppProfilesDialog : public QDialog {
  Q_OBJECT
 public:
  // Where the dialog's data comes from and goes to.
  struct Links {
    AppRules rules;
    std::function<bool(const AppRules&)> save;
    std::function<std::vector<RecentApplications::Entry>()> recent;  // newest first
    std::function<FollowStatus()> status;
    std::function<int()> waitingFor;  // FollowPolicy::Hold bits; may be empty
  };
  // The status and waiting lines are read again this often while the dialog shows.
  static constexpr int kRefreshMs = 1000;

  AppProfilesDialog(Links links, LanguageMode language, QWidget* parent = nullptr);

  const AppProfilesEditor& editor() const { return editor_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FillApplications();
  void FillList(int select);
  void Selected();
  void UpdateButtons();
  void ShowProblem(PatternProblem problem);
  void AddRule();
  void ChangeRule();
  void RemoveRule();
  void Move(bool up);
  void RefreshStatus();
  int SelectedRow() const;

  Links links_;
  LanguageMode language_;
  AppProfilesEditor editor_;
  QCheckBox* follow_;
  QLabel* status_;
  QLabel* waiting_;
  QListWidget* list_;
  QComboBox* application_;
  QComboBox* profile_;
  QPushButton* add_;
  QPushButton* change_;
  QPushButton* remove_;
  QPushButton* up_;
  QPushButton* down_;
  QLabel* problem_;
  QComboBox* otherwise_;
  QTimer refresh_;
};

// Opens the dialog for `follower`'s rules, or brings forward the one already open. `token`: a
// later start's activation token (xdg-activation or startup notification id), empty for none.
void OpenAppProfiles(AppFollower& follower, LanguageMode language, const QByteArray& token = {});

}  // namespace kestran
