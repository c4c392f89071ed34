/*
 * Reads a HID report descriptor in one pass and works out, for each top-level collection, its
 * usage, report IDs and report lengths. ParseReportDescriptor walks the items, holding global
 * state that persists and local usages that last until the next main item. Input, Output and
 * Feature items add their bits to the current Collecting entry, and Finish turns those sums into
 * byte lengths once the whole descriptor has proved well formed.
 */
#include "device/HidDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace kestran {

namespace {

// These values are the raw fields of an item's prefix byte: size code in bits 0 and 1, type in
// bits 2 and 3, tag in the high nibble. Thus 0x85 is tag 8, type 1, one data byte: a Report ID.
// Tags repeat between types (8 is also Input), so a tag means something only together with its
// type.
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : uint8_t {
  kInput = 0x8,
  kOutput = 0x9,
  kCollection = 0xA,
  kFeature = 0xB,
  kEndCollection = 0xC
};
enum GlobalTag : uint8_t {
  kUsagePage = 0x0,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB
};
enum LocalTag : uint8_t { kUsage = 0x0, kUsageMinimum = 0x1 };

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kMaxPushDepth = 32;
// Far beyond any real report; keeps the sums from overflowing on hostile input.
constexpr uint64_t kBitsCeiling = uint64_t{1} << 40;

// Push saves and Pop restores this as a whole, the report ID included. A reportId of 0 means that
// none has been given, since the parser rejects 0 as an explicit ID.
struct GlobalState {
  uint32_t usagePage = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

struct LocalUsage {
  uint32_t value = 0;
  bool extended = false;  // 4-byte usage: the high half is its page
};

enum class Kind { Input, Output, Feature };

struct Collecting {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  // Each pair of kind and report ID is a separate report, so its bits are summed apart from the
  // others.
  std::map<std::pair<Kind, uint8_t>, uint64_t> bits;
};

// Assembles the bytes low first: 0x00, 0xFF gives 0xFF00. An item without data reads as 0, and
// nothing is sign-extended.
uint32_t ItemValue(const uint8_t* p, std::size_t size) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

void Finish(const Collecting& c, bool usesIds, HidTopCollection& out) {
  out.usagePage = c.usagePage;
  out.usage = c.usage;
  for (const auto& [key, bits] : c.bits) {
    const auto [kind, id] = key;
    // In 64 bits: a hostile sum must not wrap to a small length that passes the size check.
    const uint64_t bytes64 = (bits + 7) / 8 + 1;
    // Bits are rounded up to whole bytes and one is added for the report ID: 56 bits give 7 + 1 =
    // 8, and 57 give 9.
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes64, UINT32_MAX));
    std::vector<uint8_t>* ids = &out.inputReportIds;
    uint32_t* length = &out.inputReportLength;
    if (kind == Kind::Output) {
      ids = &out.outputReportIds;
      length = &out.outputReportLength;
    } else if (kind == Kind::Feature) {
      ids = &out.featureReportIds;
      length = &out.featureReportLength;
    }
    ids->push_back(usesIds ? id : 0);
    *length = std::max(*length, bytes);
  }
  for (auto* ids : {&out.inputReportIds, &out.outputReportIds, &out.featureReportIds}) {
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  }
}

}  // namespace

