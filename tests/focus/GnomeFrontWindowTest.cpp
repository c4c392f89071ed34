#include "focus/qt/GnomeFrontWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include "settings/Diagnostics.h"
#include "support/BuildPaths.h"
#include "support/PrivateBus.h"
#include "support/ProcessEvents.h"

namespace kestran {
namespace {

using test::ProcessEventsUntil;
using Names = std::vector<std::string>;

// The extension's object inside the shell, as a stand-in: Current() answers `current`.
class FakeReporter : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.example.kestran_k510.FocusReporter")
 public:
  QVariantList current{
      "org.gnome.Nautilus", "org.gnome.Nautilus", "", "org.gnome.Nautilus", 0, false};
 public slots:
  Q_SCRIPTABLE void Current() {
    setDelayedReply(true);
    connection().send(message().createReply(current));
  }
};

int focusWarnings = 0;
void CountFocusWarnings(DiagArea area, DiagLevel level, std::string_view) {
  if (area == DiagArea::Focus && level == DiagLevel::Warning) ++focusWarnings;
}

QDBusMessage FocusChanged(const QVariantList& fields) {
  QDBusMessage signal = QDBusMessage::createSignal(GnomeFrontWindow::kObjectPath,
                                                   GnomeFrontWindow::kInterface, "FocusChanged");
  signal.setArguments(fields);
  return signal;
}

// A private session bus; the shell on one connection, the program on another.
class GnomeFrontWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QString why;
    ASSERT_TRUE(bus_.Start(&why)) << why.toStdString();
    shell_ = Connect("shell");
    ours_ = Connect("ours");
  }
  void TearDown() override { watcher_.reset(); }
  QDBusConnection Connect(const char* name) { return bus_.Connect(QString::fromLatin1(name)); }
  void StartWatcher() {
    watcher_ = GnomeFrontWindow::Open(ours_);
    ASSERT_TRUE(watcher_);
    QObject::connect(watcher_.get(), &FrontWindowWatcher::FrontWindowChanged,
                     [this](const WindowIdentity& w) { seen_.push_back(w); });
    QObject::connect(watcher_.get(), &GnomeFrontWindow::StatusChanged,
                     [this](FollowStatus s) { statuses_.push_back(s.state); });
    watcher_->Start();
  }
  bool WaitForReports(size_t count) {
    return ProcessEventsUntil([&] { return seen_.size() >= count; });
  }
  bool WaitForState(FollowState state) {
    return ProcessEventsUntil([&] { return !statuses_.empty() && statuses_.back() == state; });
  }

  QDBusConnection shell_{QString()}, ours_{QString()};
  std::unique_ptr<GnomeFrontWindow> watcher_;
  std::vector<WindowIdentity> seen_;
  std::vector<FollowState> statuses_;
  test::PrivateBus bus_;  // last: closed first, before the objects it serves go
};

TEST_F(GnomeFrontWindowTest, TakesTheFocusedWindowFromTheShellOnly) {
  FakeReporter reporter;
  ASSERT_TRUE(shell_.registerService("org.gnome.Shell"));
  ASSERT_TRUE(shell_.registerObject(GnomeFrontWindow::kObjectPath, &reporter,
                                    QDBusConnection::ExportScriptableSlots));
  StartWatcher();
  // Nothing known at first, then the extension's answer.
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(seen_[0].kind, WindowIdentity::Kind::Passing);
  EXPECT_EQ(seen_[1].kind, WindowIdentity::Kind::Application);
  EXPECT_EQ(seen_[1].names, Names{"org.gnome.Nautilus"});
  EXPECT_EQ(watcher_->status(), (FollowStatus{FollowDesktop::Gnome, FollowState::Working}));

  struct Case {
    QVariantList fields;
    WindowIdentity::Kind kind;
    Names names;
  };
  const Case cases[] = {
      // An X11 game under Proton: class first, then instance, desktop file id, GTK id.
      {{"", "", "steam_app_42", "steam_app_42", 0, false},
       WindowIdentity::Kind::Application,
       {"steam_app_42"}},
      {{"firefox-esr", "", "Navigator", "firefox-esr", 0, false},
       WindowIdentity::Kind::Application,
       {"firefox-esr", "Navigator"}},
      {{"org.gnome.Calculator", "org.gnome.Calculator", "", "gnome-calculator", 0, false},
       WindowIdentity::Kind::Application,
       {"gnome-calculator", "org.gnome.Calculator"}},
      {{"", "", "", "", 0, true}, WindowIdentity::Kind::Passing, {}},
      {{"", "", "", "kestran-k510", static_cast<int>(::getpid()), false},
       WindowIdentity::Kind::Ours,
       {"kestran-k510"}},
  };
  for (const Case& c : cases) {
    const size_t before = seen_.size();
    ASSERT_TRUE(shell_.send(FocusChanged(c.fields)));
    ASSERT_TRUE(WaitForReports(before + 1)) << c.fields[3].toString().toStdString();
    EXPECT_EQ(seen_.back().kind, c.kind) << c.fields[3].toString().toStdString();
    EXPECT_EQ(seen_.back().names, c.names);
  }

  // Another program of the session cannot say what is in front. Its signal has passed the bus
  // once its next call is answered; the shell's signal after it is what arrives.
  QDBusConnection other = Connect("other");
  const size_t before = seen_.size();
  ASSERT_TRUE(other.send(FocusChanged({"", "", "", "intruder", 0, false})));
  ASSERT_TRUE(other.interface()->isServiceRegistered("org.gnome.Shell").value());
  ASSERT_TRUE(shell_.send(FocusChanged({"", "", "", "gedit", 0, false})));
  ASSERT_TRUE(WaitForReports(before + 1));
  ASSERT_EQ(seen_.size(), before + 1);
  EXPECT_EQ(seen_.back().names, Names{"gedit"});
}

