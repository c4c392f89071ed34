#include "app/AppProfilesDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "focus/FollowPolicy.h"
#include "support/ProcessEvents.h"

namespace kestran {
namespace {

using test::ProcessEventsUntil;

// The dialog on the keyboard, as a user without a mouse drives it.
class AppProfilesDialogTest : public ::testing::Test {
 protected:
  void Open(LanguageMode language = LanguageMode::English) {
    AppProfilesDialog::Links links;
    links.rules = AppRules{false, 0, {{"firefox", 2}}};
    links.save = [this](const AppRules& rules) {
      saved = rules;
      return saveWorks;
    };
    links.recent = [this] { return recent; };
    links.status = [] { return FollowStatus{FollowDesktop::Gnome, FollowState::NeedsExtension}; };
    links.waitingFor = [this] { return holds; };
    dialog.emplace(std::move(links), language);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*dialog));
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
  }
  template <typename W>
  W* Named(const QString& name) const {
    for (W* w : dialog->findChildren<W*>())
      if (w->accessibleName() == name) return w;
    return nullptr;
  }
  QStringList Rows() const {
    QStringList rows;
    const auto* list = dialog->findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }

  std::optional<AppProfilesDialog> dialog;
  std::optional<AppRules> saved;
  bool saveWorks = true;
  std::vector<RecentApplications::Entry> recent = {
      {"steam_app_1091500", {"steam_app_1091500"}, "Cyberpunk 2077"},
      {"code", {"code", "Code"}, "main.cpp"}};
  int holds = 0;
};

TEST_F(AppProfilesDialogTest, RulesAreAddedOrderedAndSavedByKeyboard) {
  Open();
  // The application field has the focus; Tab leads on to the profile.
  ASSERT_EQ(Focus(), dialog->findChild<QComboBox*>());
  QTest::keyClicks(Focus(), "  steam_app_*");
  Key(Qt::Key_Tab);
  Key(Qt::Key_End);  // Profile 5
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  Key(Qt::Key_Return);  // adds, and the dialog stays open
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(Rows(), (QStringList{"firefox \u2192 Profile 2", "steam_app_* \u2192 Profile 5"}));

  // A pattern that would never match is refused, with the reason on screen.
  Key(Qt::Key_A, Qt::AltModifier);
  auto* field = dialog->findChild<QComboBox*>();
  ASSERT_EQ(Focus(), field);
  EXPECT_EQ(field->currentText(), "");  // emptied for the next rule
  QTest::keyClicks(Focus(), "FIREFOX");
  Key(Qt::Key_Return);
  EXPECT_EQ(Rows().size(), 2);
  auto* problem = Named<QLabel>("Problem");
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->isVisible());
  EXPECT_EQ(problem->text(), "Another rule has this pattern already.");

  // The new rule is selected: Move Up by its mnemonic puts it first.
  // A mnemonic clicks its button after a short flash.
  Key(Qt::Key_U, Qt::AltModifier);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return Rows() == QStringList{"steam_app_* \u2192 Profile 5", "firefox \u2192 Profile 2"};
  }));
  // From the list, Delete removes the selected rule.
  Key(Qt::Key_R, Qt::AltModifier);
  ASSERT_EQ(Focus(), dialog->findChild<QListWidget*>());
  Key(Qt::Key_Down);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Rows(), (QStringList{"steam_app_* \u2192 Profile 5"}));

  // Return on a focused button presses it, not OK: Tab from the application field and the
  // profile reaches Add, which refuses the empty field.
  Key(Qt::Key_A, Qt::AltModifier);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focus()->accessibleName(), "Add");
  Key(Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(problem->text(), "Type an application name or pattern, or pick an application.");
  // "When no rule matches": profile 1; the switch: on (Shift+Tab from the list reaches it).
  Key(Qt::Key_N, Qt::AltModifier);
  Key(Qt::Key_Down);
  Key(Qt::Key_R, Qt::AltModifier);
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(Focus(), dialog->findChild<QCheckBox*>());
  Key(Qt::Key_Space);

  Key(Qt::Key_Return);  // OK
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (AppRules{true, 1, {{"steam_app_*", 5}}}));
}

