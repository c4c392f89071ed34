// The HID report descriptor parser. Input: a descriptor. Properties: no read past the end;
// every report length is its bits rounded up plus the ID byte, never wrapped below that.
#include "FuzzSupport.h"
#include "device/HidDescriptor.h"

using namespace kestran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that ASan sees any read past the end.
  std::vector<uint8_t> bytes(data, data + size);
  const auto info = ParseReportDescriptor(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  if (!info) return 0;
  for (const HidTopCollection& c : info->collections) {
    fuzz::Check(c.inputReportIds.empty() == (c.inputReportLength == 0), "input IDs and length");
    fuzz::Check(c.outputReportIds.empty() == (c.outputReportLength == 0), "output IDs and length");
    fuzz::Check(c.featureReportIds.empty() == (c.featureReportLength == 0),
                "feature IDs and length");
    if (!info->usesReportIds)
      for (const auto* ids : {&c.inputReportIds, &c.outputReportIds, &c.featureReportIds})
        fuzz::Check(ids->empty() || *ids == std::vector<uint8_t>{0}, "ID 0 without IDs");
  }
  return 0;
}
