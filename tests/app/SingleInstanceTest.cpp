#include "app/SingleInstance.h"

#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace kestran {
namespace {

QString UniqueName() {
  return "kestran-test-" + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(SingleInstance, ASecondInstanceAsksTheFirstToRestoreItsWindow) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  SingleInstance first(name, dir.path());
  int restores = 0;
  first.OnRestoreRequested([&] { ++restores; });
  ASSERT_TRUE(first.Acquire());

  SingleInstance second(name, dir.path());
  EXPECT_FALSE(second.Acquire());
  QElapsedTimer timer;
  timer.start();
  while (restores == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(restores, 1);
}

TEST(SingleInstance, ALockLeftByACrashedInstanceDoesNotBlockANewStart) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QLockFile lock(dir.path() + "/" + name + ".lock");
    _exit(lock.tryLock(0) ? 0 : 1);  // ends without unlocking, like a crash
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(QFile::exists(dir.path() + "/" + name + ".lock"));

  SingleInstance instance(name, dir.path());
  EXPECT_TRUE(instance.Acquire());
}

}  // namespace
}  // namespace kestran
