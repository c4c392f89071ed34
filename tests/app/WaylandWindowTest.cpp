// The main window under a real Wayland compositor, seen through the compositor's screenshots.
// tests/e2e/test_wayland_window.sh runs it under weston (pixman renderer, --debug for its
// screenshooter, one plain background colour); on any other platform it skips.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "device/VirtualK510.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

const QString kDist = QString::fromStdString(test::DistDir());

// The whole screen, from weston's screenshooter (it writes into its working folder).
QImage Screenshot(const QString& folder) {
  QProcess shooter;
  shooter.setWorkingDirectory(folder);
  shooter.start(QStringLiteral("weston-screenshooter"), {});
  if (!shooter.waitForFinished(60000) || shooter.exitCode() != 0) return {};
  QDir dir(folder);
  QImage shot;
  for (const QString& name : dir.entryList({QStringLiteral("wayland-screenshot-*.png")})) {
    shot = QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
    dir.remove(name);
  }
  return shot;
}

// What is not the background (the colour of the top left pixel): the one window shown.
QRect WindowArea(const QImage& shot) {
  if (shot.isNull()) return {};
  const QRgb background = shot.pixel(0, 0);
  int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      if (line[x] == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Screenshots until one shows what is expected, with one generous timeout; the last one taken.
template <typename Done>
QImage ShotUntil(const QString& folder, Done done) {
  QElapsedTimer timer;
  timer.start();
  QImage shot;
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    shot = Screenshot(folder);
    if (!shot.isNull() && done(WindowArea(shot))) break;
  } while (timer.elapsed() < 60000);
  return shot;
}

TEST(WaylandWindow, ShapeShowsAndASecondStartBringsBackTheMinimisedWindow) {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    GTEST_SKIP() << "needs a Wayland compositor with a screenshooter";
  QTemporaryDir shots;
  test::TempDir folder;
  for (const char* name : {"config.ini", "Macro_EN.dat", "Macro_CN.dat"})
    ASSERT_TRUE(QFile::copy(kDist + "/" + name, QString::fromStdString(folder / name))) << name;
  test::TempDir mouse;
  auto virtualMouse = std::make_unique<VirtualK510>(mouse.path());
  VirtualK510* device = virtualMouse.get();
  DriverCore core(Paths::For(folder.path(), (kDist + "/skins").toStdString(),
                             (kDist + "/constMacro.dat").toStdString()));
  MainWindow window(core);
  std::vector<QString> messages;  // none expected; collected so that no dialog blocks
  window.SetMessagePresenter([&](QWidget*, const QString& text) { messages.push_back(text); });
  core.SetDeviceServices(std::move(virtualMouse), std::make_unique<test::RecordingMouseSettings>());
  ASSERT_TRUE(core.Start());
  window.show();
  const QSize size = window.size();
  auto shown = [&](const QRect& area) { return area.size() == size; };

  // The rounded outline: the corners show the background, the middle the window.
  QImage shot = ShotUntil(shots.path(), shown);
  const QRect area = WindowArea(shot);
  ASSERT_EQ(area.size(), size) << "the window did not show";
  const QRgb background = shot.pixel(0, 0);
  for (const QPoint corner : {area.topLeft() + QPoint(1, 1), area.topRight() + QPoint(-1, 1),
                              area.bottomLeft() + QPoint(1, -1), area.bottomRight() - QPoint(1, 1)})
    EXPECT_EQ(shot.pixel(corner), background)
        << "an opaque corner at " << corner.x() << "," << corner.y();
  EXPECT_NE(shot.pixel(area.center()), background);
  if (const QByteArray out = qgetenv("KESTRAN_SCREENSHOT_OUT"); !out.isEmpty())
    shot.copy(area.adjusted(-12, -12, 12, 12)).save(QString::fromLocal8Bit(out));

  // Minimised (as closing does where there is no tray): the compositor takes it away.
  window.showMinimized();
  shot = ShotUntil(shots.path(), [](const QRect& a) { return a.isEmpty(); });
  ASSERT_TRUE(WindowArea(shot).isEmpty()) << "the compositor did not minimise the window";

  // A second start asks over the single-instance socket, with its activation token.
  QTemporaryDir runtime;
  SingleInstance first(QStringLiteral("kestran-wayland-test"), runtime.path());
  ASSERT_TRUE(first.Acquire());
  first.OnRestoreRequested([&](const QByteArray& token) { window.ShowAndRestore(token); });
  SingleInstance later(QStringLiteral("kestran-wayland-test"), runtime.path());
  ASSERT_FALSE(later.Acquire());
  ASSERT_TRUE(later.SendRestore("kestran-test-token"));
  shot = ShotUntil(shots.path(), shown);
  EXPECT_EQ(WindowArea(shot).size(), size) << "the window stayed minimised";
  EXPECT_FALSE(window.isMinimized());

  device->Inject("unplug");
  for (int i = 0; i < 1000 && !core.HasEnded(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(core.HasEnded());
}

}  // namespace
}  // namespace kestran
