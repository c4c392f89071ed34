#include "device/SystemMouseSettings.h"

// GIO before anything from Qt: its headers use identifiers that Qt defines as macros.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QLockFile>
#include <QThread>
#include <chrono>
#include <filesystem>

#include "device/DeviceTestSupport.h"
#include "device/Upload.h"
#include "device/qt/GnomeMouseSettings.h"
#include "device/qt/SystemMouseSettingsFactory.h"
#include "support/PrivateBus.h"

namespace kestran {
namespace {

TEST(SystemMouseSettingsTest, BackendFollowsTheDesktop) {
  const std::vector<std::pair<const char*, DesktopBackend>> cases = {
      {"GNOME", DesktopBackend::Gnome}, {"ubuntu:GNOME", DesktopBackend::Gnome},
      {"KDE", DesktopBackend::Kde},     {"kde", DesktopBackend::Kde},
      {"XFCE", DesktopBackend::None},   {"", DesktopBackend::None},
      {nullptr, DesktopBackend::None},  {"GNOME-Flashback:GNOME", DesktopBackend::Gnome},
  };
  for (const auto& [desktop, backend] : cases)
    EXPECT_EQ(BackendForDesktop(desktop), backend) << (desktop ? desktop : "(unset)");
}

TEST(SystemMouseSettingsTest, GnomeSpeedScale) {
  const std::vector<std::pair<int, double>> cases = {{1, -1.0}, {4, -6.0 / 9}, {10, 0.0},
                                                     {12, 0.2}, {18, 0.8},     {20, 1.0}};
  for (const auto& [speed, gnome] : cases) {
    EXPECT_DOUBLE_EQ(GnomeSpeedFor(speed), gnome) << speed;
    EXPECT_EQ(PointerSpeedForGnome(gnome), speed) << speed;
  }
  EXPECT_DOUBLE_EQ(GnomeSpeedFor(0), -1.0);
  EXPECT_EQ(PointerSpeedForGnome(5.0), 20);
}

TEST(SystemMouseSettingsTest, KdeWheelLinesNeedAReadableFile) {
  test::TempDir dir;
  KdeMouseSettings kde(dir / "kdeglobals");
  EXPECT_EQ(kde.ReadWheelLines(), std::nullopt);
  ApplyWheelLines(kde, 5);
  EXPECT_FALSE(test::ReadText(dir / "kdeglobals").size());  // nothing created

  test::WriteText(dir / "kdeglobals", "[General]\nColorScheme=Breeze\n");
  EXPECT_EQ(kde.ReadWheelLines(), 3);  // KDE's default
  ApplyWheelLines(kde, 5);
  EXPECT_EQ(kde.ReadWheelLines(), 5);
  const std::string text = test::ReadText(dir / "kdeglobals");
  EXPECT_NE(text.find("[General]\nColorScheme=Breeze\n"), std::string::npos);
  EXPECT_NE(text.find("[KDE]\nWheelScrollLines=5\n"), std::string::npos);
  EXPECT_EQ(kde.ReadPointerSpeed(), std::nullopt);
}

// kdeglobals belongs to every KDE program: only the exact [KDE] WheelScrollLines changes,
// a symlinked file stays a symlink, running programs are told, and exit puts back what was
// there (an absent key goes away again so KDE's default applies).
TEST(SystemMouseSettingsTest, KdeWheelLinesAreExactWriteThroughLinksNotifyAndRestore) {
  test::TempDir dir;
  const std::string original =
      "[kde]\nWheelScrollLines=9\n\n[KDE]\nwheelscrolllines=7\nSingleClick=false\n\n"
      "[KDE][Sub]\nWheelScrollLines=8\n";
  test::WriteText(dir / "dotfiles/kdeglobals", original);
  std::filesystem::create_symlink(dir / "dotfiles/kdeglobals", dir / "kdeglobals");
  int notified = 0;
  auto kde = FollowedByApplication(
      std::make_unique<KdeMouseSettings>(dir / "kdeglobals", [&] { ++notified; }));
  EXPECT_EQ(kde->ReadWheelLines(), 3);  // neither [kde] nor a differently written key counts

  ApplyWheelLines(*kde, 5);
  ApplyWheelLines(*kde, 6);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "kdeglobals"));
  EXPECT_EQ(test::ReadText(dir / "dotfiles/kdeglobals"),
            "[kde]\nWheelScrollLines=9\n\n[KDE]\nwheelscrolllines=7\nSingleClick=false\n"
            "WheelScrollLines=6\n\n[KDE][Sub]\nWheelScrollLines=8\n");
  EXPECT_EQ(kde->ReadWheelLines(), 6);
  EXPECT_EQ(QApplication::wheelScrollLines(), 6);
  EXPECT_EQ(notified, 2);

