#include "device/SystemMouseSettings.h"

#include <gtest/gtest.h>
#include <QApplication>

#include "device/DeviceTestSupport.h"
#include "device/qt/SystemMouseSettingsFactory.h"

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
