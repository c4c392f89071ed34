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

}  // namespace

DiagSink SetDiagSink(DiagSink sink) noexcept {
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
  }
  return "kestran";
}

void DiagWarning(DiagArea area, std::string_view message) {
  currentSink.load()(area, DiagLevel::Warning, message);
}

void DiagDebug(DiagArea area, std::string_view message) {
  currentSink.load()(area, DiagLevel::Debug, message);
}

}  // namespace kestran
