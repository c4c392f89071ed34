/*
 * Checks that an environment variable selects the virtual mouse, and that its unplug notice comes
 * back through the Qt event loop. A line written to the mouse's input entry is picked up by the
 * services and handed to the removal handler on the application's thread; the path it receives
 * then marks the link as no longer found.
 */
#include "device/qt/HidServicesFactory.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>

#include "device/DeviceTestSupport.h"
#include "device/Discovery.h"

namespace kestran {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. The name
  // is kept as a pointer, so it must outlive the object.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HidServicesFactoryTest, VirtualMouseOnlyForAnExistingFolder) {
  test::TempDir dir;
  {
    ScopedEnv env("KESTRAN_VIRTUAL_MOUSE", dir / "missing");
    EXPECT_FALSE(VirtualMouseRequested());
  }
  ScopedEnv env("KESTRAN_VIRTUAL_MOUSE", dir.path());
  EXPECT_TRUE(VirtualMouseRequested());
}

TEST(HidServicesFactoryTest, UnplugReachesTheHandlerOnTheEventLoopThread) {
  test::TempDir dir;
  ScopedEnv env("KESTRAN_VIRTUAL_MOUSE", dir.path());
  const auto services = CreateHidServices();
  DeviceLink link;
  ASSERT_TRUE(FindDevice(link, *services));
  std::vector<std::string> removed;
  QThread* handlerThread = nullptr;
  services->SetRemovalHandler([&](const std::string& path) {
    removed.push_back(path);
    handlerThread = QThread::currentThread();
  });

  // Without O_CREAT this needs the entry to exist already, so it comes after the services are set
  // up.
  const int fd = ::open((dir / "input").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "unplug\n", 7), 7);
  ::close(fd);
  // Only a guard against hanging: the notice normally arrives within milliseconds.
  QDeadlineTimer guard(20000);
  // The handler runs while this thread processes events, so the vector needs no lock.
  while (removed.empty() && !guard.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
  EXPECT_TRUE(HandleDeviceChange(
      link, DeviceNotification{kDeviceRemoveComplete, kDeviceInterfaceType, removed[0]}));
  EXPECT_FALSE(link.found);
}

}  // namespace
}  // namespace kestran