  kde->RestoreKept();
  EXPECT_EQ(test::ReadText(dir / "dotfiles/kdeglobals"), original);
  EXPECT_EQ(QApplication::wheelScrollLines(), 3);
  EXPECT_EQ(notified, 3);
}

// kdeglobals is shared with every KDE program: its writers hold "kdeglobals.lock" (QLockFile),
// and a file the user made read-only stays as it is. Nothing of ours is left beside it.
TEST(SystemMouseSettingsTest, KdeWritesTakeKdesLockAndLeaveReadOnlyFilesAlone) {
  test::TempDir dir;
  const std::string path = dir / "kdeglobals";
  const std::string original = "[KDE]\nWheelScrollLines=4\n";
  test::WriteText(path, original);
  KdeMouseSettings kde(path, {}, KdeFileLocker(std::chrono::milliseconds(200)));
  {
    QLockFile held(QString::fromStdString(path + ".lock"));  // a KDE program is writing
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_FALSE(kde.WriteWheelLines(7));
    EXPECT_EQ(test::ReadText(path), original);
  }
  EXPECT_TRUE(kde.WriteWheelLines(7));
  EXPECT_EQ(test::ReadText(path), "[KDE]\nWheelScrollLines=7\n");

  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(kde.ReadWheelLines(), 7);
  EXPECT_FALSE(kde.WriteWheelLines(2));
  EXPECT_EQ(test::ReadText(path), "[KDE]\nWheelScrollLines=7\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read);

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"kdeglobals"});
}

