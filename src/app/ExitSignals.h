#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace kestran {

// SIGTERM (logout, `systemctl --user stop`, shutdown), SIGINT and SIGHUP end the program the
// orderly way, as "Exit Driver" does: the handler only wakes the event loop (a pipe), and
// `onSignal` runs there, on the user-interface thread. One instance per process, created
// after the application object.
class ExitSignals : public QObject {
  Q_OBJECT
 public:
  explicit ExitSignals(std::function<void(int signal)> onSignal);
  ~ExitSignals() override;
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

 private:
  void Drain();
  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestran
