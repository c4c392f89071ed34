#include "focus/qt/KWinFrontWindow.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include "support/PrivateBus.h"
#include "support/ProcessEvents.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::ProcessEventsUntil;

// KWin's scripting interface as the watcher uses it: it keeps what it was asked.
class FakeScripting : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
 public:
  QString loadedPath, loadedPlugin;
  QStringList unloaded;
 public slots:
  Q_SCRIPTABLE int loadScript(const QString& path, const QString& plugin) {
    loadedPath = path;
    loadedPlugin = plugin;
    return 7;
  }
  Q_SCRIPTABLE bool unloadScript(const QString& plugin) {
    unloaded << plugin;
    return true;
  }
};

class FakeScript : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
 public:
  int runs = 0;
 public slots:
  Q_SCRIPTABLE void run() { ++runs; }
};

// A private session bus; KWin (Plasma 5 paths) on one connection, the program on another.
class KWinFrontWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QString why;
    ASSERT_TRUE(bus_.Start(&why)) << why.toStdString();
    kwin_ = Connect("kwin");
    ours_ = Connect("ours");
    // KWin answers from a thread of its own: the watcher's calls wait for their replies.
    kwinThread_.start();
    scripting_.moveToThread(&kwinThread_);
    script_.moveToThread(&kwinThread_);
    ASSERT_TRUE(kwin_.registerService("org.kde.KWin"));
    ASSERT_TRUE(
        kwin_.registerObject("/Scripting", &scripting_, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(kwin_.registerObject("/7", &script_, QDBusConnection::ExportScriptableSlots));
  }
  void TearDown() override {
    kwinThread_.quit();
    kwinThread_.wait();
  }
  QDBusConnection Connect(const char* name) { return bus_.Connect(QString::fromLatin1(name)); }
  // Calls the program's object as `from` would; the reply message.
  QDBusMessage Report(QDBusConnection from, const QStringList& fields) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(ours_.baseService(), KWinFrontWindow::kObjectPath,
                                       "org.example.kestran_k510.FrontWindow", "Activated");
    for (const QString& f : fields) call << f;
    // Asynchronous: the program's object answers on this thread.
    QDBusPendingCall pending = from.asyncCall(call);
    ProcessEventsUntil([&] { return pending.isFinished(); });
    return pending.reply();
  }

  QThread kwinThread_;
  QDBusConnection kwin_{QString()}, ours_{QString()};
  FakeScripting scripting_;
  FakeScript script_;
  test::TempDir folder_;
  test::PrivateBus bus_;  // last: closed first, before the objects it serves go
};

TEST_F(KWinFrontWindowTest, LoadsItsScriptAndTakesReportsFromKWinOnly) {
  auto watcher = KWinFrontWindow::Open(QString::fromStdString(folder_.path()), ours_);
  ASSERT_TRUE(watcher);
  std::vector<WindowIdentity> seen;
  QObject::connect(watcher.get(), &FrontWindowWatcher::FrontWindowChanged,
                   [&](const WindowIdentity& w) { seen.push_back(w); });
  watcher->Start();
  // A leftover of an earlier run goes first; the script calls back this connection.
  EXPECT_EQ(scripting_.unloaded, QStringList{KWinFrontWindow::kPluginName});
  EXPECT_EQ(scripting_.loadedPlugin, KWinFrontWindow::kPluginName);
  EXPECT_EQ(script_.runs, 1);
  QFile script(scripting_.loadedPath);
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(script.readAll());
  EXPECT_TRUE(text.contains(ours_.baseService())) << text.toStdString();
  EXPECT_TRUE(text.contains("windowActivated") && text.contains("clientActivated"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(watcher->reporting());

  EXPECT_EQ(Report(kwin_, {"steam_app_42", "wine64-preloader", "", "0", "0"}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(watcher->reporting());
  EXPECT_EQ(seen[1].kind, WindowIdentity::Kind::Application);
  EXPECT_EQ(seen[1].names, (std::vector<std::string>{"steam_app_42", "wine64-preloader"}));
  Report(kwin_, {"", "", "", "0", "1"});  // a notification
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].kind, WindowIdentity::Kind::Passing);
  Report(kwin_, {"kestran-k510", "", "", QString::number(::getpid()), "0"});
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].kind, WindowIdentity::Kind::Ours);

  // Another program of the session cannot say what is in front.
  QDBusConnection other = Connect("other");
  const QDBusMessage refused = Report(other, {"firefox", "", "", "0", "0"});
  EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(KWinFrontWindowTest, NoKWinNoWatcher) {
  kwin_.unregisterService("org.kde.KWin");
  EXPECT_FALSE(KWinFrontWindow::Open(QString::fromStdString(folder_.path()), ours_));
}

}  // namespace
}  // namespace kestran

#include "KWinFrontWindowTest.moc"
