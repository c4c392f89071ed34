#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace kestran::test {

// Runs the event loop until `done` holds (true) or a generous limit passes (false).
inline bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QDeadlineTimer deadline(limitMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace kestran::test
