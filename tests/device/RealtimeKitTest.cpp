#include "device/qt/RealtimeKit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <thread>

#include "support/PrivateBus.h"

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
  qlonglong RTTimeUSecMax() const { return rtTimeMax; }

  qlonglong rtTimeMax = 200000;  // rtkit-daemon's default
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
    QString why;
    ASSERT_TRUE(bus_.Start(&why)) << why.toStdString();
  }
  void Serve() {
    QDBusConnection service = bus_.Connect(QStringLiteral("rtkit-service"));
    ASSERT_TRUE(service.registerObject(
        QStringLiteral("/org/freedesktop/RealtimeKit1"), &fake_,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
  }
  // The client blocks on its calls; the fake answers from this thread's event loop.
  bool Ask(uint64_t tid, uint32_t priority, std::string& error) {
    RealtimeKit kit(bus_.Connect(QStringLiteral("rtkit-client")));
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

  FakeRealtimeKit fake_;
  test::PrivateBus bus_;  // last: closed first, before the objects it serves go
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
// Without CAP_SYS_RESOURCE no hard limit can be raised again, and earlier tests in this process
// may have lowered it: the service's maximum is put just below the hard limit found.
TEST_F(RealtimeKitTest, TheRealTimeLimitIsBoundExactlyAtTheServicesMaximum) {
  rlimit start{};
  ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &start), 0);
  const rlim_t max =
      start.rlim_max == RLIM_INFINITY ? 200000 : std::min<rlim_t>(200000, start.rlim_max - 1);
  if (max < 1000) GTEST_SKIP() << "the hard limit is already down to " << start.rlim_max << " us";
  fake_.rtTimeMax = qlonglong(max);
  Serve();
  // In falling order of the hard limit: a process may lower it but not raise it again. The
  // last leaves it one below the maximum, so a repeated run finds room again.
  const struct {
    rlimit before;
    rlimit after;
  } cases[] = {
      {{max / 4, max + 1}, {max / 4, max}},
      {{max, max}, {max, max}},
      {{max / 200, max - 1}, {max / 200, max - 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_RTTIME, &c.before), 0);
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