TEST(SystemMouseSettingsTest, KdeConfigEditsKeepEveryOtherLine) {
  const struct {
    const char* before;
    std::optional<std::string> value;
    const char* after;
  } cases[] = {
      {"", "4", "[KDE]\nWheelScrollLines=4\n"},
      {"[General]\nA=1", "4", "[General]\nA=1\n\n[KDE]\nWheelScrollLines=4\n"},
      {"[KDE]\nWheelScrollLines = 2\nB=1\n", "4", "[KDE]\nWheelScrollLines=4\nB=1\n"},
      {"[KDE]\nWheelScrollLines=2\nWheelScrollLines=9\n", "4", "[KDE]\nWheelScrollLines=4\n"},
      {"[KDE]\nB=1\nWheelScrollLines=2\n# note\n", std::nullopt, "[KDE]\nB=1\n# note\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithKdeConfigValue(c.before, "KDE", "WheelScrollLines", c.value), c.after)
        << c.before;
  }
  EXPECT_EQ(KdeConfigValue("[KDE]\nWheelScrollLines = 2 \n", "KDE", "WheelScrollLines"), "2");
}

class SignalCatcher : public QObject {
  Q_OBJECT
 public slots:
  void Catch(const QDBusMessage& message) { messages.push_back(message); }

 public:
  std::vector<QDBusMessage> messages;
};

// Running KDE programs learn of the new wheel lines from two signals on the session bus:
// KConfigWatcher's ConfigChanged {"KDE": ["WheelScrollLines"]} on /kdeglobals (a{saay}) and
// KGlobalSettings' notifyChange(SettingsChanged 3, mouse 0). Checked on a private bus.
TEST(SystemMouseSettingsTest, KdeSettingsChangedSignalsReachTheSessionBus) {
  test::PrivateBus bus;
  QString why;
  ASSERT_TRUE(bus.Start(&why)) << why.toStdString();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);

  QDBusConnection listener = bus.Connect(QStringLiteral("kde-listener"));
  ASSERT_TRUE(listener.isConnected());
  SignalCatcher catcher;
  ASSERT_TRUE(listener.connect(
      QString(), QStringLiteral("/kdeglobals"), QStringLiteral("org.kde.kconfig.notify"),
      QStringLiteral("ConfigChanged"), &catcher, SLOT(Catch(QDBusMessage))));
  ASSERT_TRUE(listener.connect(
      QString(), QStringLiteral("/KGlobalSettings"), QStringLiteral("org.kde.KGlobalSettings"),
      QStringLiteral("notifyChange"), &catcher, SLOT(Catch(QDBusMessage))));
  NotifyKdeSettingsChanged();
  for (int i = 0; i < 200 && catcher.messages.size() < 2; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  ASSERT_EQ(catcher.messages.size(), 2u);
  const QDBusMessage& changed = catcher.messages[0];
  EXPECT_EQ(changed.member(), QStringLiteral("ConfigChanged"));
  EXPECT_EQ(changed.signature(), QStringLiteral("a{saay}"));
  const QDBusArgument argument = changed.arguments().value(0).value<QDBusArgument>();
  QHash<QString, QByteArrayList> keys;
  argument >> keys;
  EXPECT_EQ(keys.value(QStringLiteral("KDE")),
            QByteArrayList{QByteArrayLiteral("WheelScrollLines")});
  EXPECT_EQ(catcher.messages[1].member(), QStringLiteral("notifyChange"));
  EXPECT_EQ(catcher.messages[1].arguments(), (QList<QVariant>{3, 0}));
}

// Any exact -1..1 value the user chose is what GNOME holds again after the program exits; a key
// the user never set is reset rather than pinned to today's default. Runs on GLib's keyfile
// backend in a temp folder (GLib picks the backend once per process: only this test uses it).
TEST(SystemMouseSettingsTest, GnomePointerSpeedIsTheUsersAgainAfterExit) {
  test::TempDir dir;
  const std::string keyfile = dir / "glib-2.0/settings/keyfile";
  ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
  ::setenv("XDG_CONFIG_HOME", std::string(dir.path()).c_str(), 1);
  test::WriteText(keyfile, "[org/gnome/desktop/peripherals/mouse]\naccel-profile='flat'\n");
  auto gnome = CreateGnomeMouseSettings();
  ASSERT_NE(gnome, nullptr) << "gsettings-desktop-schemas is not installed";
  DeviceLink noMouse;

  ASSERT_EQ(gnome->ReadPointerSpeed(), 10);  // GNOME's default, not set by the user
  ApplyPointerSpeed(*gnome, 20);
  EXPECT_THAT(test::ReadText(keyfile), testing::HasSubstr("speed=1"));
  ExitDevice(noMouse, *gnome);
  EXPECT_THAT(test::ReadText(keyfile), testing::Not(testing::HasSubstr("speed=")));
  EXPECT_THAT(test::ReadText(keyfile), testing::HasSubstr("accel-profile='flat'"));

  // The user sets 0.6 in GNOME's settings; the program runs with two profiles and exits.
  GSettings* user = g_settings_new("org.gnome.desktop.peripherals.mouse");
  g_settings_set_double(user, "speed", 0.6);
  g_settings_sync();
  ASSERT_EQ(gnome->ReadPointerSpeed(), 16);
  ApplyPointerSpeed(*gnome, 2);
  EXPECT_DOUBLE_EQ(g_settings_get_double(user, "speed"), -8.0 / 9);
  ApplyPointerSpeed(*gnome, 14);
  ExitDevice(noMouse, *gnome);
  EXPECT_DOUBLE_EQ(g_settings_get_double(user, "speed"), 0.6);
  const std::string after = test::ReadText(keyfile);
  const auto at = after.find("speed=");
  ASSERT_NE(at, std::string::npos) << after;
  EXPECT_DOUBLE_EQ(std::stod(after.substr(at + 6)), 0.6);
  g_object_unref(user);
  ::unsetenv("GSETTINGS_BACKEND");
}

TEST(SystemMouseSettingsTest, ApplicationFollowsWheelLinesEvenWithoutBackend) {
  const int before = QApplication::wheelScrollLines();
  auto settings = FollowedByApplication(std::make_unique<NullMouseSettings>());
  EXPECT_EQ(settings->ReadPointerSpeed(), std::nullopt);
  ApplyWheelLines(*settings, 7);
  EXPECT_EQ(QApplication::wheelScrollLines(), 7);
  QApplication::setWheelScrollLines(before);
}

}  // namespace
}  // namespace kestran

#include "SystemMouseSettingsTest.moc"