std::optional<HidDescriptorInfo> ParseReportDescriptor(const uint8_t* data, std::size_t size) {
  // A null pointer with size 0 is accepted and yields a result without collections.
  if (data == nullptr && size != 0) return std::nullopt;
  GlobalState global;
  std::vector<GlobalState> stack;
  std::vector<LocalUsage> usages;
  std::optional<LocalUsage> usageMinimum;
  std::vector<Collecting> collections;
  std::size_t depth = 0;
  bool usesIds = false;

  std::size_t pos = 0;
  while (pos < size) {
    const uint8_t prefix = data[pos];
    // Tested before the prefix is split, because a long item has its own layout: prefix, length
    // byte, tag byte, then the data. Decoded as a short item, it would put the walk out of step.
    if (prefix == kLongItemPrefix) {
      if (size - pos < 3) return std::nullopt;
      const std::size_t length = data[pos + 1];
      if (size - pos - 3 < length) return std::nullopt;
      pos += 3 + length;
      continue;
    }
    // Size code 3 stands for four bytes; 0, 1 and 2 stand for themselves.
    const std::size_t itemSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
    // Has to precede ItemValue, which reads the data without a bounds check. Subtracting from size
    // avoids a pos + itemSize sum that could wrap.
    if (size - pos - 1 < itemSize) return std::nullopt;
    const uint8_t type = (prefix >> 2) & 3;
    const uint8_t tag = prefix >> 4;
    const uint32_t value = ItemValue(data + pos + 1, itemSize);
    pos += 1 + itemSize;

    if (type == kMain) {
      if (tag == kCollection) {
        // Only an outermost collection gets an entry. Nested ones just raise the depth, and their
        // reports count towards the entry at the back of the list.
        if (depth == 0) {
          // The first Usage wins, and a Usage Minimum serves only when there is no Usage. With
          // neither, page and usage stay 0.
          std::optional<LocalUsage> u = usageMinimum;
          if (!usages.empty()) u = usages.front();
          Collecting c;
          if (u) {
            // An extended value 0xFF010001 splits into page 0xFF01 and usage 1. A shorter one
            // takes the global page in force at this moment.
            c.usagePage = static_cast<uint16_t>(u->extended ? u->value >> 16 : global.usagePage);
            c.usage = static_cast<uint16_t>(u->value);
          }
          collections.push_back(std::move(c));
        }
        ++depth;
      } else if (tag == kEndCollection) {
        if (depth == 0) return std::nullopt;
        --depth;
      } else if (tag == kInput || tag == kOutput || tag == kFeature) {
        // Main items outside every collection belong to no collection; they are ignored.
        if (depth > 0) {
          const Kind kind = tag == kInput    ? Kind::Input
                            : tag == kOutput ? Kind::Output
                                             : Kind::Feature;
          uint64_t& sum = collections.back().bits[{kind, global.reportId}];
          // One operand is widened before multiplying; in 32 bits, 65536 fields of 65536 bits
          // would come to 0.
          sum += uint64_t{global.reportSize} * global.reportCount;
          sum = std::min(sum, kBitsCeiling);
        }
      }
      // Done after every main item, whatever its tag. Otherwise the usages of a field would still
      // be first in the list when the next collection opens.
      usages.clear();
      usageMinimum.reset();
    } else if (type == kGlobal) {
      switch (tag) {
        case kUsagePage:
          global.usagePage = value;
          break;
        case kReportSize:
          global.reportSize = value;
          break;
        case kReportCount:
          global.reportCount = value;
          break;
        case kReportId:
          // IDs have to fit the single ID byte, and 0 is kept for devices without IDs.
          if (value == 0 || value > 255) return std::nullopt;
          global.reportId = static_cast<uint8_t>(value);
          // Applies to the whole descriptor and is not part of GlobalState, so a Pop does not undo
          // it.
          usesIds = true;
          break;
        case kPush:
          // Limits how far a descriptor made of repeated Push items can grow the stack.
          if (stack.size() >= kMaxPushDepth) return std::nullopt;
          stack.push_back(global);
          break;
        case kPop:
          if (stack.empty()) return std::nullopt;
          global = stack.back();
          stack.pop_back();
          break;
        default:
          break;
      }
    } else if (type == kLocal) {
      if (tag == kUsage) usages.push_back({value, itemSize == 4});
      if (tag == kUsageMinimum && !usageMinimum) usageMinimum = LocalUsage{value, itemSize == 4};
    }
  }
  // A collection left open means that the descriptor was cut short, so no partial result is
  // returned.
  if (depth != 0) return std::nullopt;

  HidDescriptorInfo info;
  info.usesReportIds = usesIds;
  // Sized first so that each entry is filled in place, keeping the order in which the collections
  // opened.
  info.collections.resize(collections.size());
  for (std::size_t i = 0; i < collections.size(); ++i)
    Finish(collections[i], usesIds, info.collections[i]);
  return info;
}

}  // namespace kestran
