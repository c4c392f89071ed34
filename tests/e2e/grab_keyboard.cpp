// Holds the X keyboard grab until it is killed, as another program that owns the keyboard
// would (a screen locker, a game). Prints "grabbed" once it holds it; exits 1 when the grab is
// refused, 2 without a display. With --probe it lets the grab go at once: exit 0 means the
// keyboard was free, 1 that another client holds it.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  if (result != GrabSuccess) {
    if (!probe) std::fprintf(stderr, "keyboard grab refused: %d\n", result);
    return 1;
  }
  if (probe) {
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return 0;
  }
  XSync(display, False);
  std::puts("grabbed");
  std::fflush(stdout);
  for (;;) pause();
}
