#include "app/AppProfilesDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/AppFollower.h"
#include "app/X11Activation.h"
#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {

struct Texts {
  const char* title;
  const char* follow;
  const char* followName;
  const char* status;
  const char* waiting;
  const char* rules;
  const char* rulesName;
  const char* application;
  const char* applicationName;
  const char* profile;
  const char* profileItem;
  const char* add;
  const char* change;
  const char* remove;
  const char* up;
  const char* down;
  const char* otherwise;
  const char* keep;
  const char* problem;
  const char* notSaved;
  const char* ok;
  const char* cancel;
};

constexpr Texts kEnglish = {
    "Application Profiles",
    "&Follow applications",
    "Follow applications: switch the profile with the application in front",
    "What this desktop tells",
    "Why a switch waits",
    "&Rules (the first that matches wins):",
    "Rules, the first that matches wins",
    "&Application:",
    "Application: a name from the list or a pattern such as steam_app_*",
    "&Profile:",
    "Profile %1",
    "A&dd",
    "C&hange",
    "Re&move",
    "Move &Up",
    "Move Do&wn",
    "When &no rule matches:",
    "Keep the current profile",
    "Problem",
    "The rules could not be saved to app-profiles.ini.",
    "OK",
    "Cancel",
};

constexpr Texts kChinese = {
    "应用程序配置",
    "跟随应用程序(&F)",
    "跟随应用程序：随前台应用程序切换配置",
    "此桌面的状态",
    "切换为何等待",
    "规则（第一条匹配的规则生效）(&R)：",
    "规则，第一条匹配的规则生效",
    "应用程序(&A)：",
    "应用程序：列表中的名称，或 steam_app_* 这样的模式",
    "配置(&P)：",
    "配置 %1",
    "添加(&D)",
    "修改(&H)",
    "删除(&M)",
    "上移(&U)",
    "下移(&W)",
    "没有规则匹配时(&N)：",
    "保持当前配置",
    "问题",
    "无法把规则保存到 app-profiles.ini。",
    "确定",
    "取消",
};

QString Tr(const char* text) {
  return QString::fromUtf8(text);
}

// A label's text as a control's name: without its mnemonic ("&P", "(&P)") and closing colon.
QString Plain(const char* text) {
  static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&|[:\uFF1A]$"));
  return Tr(text).remove(mnemonic);
}

QString Str(const std::string& text) {
  return QString::fromStdString(text);
}

// The window's dark look: white on black, a yellow focus ring as on the macro page.
constexpr char kStyle[] =
    "QDialog { background-color: black; }"
    " QLabel, QCheckBox { color: white; }"
    " QLabel#problem { color: #ffd21f; }"
    " QListWidget, QComboBox, QLineEdit { background-color: black; color: white;"
    "   border: 2px solid #505050; selection-background-color: #007899; }"
    " QComboBox { padding: 1px 4px; }"
    " QComboBox QAbstractItemView { background-color: black; color: white;"
    "   selection-background-color: #007899; }"
    " QPushButton { background-color: #202020; color: white; border: 2px solid #505050;"
    "   padding: 3px 12px; }"
    " QPushButton:disabled { color: #707070; border-color: #303030; }"
    " QPushButton:default { border-color: #a0a0a0; }"
    " QListWidget:focus, QComboBox:focus, QPushButton:focus, QCheckBox:focus"
    "   { border: 2px solid #ffd600; }";

// A theme icon for the application: its app id or class names a desktop file and icon on most
// desktops.
QIcon IconFor(const RecentApplications::Entry& entry) {
  for (const std::string& name : entry.names) {
    for (const QString& candidate : {Str(name), Str(name).toLower()}) {
      if (QIcon::hasThemeIcon(candidate)) return QIcon::fromTheme(candidate);
    }
  }
  return {};
}

// Made editable at once, so its line edit follows it in the focus chain.
QComboBox* EditableCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  return combo;
}

}  // namespace