TEST_F(GnomeFrontWindowTest, SaysWhetherTheExtensionRuns) {
  focusWarnings = 0;
  struct SinkGuard {
    DiagSink previous = SetDiagSink(CountFocusWarnings);
    ~SinkGuard() { SetDiagSink(previous); }
  } sink;
  // The shell runs, the extension does not (not enabled, or installed since the login).
  ASSERT_TRUE(shell_.registerService("org.gnome.Shell"));
  StartWatcher();
  ASSERT_TRUE(WaitForState(FollowState::NeedsExtension));
  EXPECT_EQ(watcher_->status(), (FollowStatus{FollowDesktop::Gnome, FollowState::NeedsExtension}));
  ASSERT_EQ(seen_.size(), 1u);

  // Enabled: it reports the window in front at once.
  FakeReporter reporter;
  ASSERT_TRUE(shell_.registerObject(GnomeFrontWindow::kObjectPath, &reporter,
                                    QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(shell_.send(FocusChanged({"", "", "", "gedit", 0, false})));
  ASSERT_TRUE(WaitForState(FollowState::Working));
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(seen_.back().names, Names{"gedit"});

  // Disabled: the shell says so, the watcher asks and gets no answer; the window it reported
  // last no longer counts.
  shell_.unregisterObject(GnomeFrontWindow::kObjectPath);
  QDBusMessage changed = QDBusMessage::createSignal(
      "/org/gnome/Shell", "org.gnome.Shell.Extensions", "ExtensionStateChanged");
  changed << QString::fromLatin1(GnomeFrontWindow::kExtensionUuid) << QVariantMap{};
  ASSERT_TRUE(shell_.send(changed));
  ASSERT_TRUE(WaitForState(FollowState::NeedsExtension));
  ASSERT_TRUE(WaitForReports(3));
  EXPECT_EQ(seen_.back().kind, WindowIdentity::Kind::Passing);
  // The shell disables extensions at every screen lock: the user hears of it once.
  EXPECT_EQ(focusWarnings, 1);
}

TEST_F(GnomeFrontWindowTest, AShellThatComesLaterIsAskedAndHeard) {
  StartWatcher();
  ASSERT_TRUE(WaitForState(FollowState::NeedsExtension));
  EXPECT_EQ(statuses_.size(), 1u);
  // The shell (re)starts with the extension enabled: asked at once, and its signals count.
  FakeReporter reporter;
  ASSERT_TRUE(shell_.registerObject(GnomeFrontWindow::kObjectPath, &reporter,
                                    QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(shell_.registerService("org.gnome.Shell"));
  ASSERT_TRUE(WaitForState(FollowState::Working));
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(seen_.back().names, Names{"org.gnome.Nautilus"});
  ASSERT_TRUE(shell_.send(FocusChanged({"", "", "", "gedit", 0, false})));
  ASSERT_TRUE(WaitForReports(3));
  EXPECT_EQ(seen_.back().names, Names{"gedit"});
}

// The shipped extension, in each format, run by GNOME Shell's JavaScript engine with fake
// windows, against the watcher on the same bus.
class ShippedExtensionTest : public GnomeFrontWindowTest,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    shellProcess_.closeWriteChannel();
    if (!shellProcess_.waitForFinished(10000)) shellProcess_.kill();
    shellProcess_.waitForFinished();
    GnomeFrontWindowTest::TearDown();
  }
  // Sends one command to the stand-in shell; its answer.
  QString Command(const QString& line) {
    shellProcess_.write((line + '\n').toUtf8());
    if (!ProcessEventsUntil([&] { return shellProcess_.canReadLine(); })) return "(no answer)";
    return QString::fromUtf8(shellProcess_.readLine()).trimmed();
  }
  QProcess shellProcess_;
};

TEST_P(ShippedExtensionTest, ReportsTheFocusedWindowWhileEnabledAndLeavesNothingBehind) {
  const QString gjs = QStandardPaths::findExecutable("gjs");
  if (gjs.isEmpty()) GTEST_SKIP() << "no gjs";
  const bool legacy = QString(GetParam()) == "legacy";
  // The portable copy's folders: the build puts them there.
  const QString folder =
      QString::fromStdString(test::DistDir() + "/gnome-shell/extensions/") +
      (legacy ? "kestran-k510-gnome43@kestran-k510.example.org" : GnomeFrontWindow::kExtensionUuid);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
  shellProcess_.setProcessEnvironment(env);
  shellProcess_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  shellProcess_.start(
      gjs, {"-m", QString::fromStdString(test::SourceDir() + "/tests/focus/gnome/shell_standin.js"),
            GetParam(), folder});
  ASSERT_TRUE(ProcessEventsUntil([&] { return shellProcess_.canReadLine(); }));
  ASSERT_EQ(QString::fromUtf8(shellProcess_.readLine()).trimmed(), "ready");

  StartWatcher();
  ASSERT_TRUE(WaitForState(FollowState::NeedsExtension));
  const QString firefox =
      QStringLiteral(
          R"({"wmClass": "firefox-esr", "wmInstance": "Navigator", "app": "firefox-esr.desktop",
          "pid": %1})")
          .arg(::getpid())
          .simplified();
  ASSERT_EQ(Command("focus " + firefox), "ok");
  ASSERT_EQ(seen_.size(), 1u);  // not enabled yet: nothing said

  // Enabled, it tells the window in front at once; the pid comes through.
  ASSERT_EQ(Command("enable"), "ok");
  ASSERT_TRUE(WaitForState(FollowState::Working));
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(seen_.back().kind, WindowIdentity::Kind::Ours);
  EXPECT_EQ(seen_.back().names, (Names{"firefox-esr", "Navigator"}));

  struct Case {
    const char* window;
    WindowIdentity::Kind kind;
    Names names;
  };
  const Case cases[] = {
      {R"({"wmClass": "org.gnome.Nautilus", "app": "org.gnome.Nautilus.desktop",
           "gtkAppId": "org.gnome.Nautilus"})",
       WindowIdentity::Kind::Application,
       {"org.gnome.Nautilus"}},
      // A window the shell matched to no desktop file gives no app id.
      {R"({"wmClass": "steam_app_42", "wmInstance": "game.exe", "app": "window:7",
           "windowBacked": true})",
       WindowIdentity::Kind::Application,
       {"steam_app_42", "game.exe"}},
      {"null", WindowIdentity::Kind::Passing, {}},
      {R"({"wmClass": "gnome-calculator"})",
       WindowIdentity::Kind::Application,
       {"gnome-calculator"}},
      {R"({"wmClass": "ding", "type": "DESKTOP"})", WindowIdentity::Kind::Passing, {}},
      {R"({"wmClass": "gimp"})", WindowIdentity::Kind::Application, {"gimp"}},
      {R"({"wmClass": "gimp", "type": "POPUP_MENU"})", WindowIdentity::Kind::Passing, {}},
      {R"({"wmClass": "gimp"})", WindowIdentity::Kind::Application, {"gimp"}},
      {R"({"wmClass": "desktop-icons", "skipTaskbar": true})", WindowIdentity::Kind::Passing, {}},
  };
  for (const Case& c : cases) {
    const size_t before = seen_.size();
    ASSERT_EQ(Command("focus " + QString::fromLatin1(c.window).simplified()), "ok");
    ASSERT_TRUE(WaitForReports(before + 1)) << c.window;
    EXPECT_EQ(seen_.back().kind, c.kind) << c.window;
    EXPECT_EQ(seen_.back().names, c.names) << c.window;
  }

  // Disabled, it holds no handler and no object: the watcher finds it gone and says so.
  const size_t beforeFirefox = seen_.size();
  ASSERT_EQ(Command("focus " + firefox), "ok");
  ASSERT_TRUE(WaitForReports(beforeFirefox + 1));
  ASSERT_EQ(Command("disable"), "ok");
  EXPECT_EQ(Command("handlers"), "ok 0");
  ASSERT_TRUE(WaitForState(FollowState::NeedsExtension));
  EXPECT_EQ(seen_.back().kind, WindowIdentity::Kind::Passing);
  const size_t afterDisable = seen_.size();
  ASSERT_EQ(Command(R"(focus {"wmClass": "gedit"})"), "ok");
  // Enabled again (the shell does this on unlock): one connection, the window in front again.
  ASSERT_EQ(Command("enable"), "ok");
  EXPECT_EQ(Command("handlers"), "ok 1");
  ASSERT_TRUE(WaitForReports(afterDisable + 1));
  EXPECT_EQ(seen_.back().names, Names{"gedit"});
  EXPECT_EQ(seen_.size(), afterDisable + 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ShippedExtensionTest, ::testing::Values("legacy", "module"));

}  // namespace
}  // namespace kestran

#include "GnomeFrontWindowTest.moc"
