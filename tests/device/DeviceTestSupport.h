#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "device/HidServices.h"

namespace kestran::test {

// A folder under the system temp folder, removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestran-dev-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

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