AppProfilesDialog::AppProfilesDialog(Links links, LanguageMode language, QWidget* parent)
    : QDialog(parent),
      links_(std::move(links)),
      language_(language),
      editor_(links_.rules),
      follow_(new QCheckBox(this)),
      status_(new QLabel(this)),
      waiting_(new QLabel(this)),
      list_(new QListWidget(this)),
      application_(EditableCombo(this)),
      profile_(new QComboBox(this)),
      add_(new QPushButton(this)),
      change_(new QPushButton(this)),
      remove_(new QPushButton(this)),
      up_(new QPushButton(this)),
      down_(new QPushButton(this)),
      problem_(new QLabel(this)),
      otherwise_(new QComboBox(this)) {
  const Texts& t = IsEnglish(language) ? kEnglish : kChinese;
  setObjectName(QStringLiteral("appProfiles"));
  setWindowTitle(Tr(t.title));
  setAccessibleName(Tr(t.title));
  setStyleSheet(QString::fromLatin1(kStyle));

  follow_->setText(Tr(t.follow));
  follow_->setAccessibleName(Tr(t.followName));
  follow_->setChecked(editor_.rules().enabled);
  status_->setWordWrap(true);
  status_->setAccessibleName(Tr(t.status));
  waiting_->setWordWrap(true);
  waiting_->setAccessibleName(Tr(t.waiting));

  auto* rulesLabel = new QLabel(Tr(t.rules), this);
  rulesLabel->setBuddy(list_);
  list_->setAccessibleName(Tr(t.rulesName));
  list_->setMinimumHeight(140);

  auto* applicationLabel = new QLabel(Tr(t.application), this);
  applicationLabel->setBuddy(application_);
  application_->setInsertPolicy(QComboBox::NoInsert);
  application_->setAccessibleName(Tr(t.applicationName));
  application_->lineEdit()->setAccessibleName(Tr(t.applicationName));
  application_->setMinimumContentsLength(24);
  application_->installEventFilter(this);
  application_->lineEdit()->installEventFilter(this);
  auto* profileLabel = new QLabel(Tr(t.profile), this);
  profileLabel->setBuddy(profile_);
  for (int p = 1; p <= 5; ++p) profile_->addItem(Tr(t.profileItem).arg(p), p);
  profile_->setAccessibleName(Plain(t.profile));

  const std::pair<QPushButton*, const char*> buttons[] = {
      {add_, t.add}, {change_, t.change}, {remove_, t.remove}, {up_, t.up}, {down_, t.down}};
  for (const auto& [button, text] : buttons) {
    button->setText(Tr(text));
    button->setAccessibleName(Plain(text));
  }
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setWordWrap(true);
  problem_->setAccessibleName(Tr(t.problem));
  problem_->hide();

  auto* otherwiseLabel = new QLabel(Tr(t.otherwise), this);
  otherwiseLabel->setBuddy(otherwise_);
  otherwise_->addItem(Tr(t.keep), 0);
  for (int p = 1; p <= 5; ++p) otherwise_->addItem(Tr(t.profileItem).arg(p), p);
  otherwise_->setCurrentIndex(editor_.rules().otherwise);
  otherwise_->setAccessibleName(Plain(t.otherwise));

  // Room for the longest item beside the drop-down arrow, which the style sheet does not count.
  for (QComboBox* combo : {profile_, otherwise_}) {
    int longest = 0;
    for (int i = 0; i < combo->count(); ++i)
      longest = std::max(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    combo->setMinimumWidth(longest + combo->fontMetrics().height() * 3);
  }

  // OK and Cancel are the dialog's own children (not in a button box's panel), so screen readers
  // find them beside the other controls.
  auto* ok = new QPushButton(Tr(t.ok), this);
  auto* cancel = new QPushButton(Tr(t.cancel), this);
  ok->setAccessibleName(Tr(t.ok));
  cancel->setAccessibleName(Tr(t.cancel));
  connect(ok, &QPushButton::clicked, this, &AppProfilesDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &AppProfilesDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(follow_);
  layout->addWidget(status_);
  layout->addWidget(waiting_);
  layout->addWidget(rulesLabel);
  layout->addWidget(list_);
  auto* fields = new QGridLayout;
  fields->addWidget(applicationLabel, 0, 0);
  fields->addWidget(application_, 0, 1);
  fields->addWidget(profileLabel, 0, 2);
  fields->addWidget(profile_, 0, 3);
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {add_, change_, remove_, up_, down_}) row->addWidget(b);
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(problem_);
  auto* other = new QHBoxLayout;
  other->addWidget(otherwiseLabel);
  other->addWidget(otherwise_);
  other->addStretch();
  layout->addLayout(other);
  auto* end = new QHBoxLayout;
  end->addStretch();
  end->addWidget(ok);
  end->addWidget(cancel);
  layout->addLayout(end);

  // The keyboard's order is the order the controls were made in: the switch, the rules, the
  // fields and what acts on them, then the rest. (setTabOrder would leave the application
  // field's line edit behind, where Shift+Tab finds it out of turn.)
  // Return means OK, except on a focused button (it presses that one) and in the application
  // field (it adds the rule).
  ok->setDefault(true);

  connect(follow_, &QCheckBox::toggled, this, [this](bool on) { editor_.SetEnabled(on); });
  connect(otherwise_, &QComboBox::currentIndexChanged, this,
          [this](int index) { editor_.SetOtherwise(otherwise_->itemData(index).toInt()); });
  connect(list_, &QListWidget::currentRowChanged, this, &AppProfilesDialog::Selected);
  connect(add_, &QPushButton::clicked, this, &AppProfilesDialog::AddRule);
  connect(change_, &QPushButton::clicked, this, &AppProfilesDialog::ChangeRule);
  connect(remove_, &QPushButton::clicked, this, &AppProfilesDialog::RemoveRule);
  connect(up_, &QPushButton::clicked, this, [this] { Move(true); });
  connect(down_, &QPushButton::clicked, this, [this] { Move(false); });
  connect(application_, &QComboBox::editTextChanged, this, [this] { problem_->hide(); });
  list_->installEventFilter(this);

  FillList(-1);
  RefreshStatus();
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &AppProfilesDialog::RefreshStatus);
  application_->setFocus();
}

