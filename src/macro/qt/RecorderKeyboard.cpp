#include "macro/qt/RecorderKeyboard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include "settings/Diagnostics.h"

namespace kestran {

namespace {
// X keycodes (and Wayland's) are Linux evdev codes plus 8.
constexpr int kKeycodeOffset = 8;

// The key filter's keys by Qt key; 0 for all others.
uint32_t FilterKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kVkReturn;
    case Qt::Key_Escape:
      return kVkEscape;
    case Qt::Key_F10:
      return kVkF10;
    default:
      return 0;
  }
}
}  // namespace

RecorderKeyboard::RecorderKeyboard(QWidget* window) : window_(window) {
  if (qApp) qApp->installEventFilter(this);
}

RecorderKeyboard::~RecorderKeyboard() {
  if (installed_) Remove();
}

bool RecorderKeyboard::Install() {
  keys_.Reset();
  static const bool detectable = EnableDetectableAutoRepeat();
  (void)detectable;
  QWindow* handle = window_ ? window_->windowHandle() : nullptr;
  grabbed_ = handle && handle->isExposed() && handle->setKeyboardGrabEnabled(true);
  // X11 grabs the keyboard for the whole desktop; a refusal there means another program
  // holds it. Other platforms have no global grab: keys come while the window has the focus.
  if (!grabbed_ && QGuiApplication::platformName() == QLatin1String("xcb")) return false;
  if (!grabbed_)
    DiagWarning(DiagArea::Macro,
                "recorder: no keyboard grab; keys are recorded while the window has the focus");
  installed_ = true;
  return true;
}

void RecorderKeyboard::Remove() {
  installed_ = false;
  if (grabbed_) {
    grabbed_ = false;
    if (window_ && window_->windowHandle()) window_->windowHandle()->setKeyboardGrabEnabled(false);
    QGuiApplication::sync();
  }
  keys_.Reset();
}

bool RecorderKeyboard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ApplicationDeactivate) keys_.Reset();  // releases may go elsewhere now
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // A key event reaches a window first, then its widget: act once, on the window.
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool press = type == QEvent::KeyPress;
  if (recorder_ && recorder_->Recording()) {
    const int evdev = int(key->nativeScanCode()) - kKeycodeOffset;
    const bool repeat = press && keys_.Held(evdev);
    const std::optional<KeyMessage> message = press ? keys_.Press(evdev) : keys_.Release(evdev);
    // Every key is withheld from the widgets; media keys, ISO "<>" and the like have no macro
    // code and are only reported.
    if (message)
      recorder_->RecordKeyMessage(*message);
    else if (press && !repeat)
      recorder_->KeyNotRecordable();
    return true;
  }
  if (!window_ || window != window_->windowHandle()) return false;
  // An open popup menu takes the keys that reach the window (Wayland leaves the keyboard focus
  // on the window under a popup): Escape closes it and Return chooses, as in any menu.
  if (QApplication::activePopupWidget()) return false;
  const uint32_t vk = FilterKey(key->key());
  if (vk == 0) return false;
  const bool system = (key->modifiers() & Qt::AltModifier) || vk == kVkF10;
  const uint32_t kind = press ? (system ? kSysKeyDown : kKeyDown) : (system ? kSysKeyUp : kKeyUp);
  return KeyFilterConsumes({kind, vk});
}

}  // namespace kestran
