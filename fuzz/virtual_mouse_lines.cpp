// The virtual mouse's input lines. Input: text sent as lines through Inject. Properties: no
// line crashes or blocks; full-length reports reach a reader of the vendor collection in order
// (a marker report sent after the input is the next one read after the input's own reports);
// "unplug" ends every read.
#include <cctype>
#include <cstdio>
#include <memory>

#include "FuzzSupport.h"
#include "device/VirtualK510.h"

using namespace kestran;

namespace {
struct Mouse {
  std::unique_ptr<VirtualK510> device;
  std::unique_ptr<HidHandle> reader;
};

Mouse& Current(bool replace) {
  static Mouse mouse;
  if (replace || !mouse.device) {
    mouse.reader.reset();
    mouse.device.reset();
    const std::string dir = fuzz::Folder() + "/mouse";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    mouse.device = std::make_unique<VirtualK510>(dir);
    for (const HidCollectionInfo& c : mouse.device->Enumerate())
      if (c.usagePage == 0xFF00 && c.path.rfind(VirtualK510::MouseNode(), 0) == 0)
        mouse.reader = mouse.device->Open(c.path, HidAccess::Read);
    fuzz::Check(mouse.reader != nullptr, "vendor input collection opens");
  }
  return mouse;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned marker = 0;
  Mouse& mouse = Current(false);
  std::string_view text = fuzz::AsText(data, size);
  bool unplugged = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string line(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    mouse.device->Inject(line);
    std::string_view trimmed = line;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
      trimmed.remove_suffix(1);
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
      trimmed.remove_prefix(1);
    unplugged = unplugged || trimmed == "unplug";
  }
  ++marker;
  char line[32];
  std::snprintf(line, sizeof line, "06 FE %02X %02X 00 00 00 00", marker & 0xFF,
                (marker >> 8) & 0xFF);  // full length: a shorter report is dropped
  mouse.device->Inject(line);
  uint8_t buffer[kMaxReportLength];
  for (;;) {
    const int n = mouse.reader->ReadInputReport(buffer, sizeof buffer);
    if (n < 0) {
      fuzz::Check(unplugged, "reads fail only after unplug");
      Current(true);
      return 0;
    }
    fuzz::Check(!unplugged, "no report after unplug");
    fuzz::Check(n >= 1 && buffer[0] == 6, "only the collection's report ID");
    if (n >= 4 && buffer[1] == 0xFE && buffer[2] == (marker & 0xFF) &&
        buffer[3] == ((marker >> 8) & 0xFF))
      return 0;
  }
}
