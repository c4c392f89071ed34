/*
 * Checks that StartupIdTime reads the number after _TIME in a startup id, and that
 * ActivateWithStartupId declines on a platform other than X11.
 */
#include "app/X11Activation.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace kestran {
namespace {

// An id without the marker, or without digits after it, gives 0.
TEST(X11Activation, TheLaunchTimeComesFromTheStartupId) {
  const struct {
    const char* id;
    unsigned long time;
  } cases[] = {{"kde-host-1234-5_TIME98765", 98765},
               {"gnome-shell-2417-host-kestran-k510-3_TIME4242", 4242},
               {"xfce4-launcher-17", 0},
               {"broken_TIMEabc", 0},
               {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(StartupIdTime(c.id), c.time) << c.id;
}

TEST(X11Activation, NothingHappensOffX11) {
  QWidget window;  // the tests' offscreen platform
  EXPECT_FALSE(ActivateWithStartupId(window, "x_TIME1"));
}

}  // namespace
}  // namespace kestran
