// Holds the X keyboard grab until it is killed, as another program that owns the keyboard
// would (a screen locker, a game). Prints "grabbed" once it holds it; exits 1 when the grab is
// refused, 2 without a display.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  if (result != GrabSuccess) {
    std::fprintf(stderr, "keyboard grab refused: %d\n", result);
    return 1;
  }
  XSync(display, False);
  std::puts("grabbed");
  std::fflush(stdout);
  for (;;) pause();
}
