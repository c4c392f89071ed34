// kestran-uhid-k510 DIR: a Tavrin K510 on the kernel's HID core, made through /dev/uhid.
//
// The kernel turns it into a real hidraw node, so the program meets the real hidraw driver.
// It speaks the virtual mouse's folder protocol:
// - DIR/reports.log: one line per feature report the kernel hands over (UHID_SET_REPORT), in
//   the virtual mouse's format, also when the answer is an error.
// - DIR/input: a FIFO created here, one command per line:
//     "06 F5 01 00 00 00 00 00"  an input report, sent exactly as written (UHID_INPUT2)
//     "unplug" / "plug"          destroys / creates the device again
//     "fail" / "fail N"          answers every / the next N feature reports with EIO
//     "silent"                   answers none (the kernel gives up after 5 s with EIO)
//     "ok"                       answers with success again (the default)
//     "quit"                     destroys the device and ends
// Each event of the kernel and each command's result is a line on stdout ("created",
// "started", "opened", "closed", "destroyed", "set-report 7 err 0", "get-report 7").
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "device/DeviceLink.h"
#include "device/VirtualK510.h"

namespace {

using kestran::ParseReportLine;
using kestran::ReportLogLine;
using Clock = std::chrono::steady_clock;

constexpr const char* kName = "Tavrin K510";
constexpr std::size_t kFeatureLength = 8;  // report ID 7 and its 7 bytes

volatile sig_atomic_t quitSignal = 0;

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

class UhidK510 {
 public:
  UhidK510(int fd, std::string dir) : fd_(fd), dir_(std::move(dir)) {}

  bool Create() {
    if (created_) return true;
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    auto& c = ev.u.create2;
    std::snprintf(reinterpret_cast<char*>(c.name), sizeof c.name, "%s", kName);
    std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "kestran-uhid-k510");
    const std::vector<uint8_t> descriptor = kestran::VirtualK510::MouseReportDescriptor();
    if (descriptor.size() > sizeof c.rd_data) return false;
    std::memcpy(c.rd_data, descriptor.data(), descriptor.size());
    c.rd_size = static_cast<uint16_t>(descriptor.size());
    c.bus = 0x03;  // BUS_USB
    c.vendor = kestran::kMouseVendorId;
    c.product = kestran::kMouseProductId;
    c.version = 0x0100;
    if (!Write(ev)) return false;
    created_ = true;
    Say("created");
    return true;
  }

  void Destroy() {
    if (!created_) return;
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    Write(ev);
    created_ = false;
    Say("destroyed");
  }