TEST_F(AppProfilesDialogTest, EscapeLeavesTheFileAloneAndAFailedSaveKeepsTheEdits) {
  Open();
  QTest::keyClicks(Focus(), "code");
  Key(Qt::Key_Return);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(saved);

  Open();
  saveWorks = false;
  QTest::keyClicks(Focus(), "code");
  Key(Qt::Key_Return);  // adds
  Key(Qt::Key_Return);  // OK, which cannot write
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_TRUE(saved);
  EXPECT_EQ(Named<QLabel>("Problem")->text(), "The rules could not be saved to app-profiles.ini.");
  EXPECT_EQ(dialog->editor().size(), 2u);
  // Nothing changed: OK writes nothing and closes.
  Open();
  saved.reset();
  Key(Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(saved);
}

TEST_F(AppProfilesDialogTest, OffersTheApplicationsSeenInFront) {
  Open();
  auto* application = dialog->findChild<QComboBox*>();
  ASSERT_EQ(application->count(), 2);
  EXPECT_EQ(application->itemText(0), "steam_app_1091500");
  EXPECT_EQ(application->itemData(0, Qt::ToolTipRole).toString(), "Cyberpunk 2077");
  Key(Qt::Key_Down);
  EXPECT_EQ(application->currentText(), "steam_app_1091500");
  Key(Qt::Key_Return);
  EXPECT_EQ(Rows().last(), "steam_app_1091500 \u2192 Profile 1");
  // One brought to the front while the dialog shows joins the list, newest first; what was
  // typed stays.
  QTest::keyClicks(Focus(), "half");
  recent.insert(recent.begin(), {"firefox-esr", {"firefox-esr"}, "News"});
  ASSERT_TRUE(ProcessEventsUntil([&] { return application->count() == 3; }));
  EXPECT_EQ(application->itemText(0), "firefox-esr");
  EXPECT_EQ(application->currentText(), "half");
}

TEST_F(AppProfilesDialogTest, StatusAndWaitTellWhatTheUserMustKnow) {
  Open();
  auto* status = Named<QLabel>("What this desktop tells");
  auto* waiting = Named<QLabel>("Why a switch waits");
  ASSERT_TRUE(status && waiting);
  EXPECT_TRUE(status->text().contains(
      "log out and in once after installing, then enable the shipped extension"));
  EXPECT_FALSE(waiting->isVisible());
  holds = static_cast<int>(FollowPolicy::Hold::ButtonHeld);
  ASSERT_TRUE(ProcessEventsUntil([&] { return waiting->isVisible(); }));
  EXPECT_EQ(waiting->text(), "The next switch waits until a mouse button is released.");
  // Every control the keyboard reaches has a name for screen readers.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
  }
}

// Tab goes round every enabled control once, Shift+Tab back the same way.
TEST_F(AppProfilesDialogTest, TabGoesRoundAndShiftTabBack) {
  Open();
  // The list selects its first rule when it takes the focus: Change and Remove are enabled, the
  // moves are not (one rule).
  Key(Qt::Key_R, Qt::AltModifier);
  Key(Qt::Key_Tab);
  const QStringList round = {
      "Application: a name from the list or a pattern such as steam_app_*",
      "Profile",
      "Add",
      "Change",
      "Remove",
      "When no rule matches",
      "OK",
      "Cancel",
      "Follow applications: switch the profile with the application in front",
      "Rules, the first that matches wins"};
  QStringList forward, backward;
  for (int i = 0; i < round.size(); ++i) {
    forward << Focus()->accessibleName();
    Key(Qt::Key_Tab);
  }
  EXPECT_EQ(Focus()->accessibleName(), round.first());
  for (int i = 0; i < round.size(); ++i) {
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    backward.prepend(Focus()->accessibleName());
  }
  EXPECT_EQ(forward, round) << forward.join(" / ").toStdString();
  EXPECT_EQ(backward, round) << backward.join(" / ").toStdString();
}

TEST_F(AppProfilesDialogTest, ChineseTexts) {
  Open(LanguageMode::Chinese);
  EXPECT_EQ(dialog->windowTitle(), "应用程序配置");
  EXPECT_NE(Named<QLabel>("此桌面的状态"), nullptr);
  EXPECT_NE(Named<QCheckBox>("跟随应用程序：随前台应用程序切换配置"), nullptr);
  // Names without the mnemonics and colons of their labels.
  EXPECT_NE(Named<QComboBox>("配置"), nullptr);
  EXPECT_NE(Named<QComboBox>("没有规则匹配时"), nullptr);
  EXPECT_NE(Named<QPushButton>("上移"), nullptr);
  QTest::keyClicks(Focus(), "code");
  Key(Qt::Key_Return);
  EXPECT_EQ(Rows().last(), "code \u2192 配置 1");
}

}  // namespace
}  // namespace kestran
