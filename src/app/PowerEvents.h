#pragma once

#include <QObject>
#include <functional>

namespace kestran {

// Power-management events: logind's PrepareForSleep on the system bus, sent before a
// suspend (true) and after the resume (false). Both run the handler. Without a system bus
// nothing is ever reported.
class PowerEvents : public QObject {
  Q_OBJECT
 public:
  explicit PowerEvents(std::function<void()> onPowerEvent, QObject* parent = nullptr);
  bool IsListening() const { return listening_; }

 public slots:
  void OnPrepareForSleep(bool sleeping);

 private:
  std::function<void()> onPowerEvent_;
  bool listening_ = false;
};

}  // namespace kestran