  // One command line of DIR/input. False on "quit".
  bool Command(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.empty()) return true;
    if (line == "quit") return false;
    if (line == "unplug") {
      Destroy();
    } else if (line == "plug") {
      if (!Create()) Say("error: create failed: " + std::string(std::strerror(errno)));
    } else if (line == "fail") {
      failNext_ = -1;
    } else if (line.rfind("fail ", 0) == 0) {
      failNext_ = std::max(0, std::atoi(line.c_str() + 5));
    } else if (line == "silent") {
      silent_ = true;
    } else if (line == "ok") {
      failNext_ = 0;
      silent_ = false;
    } else if (const auto bytes = ParseReportLine(line)) {
      uhid_event ev{};
      ev.type = UHID_INPUT2;
      ev.u.input2.size = static_cast<uint16_t>(bytes->size());
      std::copy(bytes->begin(), bytes->end(), ev.u.input2.data);
      Say(Write(ev) ? "input " + std::to_string(bytes->size())
                    : "error: input failed: " + std::string(std::strerror(errno)));
    } else {
      Say("error: unknown command: " + line);
    }
    return true;
  }

  // One event from the kernel.
  void Event() {
    uhid_event ev{};
    const ssize_t n = ::read(fd_, &ev, sizeof ev);
    if (n <= 0) return;
    switch (ev.type) {
      case UHID_START:
        Say("started");
        break;
      case UHID_STOP:
        Say("stopped");
        break;
      case UHID_OPEN:
        Say("opened");
        break;
      case UHID_CLOSE:
        Say("closed");
        break;
      case UHID_SET_REPORT:
        SetReport(ev.u.set_report);
        break;
      case UHID_GET_REPORT:
        GetReport(ev.u.get_report);
        break;
      default:
        break;
    }
  }

 private:
  void SetReport(const uhid_set_report_req& request) {
    const std::size_t size = std::min<std::size_t>(request.size, sizeof request.data);
    Log(ReportLogLine(Microseconds(), request.data, size));
    last_[request.rnum].assign(request.data, request.data + size);
    if (silent_) {
      Say("set-report " + std::to_string(request.rnum) + " unanswered");
      return;
    }
    uint16_t err = 0;
    if (failNext_ != 0) {
      err = EIO;
      if (failNext_ > 0) --failNext_;
    }
    uhid_event reply{};
    reply.type = UHID_SET_REPORT_REPLY;
    reply.u.set_report_reply.id = request.id;
    reply.u.set_report_reply.err = err;
    Write(reply);
    Say("set-report " + std::to_string(request.rnum) + " err " + std::to_string(err));
  }

  void GetReport(const uhid_get_report_req& request) {
    uhid_event reply{};
    reply.type = UHID_GET_REPORT_REPLY;
    auto& r = reply.u.get_report_reply;
    r.id = request.id;
    std::vector<uint8_t> data = last_[request.rnum];
    if (data.empty()) data.assign(kFeatureLength, 0);
    data[0] = request.rnum;
    r.size = static_cast<uint16_t>(std::min(data.size(), sizeof r.data));
    std::copy_n(data.begin(), r.size, r.data);
    r.err = 0;
    Write(reply);
    Say("get-report " + std::to_string(request.rnum));
  }

  bool Write(const uhid_event& ev) { return ::write(fd_, &ev, sizeof ev) == sizeof ev; }

  long long Microseconds() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
  }

  void Log(const std::string& line) {
    if (std::FILE* log = std::fopen((dir_ + "/reports.log").c_str(), "ae")) {
      std::fputs(line.c_str(), log);
      std::fclose(log);
    }
  }

  int fd_;
  std::string dir_;
  bool created_ = false;
  int failNext_ = 0;  // -1: every report fails
  bool silent_ = false;
  std::map<uint8_t, std::vector<uint8_t>> last_;
  Clock::time_point start_ = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s DIR [UHID-NODE]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const char* node = argc == 3 ? argv[2] : "/dev/uhid";
  const int fd = ::open(node, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", node, std::strerror(errno));
    return 1;
  }
  const std::string fifo = dir + "/input";
  ::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    std::fprintf(stderr, "cannot make %s: %s\n", fifo.c_str(), std::strerror(errno));
    return 1;
  }
  // Read-write, so the FIFO never reports end-of-file between writers.
  const int control = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (control < 0) return 1;
  struct sigaction quit {};
  quit.sa_handler = [](int) { quitSignal = 1; };
  sigaction(SIGTERM, &quit, nullptr);
  sigaction(SIGINT, &quit, nullptr);

  UhidK510 mouse(fd, dir);
  if (!mouse.Create()) {
    std::fprintf(stderr, "UHID_CREATE2 failed: %s\n", std::strerror(errno));
    return 1;
  }
  std::string pending;
  bool running = true;
  while (running && quitSignal == 0) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {control, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) mouse.Event();
    if (fds[1].revents & POLLIN) {
      char chunk[512];
      const ssize_t n = ::read(control, chunk, sizeof chunk);
      if (n > 0) pending.append(chunk, static_cast<std::size_t>(n));
      std::size_t newline;
      while (running && (newline = pending.find('\n')) != std::string::npos) {
        running = mouse.Command(pending.substr(0, newline));
        pending.erase(0, newline + 1);
      }
    }
  }
  mouse.Destroy();
  ::close(control);
  ::close(fd);
  return 0;
}
