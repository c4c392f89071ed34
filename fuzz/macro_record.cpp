// Macro records. Input: a record's text. Properties: a parsed record formats to exactly 3192
// digits and parses back to the same slot.
#include <cstring>

#include "FuzzSupport.h"
#include "macro/MacroFile.h"

using namespace kestran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MacroSlot slot{};
  ParseMacroRecord(fuzz::AsText(data, size), slot);
  const std::string record = FormatMacroRecord(slot);
  fuzz::Check(record.size() == size_t(kMacroRecordLength), "record length");
  fuzz::Check(record.find_first_not_of("0123456789") == std::string::npos, "digits only");
  MacroSlot again{};
  ParseMacroRecord(record, again);
  fuzz::Check(FormatMacroRecord(again) == record, "record round trip");
  fuzz::Check(std::memcmp(slot.name, again.name, sizeof slot.name) == 0 &&
                  slot.eventCount == again.eventCount && slot.repeatMode == again.repeatMode &&
                  std::memcmp(slot.delays, again.delays, sizeof slot.delays) == 0,
              "slot round trip");
  return 0;
}
