/*
 * Gives tests fixed mouse settings (pointer speed 10, 3 wheel lines) and notes each write as text
 * such as "speed 7" in a log the test owns, so that nothing on the system changes.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/SystemMouseSettings.h"
#include "support/ProcessEvents.h"

namespace kestran::test {

// System mouse settings whose reads always work; writes go to the log when one is given.
class RecordingMouseSettings : public SystemMouseSettings {
 public:
  RecordingMouseSettings() = default;
  // Keeps a pointer, not a copy: the caller's vector must outlive this object.
  explicit RecordingMouseSettings(std::vector<std::string>& log) : log_(&log) {}
  std::optional<int> ReadPointerSpeed() override { return 10; }
  bool WritePointerSpeed(int speed) override { return Record("speed ", speed); }
  std::optional<int> ReadWheelLines() override { return 3; }
  bool WriteWheelLines(int lines) override { return Record("lines ", lines); }

 private:
  bool Record(const char* what, int value) {
    if (log_) log_->push_back(what + std::to_string(value));
    return true;
  }
  std::vector<std::string>* log_ = nullptr;
};

}  // namespace kestran::test
