#pragma once

#include <QByteArray>

class QWidget;

namespace kestran {

// X11: brings a top-level window forward for a later start whose launcher gave it a startup
// notification id (DESKTOP_STARTUP_ID). The id goes on the window as _NET_STARTUP_ID, the
// window manager is asked to activate it at the launch's time (so focus-stealing prevention
// lets it through), and the launcher's busy feedback is ended with the "remove" message.
// False (and nothing done) where the platform is not X11 or the id is empty.
bool ActivateWithStartupId(QWidget& window, const QByteArray& startupId);

// The launch's X server time in a startup id ("host-1-2_TIME1234" -> 1234); 0 (the current
// time) when it names none.
unsigned long StartupIdTime(const QByteArray& startupId);

}  // namespace kestran
