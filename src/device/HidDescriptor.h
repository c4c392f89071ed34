#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestran {

// One top-level collection of a HID report descriptor. Lengths are in bytes, the report ID
// byte included (it is 0 on a device without report IDs, as reads prepend it); 0 when the
// collection has no report of that kind.
struct HidTopCollection {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  std::vector<uint8_t> inputReportIds;  // sorted, unique; {0} on a device without IDs
  std::vector<uint8_t> outputReportIds;
  std::vector<uint8_t> featureReportIds;
  uint32_t inputReportLength = 0;
  uint32_t outputReportLength = 0;
  uint32_t featureReportLength = 0;
};

struct HidDescriptorInfo {
  bool usesReportIds = false;
  std::vector<HidTopCollection> collections;
};

// Parses a report descriptor. Long items are skipped; Push/Pop keep the global state; a
// 4-byte Usage carries its own page; a Usage Page given after a Usage still applies to it
// (pages are resolved at the main item). Reports are summed per report ID and kind; the
// longest gives the length; a length beyond 32 bits reads as UINT32_MAX, above every
// buffer. nullopt for a malformed or truncated descriptor.
std::optional<HidDescriptorInfo> ParseReportDescriptor(const uint8_t* data, std::size_t size);

}  // namespace kestran
