// What the debug categories tell: lines a user can paste into a bug report.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceTestSupport.h"
#include "device/Discovery.h"
#include "device/VirtualK510.h"
#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"

namespace kestran {
namespace {

// Guards gLines; the sink and Said both lock it, so a message reported from another thread cannot
// disturb a search.
std::mutex gLinesMutex;
std::vector<std::pair<DiagArea, std::string>> gLines;

// The sink during the test. It drops other levels and copies the message, since a string_view does
// not own its text and the list outlives the call.
void KeepDebug(DiagArea area, DiagLevel level, std::string_view message) {
  if (level != DiagLevel::Debug) return;
  std::lock_guard<std::mutex> lock(gLinesMutex);
  gLines.emplace_back(area, std::string(message));
}

// Matches a part of a line within one area, so the wording around that part may change freely.
bool Said(DiagArea area, const std::string& part) {
  std::lock_guard<std::mutex> lock(gLinesMutex);
  for (const auto& [a, line] : gLines)
    if (a == area && line.find(part) != std::string::npos) return true;
  return false;
}

TEST(DebugLines, DiscoveryReportsAndFilesSayWhatHappened) {
  const DiagSink previous = SetDiagSink(KeepDebug);
  gLines.clear();
  test::TempDir dir;
  {
    VirtualK510 mouse(dir.path());
    DeviceLink link;
    ASSERT_TRUE(FindDevice(link, mouse));
    // Every candidate with its identity, and which collection was chosen for what.
    EXPECT_TRUE(Said(DiagArea::Discovery, "USB 18F8:1086, usage FF01/0001"));
    EXPECT_TRUE(
        Said(DiagArea::Discovery, "chose " + link.writeHandle.Get()->Info().path + " for writing"));
    EXPECT_TRUE(Said(DiagArea::Discovery, "for reading"));
    {
      ReportUnit unit(link);
      unit.Buffer().fill(0);
      // The expected line prints eight bytes: these three, then the zeros left by fill.
      unit.Buffer()[0] = 0x07;
      unit.Buffer()[1] = 0x0A;
      unit.Buffer()[2] = 0xF1;
      EXPECT_TRUE(unit.Send());
    }
    EXPECT_TRUE(Said(DiagArea::Device, "feature report 07 0A F1 00 00 00 00 00: sent"));
  }
  // Seven bytes are the six characters of [Init] and the newline.
  ASSERT_TRUE(ReplaceFileAtomically(dir / "config.ini", "[Init]\n"));
  EXPECT_TRUE(Said(DiagArea::Files, "wrote " + (dir / "config.ini") + " (7 bytes)"));
  ASSERT_TRUE(ReadRegularFile(dir / "config.ini").ok());
  EXPECT_TRUE(Said(DiagArea::Files, "read " + (dir / "config.ini") + " (7 bytes)"));
  // Later tests get the earlier sink back.
  SetDiagSink(previous);
}

}  // namespace
}  // namespace kestran
