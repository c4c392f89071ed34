#include "focus/qt/X11FrontWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "support/ProcessEvents.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::ProcessEventsUntil;

// A private X server with no window manager: the test plays the window manager's part by
// setting the root window's _NET_ACTIVE_WINDOW itself.
class X11FrontWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xlogo").isEmpty())
      GTEST_SKIP() << "needs Xvfb and xlogo";
    for (int attempt = 0; attempt < 5 && !c_; ++attempt) {
      // Numbers above the e2e tests' (150-250), which may run beside this test.
      const int number = 300 + (::getpid() + attempt * 7) % 200;
      display_ = ":" + QByteArray::number(number);
      xvfb_.start("Xvfb", {QString::fromLatin1(display_), "-nolisten", "tcp"});
      ASSERT_TRUE(xvfb_.waitForStarted());
      ProcessEventsUntil([&] {
        xcb_connection_t* c = xcb_connect(display_.constData(), nullptr);
        // Only our server: when another took the number first, ours ends and theirs answers
        // (this test sets the root's active window, which that server's user would see).
        if (!xcb_connection_has_error(c) && ServerIsOurs(number)) {
          c_ = c;
          return true;
        }
        xcb_disconnect(c);
        return xvfb_.state() == QProcess::NotRunning;
      });
      if (!c_) xvfb_.waitForFinished();  // the display was taken: try another
    }
    ASSERT_TRUE(c_) << "no X server";
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    active_ = Atom("_NET_ACTIVE_WINDOW");
  }
  // The display's lock file names the server that holds it.
  bool ServerIsOurs(int number) const {
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    return xvfb_.state() == QProcess::Running && lock.open(QIODevice::ReadOnly) &&
           lock.readAll().trimmed().toLongLong() == xvfb_.processId();
  }
  void TearDown() override {
    if (client_.state() != QProcess::NotRunning) client_.kill(), client_.waitForFinished();
    if (c_) xcb_disconnect(c_);
    if (xvfb_.state() != QProcess::NotRunning) xvfb_.kill(), xvfb_.waitForFinished();
  }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
  }
  void SetActive(xcb_window_t window) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, active_, XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(c_);
  }
  // A top-level window whose WM_CLASS starts with `instance`, or 0.
  xcb_window_t FindClass(const char* instance) {
    xcb_window_t found = 0;
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      auto* p = xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
          nullptr);
      if (p && xcb_get_property_value_length(p) > 0 &&
          std::strcmp(static_cast<const char*>(xcb_get_property_value(p)), instance) == 0)
        found = children[i];
      std::free(p);
    }
    std::free(tree);
    return found;
  }

  QProcess xvfb_, client_;
  QByteArray display_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t active_ = 0;
};

TEST_F(X11FrontWindowTest, FollowsTheActiveWindowAndKnowsItsClassAndProcess) {
  auto watcher = X11FrontWindow::Open(display_);
  ASSERT_TRUE(watcher);
  std::vector<WindowIdentity> seen;
  QObject::connect(watcher.get(), &FrontWindowWatcher::FrontWindowChanged,
                   [&](const WindowIdentity& w) { seen.push_back(w); });
  watcher->Start();
  ASSERT_EQ(seen.size(), 1u);  // nothing is active yet
  EXPECT_EQ(seen[0].kind, WindowIdentity::Kind::Passing);

  // Another program's window: WM_CLASS and the executable from the server's client id.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromLatin1(display_));
  client_.setProcessEnvironment(env);
  // A copy under another name: the executable's name then differs from the window's class.
  test::TempDir dir;
  const std::string copy = dir / "logo-copy";
  std::filesystem::copy_file(QStandardPaths::findExecutable("xlogo").toStdString(), copy);
  client_.start(QString::fromStdString(copy), {"-name", "sunny"});
  xcb_window_t logo = 0;
  ASSERT_TRUE(ProcessEventsUntil([&] { return (logo = FindClass("sunny")) != 0; }));
  SetActive(logo);
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1].kind, WindowIdentity::Kind::Application);
  EXPECT_EQ(seen[1].names, (std::vector<std::string>{"sunny", "XLogo", "logo-copy"}));

  // A window of this process is ours.
  const xcb_window_t own = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, own, root_, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  SetActive(own);
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[2].kind, WindowIdentity::Kind::Ours);

  // Nothing in front again; then the same window twice is one change.
  SetActive(0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen[3].kind, WindowIdentity::Kind::Passing);
  SetActive(logo);
  SetActive(logo);
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 5; }));
  SetActive(0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 6; }));
  EXPECT_EQ(seen.size(), 6u);
}

}  // namespace
}  // namespace kestran
