#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kestran::test {

// Left-button mouse events delivered straight to a widget, at a client point.
inline void Send(QWidget* w, QEvent::Type type, QPoint p) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint p) {
  Send(w, QEvent::MouseMove, p);
  Send(w, QEvent::MouseButtonPress, p);
  Send(w, QEvent::MouseButtonRelease, p);
}

}  // namespace kestran::test
