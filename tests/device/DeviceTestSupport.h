/*
 * Imitates the kernel's side of a hidraw mouse with plain files and memory. FakeTree writes the
 * sysfs entries and device nodes that enumeration reads into a folder of its own, and
 * OpenAsOtherUser applies permission bits that root would bypass. RecordingHandle takes the place
 * of an open write collection and keeps what is sent, for a test to compare afterwards.
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// Creates missing parent folders first, as an ofstream makes only the file itself; an existing
// file is truncated.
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

// A fake /sys/class/hidraw and /dev in a temp folder.
class FakeTree {
 public:
  std::string Sys() const { return dir_ / "sys"; }
  std::string Dev() const { return dir_ / "dev"; }
  void Add(const std::string& node, uint16_t vid, uint16_t pid,
           const std::vector<uint8_t>& descriptor) {
    char id[64];
    // The ids are padded to eight hex digits as in a kernel uevent: 0x18F8 and 0x1086 give
    // HID_ID=0003:000018F8:00001086.
    std::snprintf(id, sizeof id, "HID_ID=0003:%08X:%08X\n", vid, pid);
    test::WriteText(Sys() + "/" + node + "/device/uevent",
                    std::string("DRIVER=hid-generic\n") + id + "HID_NAME=Test\n");
    test::WriteBytes(Sys() + "/" + node + "/device/report_descriptor", descriptor);
    test::WriteText(Dev() + "/" + node, "");
  }
  // Only the sysfs entry goes; the file under Dev() stays.
  void Remove(const std::string& node) { std::filesystem::remove_all(Sys() + "/" + node); }
  void Chmod(const std::string& node, mode_t mode) { ::chmod((Dev() + "/" + node).c_str(), mode); }

 private:
  test::TempDir dir_;
};

// Opens as a user who is neither owner nor in the group of the node would (tests run as root,
// who may open anything): the node's "other" permission bits decide; O_PATH needs none.
inline int OpenAsOtherUser(const char* path, int flags) {
  struct stat st {};
  // If stat fails, the real open below reports the reason in errno.
  if (!(flags & O_PATH) && ::stat(path, &st) == 0) {
    // The access mode is a value, not a set of bits: O_RDONLY is 0, so it must be compared. With
    // mode 0444 a read passes here and a write fails with EACCES.
    const int mode = flags & O_ACCMODE;
    const bool canRead = (st.st_mode & S_IROTH) != 0, canWrite = (st.st_mode & S_IWOTH) != 0;
    if (((mode == O_RDONLY || mode == O_RDWR) && !canRead) ||
        ((mode == O_WRONLY || mode == O_RDWR) && !canWrite)) {
      errno = EACCES;
      return -1;
    }
  }
  return ::open(path, flags);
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
    // Sends may come from several threads; Sent() copies the list under the same lock.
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