void AppProfilesDialog::showEvent(QShowEvent* event) {
  RefreshStatus();
  refresh_.start();  // only while shown: a hidden dialog wakes nothing up
  QDialog::showEvent(event);
}

void AppProfilesDialog::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QDialog::hideEvent(event);
}

void AppProfilesDialog::FillApplications() {
  const QString typed = application_->currentText();
  application_->clear();
  if (links_.recent) {
    for (const auto& entry : links_.recent()) {
      application_->addItem(IconFor(entry), Str(entry.name));
      if (!entry.title.empty())
        application_->setItemData(application_->count() - 1, Str(entry.title), Qt::ToolTipRole);
    }
  }
  // Nothing picked yet: Down picks the newest.
  application_->setCurrentIndex(-1);
  application_->setEditText(typed);
}

void AppProfilesDialog::FillList(int select) {
  const QSignalBlocker block(list_);
  list_->clear();
  for (std::size_t i = 0; i < editor_.size(); ++i)
    list_->addItem(Str(editor_.RowText(i, language_)));
  list_->setCurrentRow(select);
  UpdateButtons();
}

void AppProfilesDialog::UpdateButtons() {
  const int row = SelectedRow();
  change_->setEnabled(row >= 0);
  remove_->setEnabled(row >= 0);
  up_->setEnabled(row > 0);
  down_->setEnabled(row >= 0 && static_cast<std::size_t>(row) + 1 < editor_.size());
}

int AppProfilesDialog::SelectedRow() const {
  const int row = list_->currentRow();
  return row >= 0 && static_cast<std::size_t>(row) < editor_.size() ? row : -1;
}

void AppProfilesDialog::Selected() {
  UpdateButtons();
  const int row = SelectedRow();
  if (row < 0) return;
  // The fields show the rule the user selected, ready to be changed.
  const AppRule& rule = editor_.rules().rules[static_cast<std::size_t>(row)];
  application_->setEditText(Str(rule.pattern));
  profile_->setCurrentIndex(rule.profile - 1);
  problem_->hide();
}

void AppProfilesDialog::ShowProblem(PatternProblem problem) {
  problem_->setText(Str(PatternProblemText(problem, language_)));
  problem_->setVisible(problem != PatternProblem::None);
}

