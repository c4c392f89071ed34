/*
 * Starts a real headless sway, opens and closes windows with chosen app ids in it, and checks
 * which identity the watcher reports as the front moves. SetUp builds env_ for the compositor and
 * adds the socket names once sway has created them; Show and Focus pass the same env_ on, so they
 * work only afterwards. The watcher runs inside the test process and its signals fill a vector,
 * which the test compares while it pumps events.
 */
#include "focus/qt/WlrFrontWindow.h"

#include <glob.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "support/BuildPaths.h"
#include "support/ProcessEvents.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::ProcessEventsUntil;

// sway, headless, with two windows of chosen app ids. sway refuses to run as root: as root it
// runs as nobody, in a runtime folder of nobody's that root may still enter.
class WlrFrontWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("sway").isEmpty()) GTEST_SKIP() << "needs sway";
    ::chmod(runtime_.path().c_str(), 0700);
    QStringList command{"sway", "-c", "/dev/null"};
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      // After the switch to nobody, sway must still be able to create its sockets in this folder.
      ASSERT_EQ(::chown(runtime_.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      command = QStringList{"setpriv", "--reuid=" + QString::number(nobody->pw_uid),
                            "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"} +
                command;
    }
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path()));
    env_.insert("HOME", QString::fromStdString(runtime_.path()));
    env_.insert("WLR_BACKENDS", "headless");
    env_.insert("WLR_RENDERER", "pixman");
    env_.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    // Without these two, nothing started here can reach the desktop session the test was launched
    // from.
    env_.remove("WAYLAND_DISPLAY");
    env_.remove("DISPLAY");
    sway_.setProcessEnvironment(env_);
    sway_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The arguments are passed by reference, so the list has lost its first entry, the program, by
    // the time start reads it.
    sway_.start(command.takeFirst(), command);
    ASSERT_TRUE(sway_.waitForStarted());
    // Windows and the watcher need the Wayland socket, swaymsg the IPC one, so both must exist
    // before env_ names them.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !IpcSocket().empty() && Exists("wayland-1"); }))
        << "sway did not start";
    env_.insert("WAYLAND_DISPLAY", "wayland-1");
    env_.insert("QT_QPA_PLATFORM", "wayland");
    env_.insert("SWAYSOCK", QString::fromStdString(IpcSocket()));
  }
  void TearDown() override {
    // Also runs after a skipped SetUp, when none of the three was started.
    for (auto* p : {&first_, &second_, &sway_})
      if (p->state() != QProcess::NotRunning) p->kill(), p->waitForFinished();
  }

  bool Exists(const char* name) const { return std::filesystem::exists(runtime_ / name); }
  // Finds the socket by pattern because sway puts its process id in the name; empty until the
  // socket exists.
  std::string IpcSocket() const {
    glob_t g{};
    std::string found;
    if (::glob((runtime_.path() + "/sway-ipc.*.sock").c_str(), 0, nullptr, &g) == 0)
      found = g.gl_pathv[0];
    ::globfree(&g);
    return found;
  }
  // Returns once the process runs; its window appears later, so callers wait for the watcher's
  // report.
  void Show(QProcess& window, const char* appId) {
    window.setProcessEnvironment(env_);
    window.start(QString::fromStdString(test::TestWindowProgram()), {appId});
    ASSERT_TRUE(window.waitForStarted());
  }
  void Focus(const char* appId) {
    QProcess msg;
    msg.setProcessEnvironment(env_);
    msg.start("swaymsg", {QString("[app_id=%1] focus").arg(appId)});
    ASSERT_TRUE(msg.waitForFinished());
  }
  // A full path, because this process keeps its own XDG_RUNTIME_DIR, where a bare name would be
  // looked up.
  QByteArray Display() const { return QByteArray::fromStdString(runtime_ / "wayland-1"); }

  // Declared first and so destroyed last, after the processes that use the folder.
  test::TempDir runtime_;
  QProcessEnvironment env_;
  QProcess sway_, first_, second_;
};

TEST_F(WlrFrontWindowTest, FollowsTheActivatedWindowByItsAppId) {
  auto watcher = WlrFrontWindow::Open("org.example.ours", Display());
  ASSERT_TRUE(watcher) << "sway offers no list of windows";
  std::vector<WindowIdentity> seen;
  QObject::connect(watcher.get(), &FrontWindowWatcher::FrontWindowChanged,
                   [&](const WindowIdentity& w) { seen.push_back(w); });
  watcher->Start();
  // No events were pumped since Start, so the first report comes from within that call.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, WindowIdentity::Kind::Passing);  // nothing on the screen yet

  auto front = [&] { return seen.empty() ? std::string() : seen.back().DisplayName(); };
  Show(first_, "steam_app_42");  // a new window takes the focus
  ASSERT_TRUE(ProcessEventsUntil([&] { return front() == "steam_app_42"; })) << front();
  EXPECT_EQ(seen.back().kind, WindowIdentity::Kind::Application);
  Show(second_, "org.example.ours");
  ASSERT_TRUE(ProcessEventsUntil([&] { return front() == "org.example.ours"; })) << front();
  // The window belongs to another process: the app id given to Open alone makes it ours.
  EXPECT_EQ(seen.back().kind, WindowIdentity::Kind::Ours);
  Focus("steam_app_42");
  ASSERT_TRUE(ProcessEventsUntil([&] { return front() == "steam_app_42"; })) << front();
  // The window in front closes: nothing, or the other one, is in front.
  first_.kill();
  ASSERT_TRUE(ProcessEventsUntil([&] { return front() != "steam_app_42"; })) << front();
}

}  // namespace
}  // namespace kestran
