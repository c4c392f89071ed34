#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "device/HidServices.h"
#include "support/TempDir.h"

namespace kestran::test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A write collection that keeps every feature report it is sent.
class RecordingHandle : public HidHandle {
 public:
  explicit RecordingHandle(uint16_t featureLength = 8) {
    info_.usagePage = 0xFF01;
    info_.usage = 1;
    info_.featureReportLength = featureLength;
  }
  const HidCollectionInfo& Info() const override { return info_; }
  int ReadInputReport(uint8_t*, std::size_t) override { return -1; }
  bool SendFeatureReport(const uint8_t* data, std::size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.emplace_back(data, data + length);
    return true;
  }
  std::vector<std::vector<uint8_t>> Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  HidCollectionInfo info_;
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> sent_;
};

}  // namespace kestran::test