void AppProfilesDialog::AddRule() {
  const PatternProblem problem =
      editor_.Add(application_->currentText().toStdString(), profile_->currentData().toInt());
  ShowProblem(problem);
  if (problem != PatternProblem::None) return;
  // The new rule is selected (to be moved), and the field is empty for the next one: Return
  // there now means OK again.
  FillList(static_cast<int>(editor_.size()) - 1);
  application_->clearEditText();
}

void AppProfilesDialog::ChangeRule() {
  const int row = SelectedRow();
  if (row < 0) return;
  const PatternProblem problem =
      editor_.Edit(static_cast<std::size_t>(row), application_->currentText().toStdString(),
                   profile_->currentData().toInt());
  ShowProblem(problem);
  if (problem == PatternProblem::None) FillList(row);
}

void AppProfilesDialog::RemoveRule() {
  const int row = SelectedRow();
  if (row < 0 || !editor_.Remove(static_cast<std::size_t>(row))) return;
  application_->clearEditText();  // it showed the rule that is gone
  FillList(std::min(row, static_cast<int>(editor_.size()) - 1));
  if (editor_.size() == 0) application_->setFocus();
}

void AppProfilesDialog::Move(bool up) {
  const int row = SelectedRow();
  if (row < 0) return;
  const auto r = static_cast<std::size_t>(row);
  if (!(up ? editor_.MoveUp(r) : editor_.MoveDown(r))) return;
  FillList(up ? row - 1 : row + 1);
  // A button that can move the rule no further gives the focus back to the list.
  if (!(up ? up_ : down_)->isEnabled()) list_->setFocus();
}

void AppProfilesDialog::RefreshStatus() {
  // Applications brought to the front while the dialog is open join the list (not while the
  // user looks at it).
  if (links_.recent && !application_->view()->isVisible()) {
    QStringList shown, seen;
    for (int i = 0; i < application_->count(); ++i) shown << application_->itemText(i);
    for (const auto& entry : links_.recent()) seen << Str(entry.name);
    if (shown != seen) FillApplications();
  }
  if (links_.status) status_->setText(Str(FollowStatusText(links_.status(), language_)));
  const int holds = links_.waitingFor ? links_.waitingFor() : 0;
  waiting_->setText(Str(WaitingText(holds, language_)));
  waiting_->setVisible(holds != 0);
}

bool AppProfilesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    // Return in the application field adds its rule; the dialog's default is OK elsewhere.
    if ((watched == application_ || watched == application_->lineEdit()) && plain &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !application_->currentText().trimmed().isEmpty()) {
      AddRule();
      return true;
    }
    if (watched == list_ && plain && key->key() == Qt::Key_Delete) {
      RemoveRule();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AppProfilesDialog::accept() {
  if (editor_.changed() && (!links_.save || !links_.save(editor_.rules()))) {
    // The edits stay in the dialog: nothing is lost, and the user may try again.
    problem_->setText(Tr((IsEnglish(language_) ? kEnglish : kChinese).notSaved));
    problem_->show();
    return;
  }
  QDialog::accept();
}

void OpenAppProfiles(AppFollower& follower, LanguageMode language, const QByteArray& token) {
  static QPointer<AppProfilesDialog> open;
  if (!open) {
    AppProfilesDialog::Links links;
    links.rules = follower.rules();
    links.save = [&follower](const AppRules& rules) { return follower.SaveRules(rules); };
    links.recent = [&follower] {
      const auto& entries = follower.recent().entries();
      return std::vector<RecentApplications::Entry>(entries.begin(), entries.end());
    };
    links.status = [&follower] { return follower.status(); };
    links.waitingFor = [&follower] { return follower.waitingFor(); };
    open = new AppProfilesDialog(std::move(links), language);
    open->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog ends with the program's run (the follower belongs to it).
    QObject::connect(&follower, &QObject::destroyed, open, &QObject::deleteLater);
  }
  open->show();
  open->raise();
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !token.isEmpty() &&
      open->windowHandle()) {
    // Qt's Wayland client activates with the token it finds here, at once.
    qputenv("XDG_ACTIVATION_TOKEN", token);
    open->windowHandle()->requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return;
  }
  if (ActivateWithStartupId(*open, token)) return;
  open->activateWindow();
}

}  // namespace kestran
