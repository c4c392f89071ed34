#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "macro/MacroRecorder.h"

namespace kestran {

// The main window's keyboard: the key filter for every key event of the window, and the
// recorder's capture. While recording, the window grabs the keyboard (X11), every key event
// of the program goes to the recorder and none acts on a widget. Without a grab (native
// Wayland) keys are recorded while the window has the focus. Keys without a macro code are
// withheld too, and the recorder is told so that the page can say it.
class RecorderKeyboard : public QObject, public KeyboardHook {
 public:
  // Installs itself as the application's event filter; `window` is the main window.
  explicit RecorderKeyboard(QWidget* window);
  ~RecorderKeyboard() override;

  void SetRecorder(MacroRecorder* recorder) { recorder_ = recorder; }

  // KeyboardHook. Where the window system has a keyboard grab (X11) and the grab fails,
  // nothing is installed: another program holds the keyboard.
  bool Install() override;
  void Remove() override;
  bool IsInstalled() const override { return installed_; }
  // Whether the window holds the keyboard grab.
  bool Grabbed() const { return grabbed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  MacroRecorder* recorder_ = nullptr;
  KeyMessageSource keys_;
  bool installed_ = false;
  bool grabbed_ = false;
};

// Key presses of held keys on X11 arrive as presses only (no release in between), so a held key
// can be told from one pressed again. False when the display is not X11 or lacks XKB.
bool EnableDetectableAutoRepeat();

}  // namespace kestran
