#pragma once

#include <QObject>
#include <functional>

namespace kestran {

// Power-management events: logind's PrepareForSleep on the system bus, sent before a
// suspend (true) and after the resume (false). Both run the handler. Without a system bus
// nothing is ever reported.
//
// While the program runs it holds a logind "delay" inhibitor for sleep, so the upload before a
// suspend finishes before the system sleeps: the handler runs first, then the inhibitor is
// released (logind waits for that); after the resume the handler runs and a new one is taken.
class PowerEvents : public QObject {
  Q_OBJECT
 public:
  // Takes a delay inhibitor: an open file descriptor that inhibits while it is open, or -1.
  using InhibitorSource = std::function<int()>;

  explicit PowerEvents(std::function<void()> onPowerEvent, QObject* parent = nullptr,
                       InhibitorSource takeInhibitor = LogindSleepDelay);
  ~PowerEvents() override;
  bool IsListening() const { return listening_; }
  bool HoldsInhibitor() const { return inhibitor_ >= 0; }

  // logind's Inhibit("sleep", ..., "delay"); -1 without a system bus or when logind refuses.
  static int LogindSleepDelay();

 public slots:
  void OnPrepareForSleep(bool sleeping);

 private:
  void Release();

  std::function<void()> onPowerEvent_;
  InhibitorSource takeInhibitor_;
  int inhibitor_ = -1;
  bool listening_ = false;
};

}  // namespace kestran
