/*
 * Sends warning and debug messages to one replaceable sink function, called in the reporting
 * thread. The sink and the optional debug check are atomic pointers, so they can be swapped while
 * other threads report. DiagDebugEnabled lets callers skip building a debug text; DiagDebug itself
 * does not consult it.
 */
#include "settings/Diagnostics.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace kestran {
namespace {

void DefaultSink(DiagArea area, DiagLevel level, std::string_view message) {
  if (level != DiagLevel::Warning) return;
  std::string line(DiagCategoryName(area));
  line += ": ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);  // one write: lines of two threads never mix
}

std::atomic<DiagSink> currentSink{&DefaultSink};
std::atomic<DiagDebugCheck> currentCheck{nullptr};

}  // namespace

DiagSink SetDiagSink(DiagSink sink) noexcept {
  // A null sink becomes the default one, so the stored pointer is never null and the reporting
  // functions call it unchecked.
  return currentSink.exchange(sink ? sink : &DefaultSink);
}

std::string_view DiagCategoryName(DiagArea area) noexcept {
  switch (area) {
    case DiagArea::Discovery:
      return "kestran.discovery";
    case DiagArea::Device:
      return "kestran.device";
    case DiagArea::Files:
      return "kestran.files";
    case DiagArea::System:
      return "kestran.system";
    case DiagArea::Macro:
      return "kestran.macro";
    case DiagArea::Skin:
      return "kestran.skin";
    case DiagArea::App:
      return "kestran.app";
    case DiagArea::Focus:
      return "kestran.focus";
  }
  // Reached only by a value outside the enumerators, which the switch covers in full.
  return "kestran";
}

void DiagWarning(DiagArea area, std::string_view message) {
  currentSink.load()(area, DiagLevel::Warning, message);
}

void DiagDebug(DiagArea area, std::string_view message) {
  currentSink.load()(area, DiagLevel::Debug, message);
}

DiagDebugCheck SetDiagDebugCheck(DiagDebugCheck check) noexcept {
  return currentCheck.exchange(check);
}

bool DiagDebugEnabled(DiagArea area) noexcept {
  const DiagDebugCheck check = currentCheck.load();
  return check ? check(area) : currentSink.load() != &DefaultSink;
}

std::string HexBytes(const unsigned char* data, std::size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Two digits and a space per byte, one more than needed: 3 bytes reserve 9 and fill 8.
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
  }
  return out;
}

}  // namespace kestran
