#include "device/qt/RealtimeKit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <atomic>
#include <thread>

namespace kestran {
namespace {

// The service as rtkit-daemon shows it: two of its properties and MakeThreadRealtime, which it
// grants only to a process whose RLIMIT_RTTIME hard limit is within RTTimeUSecMax.
class FakeRealtimeKit : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
  Q_PROPERTY(int MaxRealtimePriority READ MaxRealtimePriority)
  Q_PROPERTY(qlonglong RTTimeUSecMax READ RTTimeUSecMax)

 public:
  int MaxRealtimePriority() const { return 3; }
  qlonglong RTTimeUSecMax() const { return 200000; }

  bool refuse = false;
  int calls = 0;
  qulonglong thread = 0;
  uint priority = 0;

 public slots:
  void MakeThreadRealtime(qulonglong t, uint p) {
    ++calls;
    rlimit limit{};
    ::getrlimit(RLIMIT_RTTIME, &limit);
    if (refuse || limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(RTTimeUSecMax())) {
      sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                     QStringLiteral("Operation not permitted"));
      return;
    }
    thread = t;
    priority = p;
  }
};

class RealtimeKitTest : public testing::Test {
 protected:
  void SetUp() override {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon_.waitForReadyRead(5000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("rtkit-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("rtkit-client"));
    daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  void Serve() {
    QDBusConnection service =
        QDBusConnection::connectToBus(address_, QStringLiteral("rtkit-service"));
    ASSERT_TRUE(service.registerObject(
        QStringLiteral("/org/freedesktop/RealtimeKit1"), &fake_,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
  }
  // The client blocks on its calls; the fake answers from this thread's event loop.
  bool Ask(uint64_t tid, uint32_t priority, std::string& error) {
    RealtimeKit kit(QDBusConnection::connectToBus(address_, QStringLiteral("rtkit-client")));
    std::atomic<bool> done{false};
    bool granted = false;
    std::thread client([&] {
      granted = kit.MakeThreadRealtime(tid, priority, &error);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    return granted;
  }

  QProcess daemon_;
  QString address_;
  FakeRealtimeKit fake_;
};

TEST_F(RealtimeKitTest, AsksForTheThreadWithinTheServicesLimits) {
  Serve();
  std::string error;
  ASSERT_TRUE(Ask(4242, kDeviceThreadRealtimePriority, error)) << error;
  EXPECT_EQ(fake_.thread, 4242u);
  EXPECT_EQ(fake_.priority, 3u);  // lowered to MaxRealtimePriority
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &limit), 0);
  EXPECT_LE(limit.rlim_max, rlim_t(200000));
  EXPECT_LE(limit.rlim_cur, limit.rlim_max);
}

// The hard limit goes exactly to the service's maximum: one above is refused by the service,
// and lower takes the thread's budget for nothing. A limit already below it stays.
TEST_F(RealtimeKitTest, TheRealTimeLimitIsBoundExactlyAtTheServicesMaximum) {
  Serve();
  // In falling order of the hard limit: a process may lower it but not raise it again.
  const struct {
    rlimit before;
    rlimit after;
  } cases[] = {
      {{50000, 200001}, {50000, 200000}},
      {{200000, 200000}, {200000, 200000}},
      {{1000, 150000}, {1000, 150000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.rlim_max);
    if (::setrlimit(RLIMIT_RTTIME, &c.before) != 0)
      GTEST_SKIP() << "the hard limit was lowered earlier in this process";
    std::string error;
    EXPECT_TRUE(Ask(7, 1, error)) << error;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &limit), 0);
    EXPECT_EQ(limit.rlim_max, c.after.rlim_max);
    EXPECT_EQ(limit.rlim_cur, c.after.rlim_cur);
  }
}

TEST_F(RealtimeKitTest, ARefusalOrAMissingServiceIsReportedNotGranted) {
  std::string error;
  EXPECT_FALSE(Ask(1, 1, error));  // nobody owns the name
  EXPECT_NE(error.find("ServiceUnknown"), std::string::npos) << error;

  Serve();
  fake_.refuse = true;
  EXPECT_FALSE(Ask(1, 1, error));
  EXPECT_EQ(fake_.calls, 1);
  EXPECT_NE(error.find("AccessDenied"), std::string::npos) << error;

  RealtimeKit offline{QDBusConnection(QStringLiteral("never-connected"))};
  EXPECT_FALSE(offline.MakeThreadRealtime(1, 1, &error));
  EXPECT_EQ(error, "no system bus");
}

}  // namespace
}  // namespace kestran

#include "RealtimeKitTest.moc"
