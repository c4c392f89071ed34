#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/DeviceThreads.h"
#include "device/Discovery.h"
#include "device/FeatureReport.h"
#include "device/VirtualK510.h"
#include "macro/MacroFile.h"
#include "settings/ConfigFile.h"
#include "settings/Diagnostics.h"
#include "settings/IniFile.h"
#include "support/FakeShell.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;  // upper bound for waiting only; never asserted as a speed

struct LogLine {
  long long us = 0;
  std::string bytes;  // "07 15 04 00 00 00 00 00"
};

struct CountingLauncher : ProgramLauncher {
  std::atomic<int> calculators{0};
  std::atomic<int> shells{0};
  void StartCalculator() override { ++calculators; }
  void StartCommandShell() override { ++shells; }
};

template <typename Pred>
bool WaitFor(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Button slots as the tests bind them. Slot 3 is device button 5 (event 0xF5).
constexpr int kMacroSlot = 3;
constexpr int kSentinelSlot = 5;  // device button 6: Mute, marks "everything before
constexpr const char* kSentinelReport = "07 17 00 E2 00 00 00 00";  // is done"

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mouse_ = std::make_unique<VirtualK510>(dir_.path());
    ASSERT_TRUE(FindDevice(link_, *mouse_));
    settings_.K[kSentinelSlot] = 28;  // Mute
    profile_ = 1;
  }
  void TearDown() override { StopThreads(); }

  void StartThreads() {
    events_.Clear();
    threads_ = std::make_unique<DeviceThreads>(
        DeviceThreadsContext{link_, settings_, store_, events_, dir_.File("config.ini"), profile_,
                             [this] { ++repaints_; }, &launcher_});
    threads_->Start();
  }
  void StopThreads() {
    if (threads_) threads_->Stop();
  }

  void Input(uint8_t code, uint8_t byte2) {
    char line[32];
    std::snprintf(line, sizeof line, "06 %02X %02X 00 00 00 00 00", code, byte2);
    mouse_->Inject(line);
  }
  void Press(int slot, uint8_t byte2 = 1) {
    Input(uint8_t(0xF0 + DeviceButtonNumber[slot]), byte2);
  }
  void Release(int slot) { Input(uint8_t(0xF0 + DeviceButtonNumber[slot]), 0x80); }

  std::vector<LogLine> Log() const {
    std::vector<LogLine> lines;
    std::istringstream in(dir_.Read("reports.log"));
    std::string text;
    while (std::getline(in, text)) {
      const size_t space = text.find(' ');
      if (space == std::string::npos) continue;
      lines.push_back({std::stoll(text.substr(0, space)), text.substr(space + 1)});
    }
    return lines;
  }
  std::vector<std::string> Bytes() const {
    std::vector<std::string> out;
    for (const LogLine& l : Log()) out.push_back(l.bytes);
    return out;
  }
  // The last handled press is finished (call once its effect has shown).
  bool WaitIdle() {
    return WaitFor([&] { return !events_.pending; });
  }
  bool WaitForLines(size_t n) {
    return WaitFor([&] { return Log().size() >= n; });
  }
  // Presses the sentinel button until its report shows: every press handled before it has
  // finished. Returns the reports before the sentinel's.
  std::vector<std::string> ReportsBeforeSentinel() {
    std::vector<std::string> bytes;
    const bool seen = WaitFor([&] {
      Press(kSentinelSlot);
      std::this_thread::sleep_for(20ms);
      bytes = Bytes();
      for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == kSentinelReport) {
          bytes.resize(i);
          return true;
        }
      return false;
    });
    EXPECT_TRUE(seen);
    return bytes;
  }
  int Count(const std::vector<std::string>& bytes, const std::string& report) const {
    int n = 0;
    for (const auto& b : bytes) n += b == report;
    return n;
  }

  MacroSlot& UserMacro(int index) { return store_.userSlots[size_t(index)]; }
  static void AddEvent(MacroSlot& s, uint8_t code, uint8_t action, uint16_t delay) {
    s.events[s.eventCount] = {code, action};
    s.SetDelay(s.eventCount, delay);
    ++s.eventCount;
  }

  test::TempDir dir_;
  std::unique_ptr<VirtualK510> mouse_;
  DeviceLink link_;
  ProfileSettings settings_;
  MacroStore store_;
  DeviceEventState events_;
  Shared<int32_t> profile_;
  std::atomic<int> repaints_{0};
  CountingLauncher launcher_;
  std::unique_ptr<DeviceThreads> threads_;
};

// The whole road: binding in config.ini, macro in Macro_EN.dat, press reported as 0xF5.
TEST_F(PlaybackTest, MacroFromFilesPlaysItsReportsInOrderWithItsDelays) {
  {
    MacroStore source;
    source.macroNum = 3;
    MacroSlot& m = source.userSlots[2];
    AddEvent(m, 4, kActionPress, 30);   // A down
    AddEvent(m, 4, kActionRelease, 3);  // A up: a 3 ms delay waits 10 ms
    AddEvent(m, kMouseLeft, kActionPress, 25);
    AddEvent(m, kMouseLeft, kActionRelease, 0);
    SaveMacroFile(dir_.File("Macro_EN.dat"), source);
  }
  dir_.Write("config.ini", "[Config1]\r\nK3=43\r\nK5=28\r\n");
  LoadProfile(dir_.File("config.ini"), 1, false, LanguageMode::English, settings_);
  test::FakeShell shell;
  LoadMacroFile(dir_.File("Macro_EN.dat"), store_, shell);
  ASSERT_EQ(settings_.K[3], 43);
  StartThreads();

  // Written to DIR/input as a user or script would.
  const int fifo = ::open(dir_.File("input").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  const std::string press = "06 F5 01 00 00 00 00 00\n";
  ASSERT_EQ(::write(fifo, press.data(), press.size()), ssize_t(press.size()));
  ::close(fifo);
  ASSERT_TRUE(WaitForLines(6));
  const std::vector<LogLine> log = Log();
  const std::vector<std::string> expected = {"07 15 04 00 00 00 00 00", "07 15 00 00 00 00 00 00",
                                             "07 16 00 FE 00 00 00 00", "07 16 00 FF 00 00 00 00",
                                             // release of everything after the repetition
                                             "07 16 00 FF 00 00 00 00", "07 15 00 00 00 00 00 00"};
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log[i].bytes, expected[i]) << i;
  const long long atLeastUs[] = {30000, 10000, 25000, 10000 + 10000, 10000};
  for (size_t i = 0; i + 1 < log.size(); ++i)
    EXPECT_GE(log[i + 1].us - log[i].us, atLeastUs[i]) << "step " << i;
  EXPECT_TRUE(shell.messages.empty());
}

TEST_F(PlaybackTest, NothingPlaysForZeroRepetitionsOrAnUnboundCode) {
  settings_.K[kMacroSlot] = 41;
  UserMacro(0).repeatMode = 1;
  UserMacro(0).SetRepeatCount(0);
  AddEvent(UserMacro(0), 4, kActionPress, 10);
  StartThreads();
  Press(kMacroSlot);
  Input(0xF7, 0x01);  // no slot has device button 7
  Input(0xF0, 0x01);  // not a button event
  EXPECT_EQ(ReportsBeforeSentinel(), std::vector<std::string>{});
}

TEST_F(PlaybackTest, SeventhKeyIsNotHeldAndItsReleaseClearsTheSixth) {
  settings_.K[kMacroSlot] = 41;
  for (uint8_t key = 4; key <= 10; ++key) AddEvent(UserMacro(0), key, kActionPress, 0);
  AddEvent(UserMacro(0), 10, kActionRelease, 0);
  StartThreads();
  Press(kMacroSlot);
  const std::vector<std::string> bytes = ReportsBeforeSentinel();
  const std::vector<std::string> expected = {"07 15 04 00 00 00 00 00", "07 15 04 05 00 00 00 00",
                                             "07 15 04 05 06 00 00 00", "07 15 04 05 06 07 00 00",
                                             "07 15 04 05 06 07 08 00", "07 15 04 05 06 07 08 09",
                                             "07 15 04 05 06 07 08 09", "07 15 04 05 06 07 08 00",
                                             "07 16 04 FF 06 07 08 00", "07 15 00 00 00 00 00 00"};
  EXPECT_EQ(bytes, expected);
}

TEST_F(PlaybackTest, HeldModeRepeatsUntilReleaseAndFinishesTheRepetition) {
  settings_.MACRO_MODE2 = 1;
  settings_.K[kMacroSlot] = 41;
  UserMacro(0).repeatMode = 1;
  UserMacro(0).SetRepeatCount(2);  // ignored while MACRO_MODE2 is set
  AddEvent(UserMacro(0), 4, kActionPress, 60);
  StartThreads();
  const std::string keyDown = "07 15 04 00 00 00 00 00";
  Press(kMacroSlot);
  ASSERT_TRUE(WaitFor([&] { return Count(Bytes(), keyDown) >= 4; }));
  Press(kMacroSlot);  // presses while playing are ignored in this mode
  Release(kMacroSlot);
  EXPECT_EQ(Count(ReportsBeforeSentinel(), keyDown), 4);
}

std::mutex gMacroLinesMutex;
std::vector<std::string> gMacroLines;
void KeepMacroDebug(DiagArea area, DiagLevel level, std::string_view message) {
  if (area != DiagArea::Macro || level != DiagLevel::Debug) return;
  std::lock_guard<std::mutex> lock(gMacroLinesMutex);
  gMacroLines.emplace_back(message);
}

// The kestran.macro debug lines tell when a macro started and how it stopped.
TEST_F(PlaybackTest, SecondPressStopsAfterTheCurrentRepetition) {
  const DiagSink previous = SetDiagSink(KeepMacroDebug);
  settings_.K[kMacroSlot] = 41;
  UserMacro(0).repeatMode = 1;
  UserMacro(0).SetRepeatCount(5);
  AddEvent(UserMacro(0), 4, kActionPress, 80);
  StartThreads();
  const std::string keyDown = "07 15 04 00 00 00 00 00";
  Press(kMacroSlot);
  Release(kMacroSlot);  // a release does nothing in this mode
  ASSERT_TRUE(WaitForLines(1));
  Press(kMacroSlot);
  const std::vector<std::string> bytes = ReportsBeforeSentinel();
  EXPECT_EQ(Count(bytes, keyDown), 1);
  EXPECT_EQ(bytes.back(), "07 15 00 00 00 00 00 00");  // the repetition ended with its release
  threads_->Stop();
  SetDiagSink(previous);
  std::lock_guard<std::mutex> lock(gMacroLinesMutex);
  EXPECT_EQ(gMacroLines,
            (std::vector<std::string>{"macro started: user macro, 5 repetition(s)",
                                      "macro stopped after 1 of 5 repetition(s), stop requested"}));
}

// With kestran.macro's debug lines off, playback builds and hands over none: they would only
// delay the macro's first report.
TEST_F(PlaybackTest, MacroDebugLinesAreNotBuiltWhileOff) {
  const DiagSink previousSink = SetDiagSink(KeepMacroDebug);
  const DiagDebugCheck previousCheck = SetDiagDebugCheck([](DiagArea) { return false; });
  {
    std::lock_guard<std::mutex> lock(gMacroLinesMutex);
    gMacroLines.clear();
  }
  settings_.K[kMacroSlot] = 41;
  AddEvent(UserMacro(0), 4, kActionPress, 0);
  StartThreads();
  Press(kMacroSlot);
  EXPECT_EQ(Count(ReportsBeforeSentinel(), "07 15 04 00 00 00 00 00"), 1);
  threads_->Stop();
  SetDiagDebugCheck(previousCheck);
  SetDiagSink(previousSink);
  std::lock_guard<std::mutex> lock(gMacroLinesMutex);
  EXPECT_TRUE(gMacroLines.empty()) << gMacroLines.front();
}

TEST_F(PlaybackTest, RepeatCountPlaysThatManyTimesAndConstantMacrosOnce) {
  settings_.K[kMacroSlot] = 41;
  settings_.K[0] = 38;  // constant macro 7
  UserMacro(0).repeatMode = 1;
  UserMacro(0).SetRepeatCount(3);
  AddEvent(UserMacro(0), 4, kActionPress, 0);
  MacroSlot& c = store_.constSlots[7];
  c.repeatMode = 1;
  c.SetRepeatCount(9);
  AddEvent(c, 5, kActionPress, 0);
  StartThreads();
  Press(kMacroSlot);
  ASSERT_TRUE(WaitForLines(3 * 3) && WaitIdle());
  Press(0);
  const std::vector<std::string> bytes = ReportsBeforeSentinel();
  EXPECT_EQ(Count(bytes, "07 15 04 00 00 00 00 00"), 3);
  EXPECT_EQ(Count(bytes, "07 15 05 00 00 00 00 00"), 1);
}

TEST_F(PlaybackTest, ReleaseDuringARepeatCountDoesNotStopIt) {
  settings_.K[kMacroSlot] = 41;
  UserMacro(0).repeatMode = 1;
  UserMacro(0).SetRepeatCount(3);
  AddEvent(UserMacro(0), 4, kActionPress, 60);  // the release comes during the first repetition
  StartThreads();
  const std::string keyDown = "07 15 04 00 00 00 00 00";
  Press(kMacroSlot);
  ASSERT_TRUE(WaitForLines(1));
  Release(kMacroSlot);
  ASSERT_TRUE(WaitFor([&] { return Count(Bytes(), keyDown) >= 3; }) && WaitIdle());
  EXPECT_EQ(Count(ReportsBeforeSentinel(), keyDown), 3);
}

TEST_F(PlaybackTest, ConsumerKeySendsOneReportAndProgramsStartOncePerPress) {
  settings_.K[0] = 24;  // Volume Increment
  settings_.K[1] = 39;
  settings_.K[2] = 40;
  StartThreads();
  Press(0);
  Release(0);
  ASSERT_TRUE(WaitForLines(1) && WaitIdle());
  Press(1);
  Release(1);
  ASSERT_TRUE(WaitFor([&] { return launcher_.calculators == 1; }) && WaitIdle());
  Press(2);
  Release(2);
  EXPECT_EQ(ReportsBeforeSentinel(), std::vector<std::string>{"07 17 00 E9 00 00 00 00"});
  EXPECT_EQ(launcher_.calculators, 1);
  EXPECT_EQ(launcher_.shells, 1);
}

TEST_F(PlaybackTest, DpiButtonFollowsTheMouseStageAndSavesIt) {
  dir_.Write("config.ini", "[Config2]\r\nDPI_LEVEL=0\r\nK0=1\r\n");
  profile_ = 2;
  settings_.K[1] = 15;
  settings_.DpiFollowFlag[1] = 1;
  StartThreads();
  // The stage byte is the mouse's, unchecked: one out of range is stored as a loaded file's
  // would be, never as 9 (which the next upload would send as 0x49).
  const struct {
    uint8_t byte2;
    int stage;
  } cases[] = {{3, 3}, {9, 5}, {0, 0}, {0xFF, 5}};  // each differs from the one before
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.byte2});
    Press(1, c.byte2);
    ASSERT_TRUE(WaitFor([&] {
      return ReadProfileInt(dir_.File("config.ini"), "Config2", "DPI_LEVEL", 5) == c.stage &&
             !events_.pending;
    }));
    EXPECT_EQ(settings_.DPI_LEVEL, c.stage);
  }
  EXPECT_GE(repaints_, 1);
  EXPECT_EQ(ReadProfileInt(dir_.File("config.ini"), "Config2", "K0", 5), 1);
  EXPECT_EQ(ReportsBeforeSentinel(), std::vector<std::string>{});  // the mouse does the rest
}

// The user-interface thread edits the playing macro; playback only ever sees whole events.
TEST_F(PlaybackTest, EditingTheStoreWhilePlayingIsSafe) {
  settings_.MACRO_MODE2 = 1;
  settings_.K[kMacroSlot] = 41;
  for (int i = 0; i < 6; ++i) {
    AddEvent(UserMacro(0), 4, kActionPress, 0);
    AddEvent(UserMacro(0), 4, kActionRelease, 0);
  }
  StartThreads();
  Press(kMacroSlot);
  ASSERT_TRUE(WaitForLines(1));
  test::FakeShell shell;
  for (int round = 0; round < 200; ++round) {
    InsertEvent(store_, 0, 0, 4, kActionPress, shell);
    InsertEvent(store_, 0, 1, 4, kActionRelease, shell);
    SetEventDelay(store_, 0, 1, 0);
    DeleteEvent(store_, 0, 0);
    DeleteEvent(store_, 0, 0);
    std::this_thread::sleep_for(1ms);
  }
  Release(kMacroSlot);
  // Only key 4 ever goes down, so every report holds 4s and 0s (and the mouse state).
  for (const std::string& b : ReportsBeforeSentinel()) {
    std::istringstream tokens(b);
    std::string id, command, t;
    tokens >> id >> command;
    EXPECT_TRUE(id == "07" && (command == "15" || command == "16")) << b;
    while (tokens >> t) EXPECT_TRUE(t == "00" || t == "04" || t == "FF") << b;
  }
  EXPECT_TRUE(shell.messages.empty());
}

// Idle costs nothing: both threads sleep until something happens. A return of polling shows
// as wake-ups while no report comes.
TEST_F(PlaybackTest, IdleThreadsDoNotWakeUpAndAPressAfterwardsIsActedOn) {
  settings_.K[0] = 24;  // Volume Increment
  StartThreads();
  std::this_thread::sleep_for(20ms);
  const uint64_t settled = threads_->Wakeups();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(threads_->Wakeups(), settled);
  Press(0);
  EXPECT_TRUE(WaitForLines(1));
  EXPECT_EQ(Bytes().front(), "07 17 00 E9 00 00 00 00");
  EXPECT_GT(threads_->Wakeups(), settled);
}

// The program starts the threads before it looks for the mouse.
TEST_F(PlaybackTest, ThreadsStartedBeforeDiscoverySleepUntilTheMouseIsOpened) {
  settings_.K[0] = 24;
  DeviceLink early;  // not opened yet
  DeviceThreads threads(DeviceThreadsContext{
      early, settings_, store_, events_, dir_.File("config.ini"), profile_, {}, nullptr});
  threads.Start();
  std::this_thread::sleep_for(20ms);
  const uint64_t settled = threads.Wakeups();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(threads.Wakeups(), settled);
  ASSERT_TRUE(FindDevice(early, *mouse_));
  Press(0);
  EXPECT_TRUE(WaitForLines(1));
  threads.Stop();
  EXPECT_FALSE(threads.Running());
}

// Fast user switching: the threads stop and the link lets the mouse go, so that another
// program (a second virtual mouse on the folder, as another user's copy) can drive it; the
// link opened again is driven as before.
TEST_F(PlaybackTest, AReleasedLinkLetsTheMouseGoAndIsDrivenAgainWhenReopened) {
  auto otherProgramGetsIt = [&] {
    VirtualK510 other(dir_.path());
    DeviceLink otherLink;
    return FindDevice(otherLink, other) && DiscoveryOutcome(otherLink) == DeviceAccess::Usable;
  };
  StartThreads();
  Press(kSentinelSlot);
  ASSERT_TRUE(WaitFor([&] { return Count(Bytes(), kSentinelReport) == 1; }));
  EXPECT_FALSE(otherProgramGetsIt());

  ASSERT_TRUE(threads_->Stop(kPatience));
  threads_.reset();
  link_.Release();
  EXPECT_FALSE(link_.found);
  EXPECT_EQ(link_.readHandle.State(), HandleState::Unset);
  EXPECT_EQ(link_.writeHandle.State(), HandleState::Unset);
  Press(kSentinelSlot);  // nobody reads it
  EXPECT_TRUE(otherProgramGetsIt());

  ASSERT_TRUE(FindDevice(link_, *mouse_));
  ASSERT_EQ(DiscoveryOutcome(link_), DeviceAccess::Usable);
  StartThreads();
  Press(kSentinelSlot);
  EXPECT_TRUE(WaitFor([&] { return Count(Bytes(), kSentinelReport) == 2; }));
  WaitIdle();
  EXPECT_EQ(Count(Bytes(), kSentinelReport), 2);
}

// Each thread asks for real-time scheduling once, from itself, as it starts; refused, they act
// on presses all the same.
TEST_F(PlaybackTest, EachThreadAsksOnceForRealTimeAndBothWorkWhenRefused) {
  settings_.K[0] = 24;
  std::mutex mutex;
  std::vector<std::pair<DeviceThread, std::thread::id>> asked;
  DeviceThreadsContext ctx{link_,    settings_, store_, events_, dir_.File("config.ini"),
                           profile_, {},        nullptr};
  ctx.makeRealtime = [&](DeviceThread thread) {
    std::lock_guard<std::mutex> lock(mutex);
    asked.emplace_back(thread, std::this_thread::get_id());
    return false;
  };
  DeviceThreads threads(ctx);
  threads.Start();
  Press(0);
  EXPECT_TRUE(WaitForLines(1));
  threads.Stop();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(asked.size(), 2u);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked[0].first, DeviceThread::Listener);
  EXPECT_EQ(asked[1].first, DeviceThread::Action);
  EXPECT_NE(asked[0].second, asked[1].second);
  for (const auto& [thread, id] : asked) EXPECT_NE(id, std::this_thread::get_id());
}

// A listener still waiting for its answer (a slow bus) is left behind by a stop, and the threads
// object goes; the answer then comes to the listener's own copy of the request, and it ends
// without reading.
TEST_F(PlaybackTest, AListenerStillAskingForRealTimeOutlivesItsThreadsObject) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool asking = false;
    bool answered = false;
  };
  auto gate = std::make_shared<Gate>();
  DeviceThreadsContext ctx{link_,    settings_, store_, events_, dir_.File("config.ini"),
                           profile_, {},        nullptr};
  ctx.makeRealtime = [gate](DeviceThread thread) {
    if (thread != DeviceThread::Listener) return false;
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->asking = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->answered; });
    return false;
  };
  auto threads = std::make_unique<DeviceThreads>(ctx);
  threads->Start();
  {
    std::unique_lock<std::mutex> lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, kPatience, [&] { return gate->asking; }));
  }
  EXPECT_FALSE(threads->Stop(10ms));
  threads.reset();
  ctx.makeRealtime = nullptr;
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->answered = true;
  }
  gate->changed.notify_all();
  // The listener's copy holds the last other share of the gate; it goes when the listener ends.
  EXPECT_TRUE(WaitFor([&] { return gate.use_count() == 1; }));
}

// Stop ends both threads at once, whether they sleep or a macro waits out a 65 s step; the
// playing macro still lets go of what it holds.
TEST_F(PlaybackTest, StopEndsBothThreadsWhileIdleAndWhileAMacroPlays) {
  settings_.K[kMacroSlot] = 41;
  AddEvent(UserMacro(0), 4, kActionPress, 65535);
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "idle");
    StartThreads();
    if (playing) {
      Press(kMacroSlot);
      ASSERT_TRUE(WaitForLines(1));
    }
    const auto start = std::chrono::steady_clock::now();
    threads_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);  // not the step's 65 s
    EXPECT_FALSE(threads_->Running());
  }
  EXPECT_EQ(Bytes(), (std::vector<std::string>{"07 15 04 00 00 00 00 00", "07 16 04 FF 00 00 00 00",
                                               "07 15 00 00 00 00 00 00"}));
}

std::mutex gWarningsMutex;
std::vector<std::string> gWarnings;
void KeepWarning(DiagArea area, DiagLevel level, std::string_view message) {
  if (area != DiagArea::Device || level != DiagLevel::Warning) return;
  std::lock_guard<std::mutex> lock(gWarningsMutex);
  gWarnings.emplace_back(message);
}
bool Warned(const std::string& part) {
  std::lock_guard<std::mutex> lock(gWarningsMutex);
  for (const std::string& w : gWarnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}
std::vector<std::string> TakeWarnings() {
  std::lock_guard<std::mutex> lock(gWarningsMutex);
  return std::exchange(gWarnings, {});
}

// Unplugged while a macro plays: one removal, the macro runs out on failing sends with one
// warning line for them and one for the reads, and the listener does not spin on its dead
// handle.
TEST_F(PlaybackTest, UnplugDuringPlaybackIsOneRemovalAndTwoWarnings) {
  const DiagSink previous = SetDiagSink(KeepWarning);
  TakeWarnings();
  std::atomic<int> removals{0};
  mouse_->SetRemovalHandler([&](const std::string&) { ++removals; });
  settings_.K[kMacroSlot] = 41;
  for (int i = 0; i < 10; ++i) AddEvent(UserMacro(0), 4, i % 2 ? kActionRelease : kActionPress, 10);
  StartThreads();
  Press(kMacroSlot);
  ASSERT_TRUE(WaitForLines(1));
  mouse_->Inject("unplug");
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(WaitFor([] { return Warned("gone"); }));  // the listener has seen it
  const uint64_t settled = threads_->Wakeups();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(threads_->Wakeups(), settled);
  EXPECT_EQ(removals, 1);
  EXPECT_LT(Log().size(), 12u);  // the playback reports after the unplug were refused
  threads_->Stop();
  EXPECT_EQ(TakeWarnings().size(), 2u);
  SetDiagSink(previous);
}

// A read collection whose reads fail for another reason than removal.
class FailingReader : public HidHandle {
 public:
  FailingReader() { info_.inputReportLength = 8; }
  const HidCollectionInfo& Info() const override { return info_; }
  int ReadInputReport(uint8_t*, std::size_t) override {
    ++reads;
    return -1;
  }
  bool SendFeatureReport(const uint8_t*, std::size_t) override { return false; }
  std::atomic<int> reads{0};

 private:
  HidCollectionInfo info_;
};

// Device threads on a read collection of the test's own, without a mouse or a config.ini.
class DeviceThreadsOnHandle : public ::testing::Test {
 protected:
  // Gives the link `Handle` as its read collection; the handle.
  template <typename Handle>
  Handle& Read() {
    auto owned = std::make_unique<Handle>();
    Handle& handle = *owned;
    link_.readHandle.Set(std::move(owned));
    return handle;
  }

  DeviceLink link_;
  ProfileSettings settings_;
  MacroStore store_;
  DeviceEventState events_;
  Shared<int32_t> profile_ = 1;
  DeviceThreads threads_{DeviceThreadsContext{
      link_, settings_, store_, events_, "/nonexistent/config.ini", profile_, {}, nullptr}};
};

TEST_F(DeviceThreadsOnHandle, FailingReadsAreRetriedWithGrowingPausesAndOneWarning) {
  const DiagSink previous = SetDiagSink(KeepWarning);
  TakeWarnings();
  FailingReader& fails = Read<FailingReader>();
  threads_.Start();
  std::this_thread::sleep_for(300ms);
  threads_.Stop();
  EXPECT_FALSE(threads_.Running());
  // Pauses of 2, 4, 8 ... ms: a handful of reads, where retrying at once would make thousands.
  EXPECT_GE(fails.reads, 2);
  EXPECT_LE(fails.reads, 12);
  EXPECT_EQ(TakeWarnings().size(), 1u);
  SetDiagSink(previous);
}

// A read collection whose reads cannot be interrupted: each blocks until the test lets one
// report through. It counts the readers inside a read at once.
class StubbornReader : public HidHandle {
 public:
  StubbornReader() { info_.inputReportLength = 8; }
  const HidCollectionInfo& Info() const override { return info_; }
  int ReadInputReport(uint8_t* buffer, std::size_t) override {
    std::unique_lock<std::mutex> lock(mutex_);
    maxReaders = std::max(maxReaders.load(), ++readers_);
    ++reads;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ > 0; });
    --released_;
    --readers_;
    buffer[0] = 6;
    buffer[1] = 0;  // no button event
    return 2;
  }
  bool SendFeatureReport(const uint8_t*, std::size_t) override { return false; }
  void LetOneThrough() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++released_;
    }
    changed_.notify_all();
  }
  bool WaitForReads(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return reads >= n; });
  }
  std::atomic<int> reads{0};
  std::atomic<int> maxReaders{0};

 private:
  HidCollectionInfo info_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int readers_ = 0;
  int released_ = 0;
};

// A stop that timed out leaves its listener in the read; no second reader may join it on the
// same handle until it has ended.
TEST_F(DeviceThreadsOnHandle, NoNewReaderStartsWhileAListenerLeftBehindStillReads) {
  StubbornReader& handle = Read<StubbornReader>();
  ASSERT_TRUE(threads_.Start());
  ASSERT_TRUE(handle.WaitForReads(1));
  EXPECT_FALSE(threads_.Stop(10ms));
  EXPECT_TRUE(threads_.Running());
  EXPECT_FALSE(threads_.Start());
  EXPECT_FALSE(threads_.Stop(10ms));  // asked again: still in its read

  handle.LetOneThrough();  // the left-behind read returns; its listener ends
  EXPECT_TRUE(threads_.Stop(kPatience));
  EXPECT_FALSE(threads_.Running());
  EXPECT_EQ(handle.reads, 1);
  ASSERT_TRUE(threads_.Start());
  ASSERT_TRUE(handle.WaitForReads(2));
  EXPECT_EQ(handle.maxReaders, 1);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EXPECT_TRUE(threads_.Stop(kPatience));
    stopped = true;
  });
  while (!stopped) {  // reads go through until the listener sees the stop
    handle.LetOneThrough();
    std::this_thread::sleep_for(1ms);
  }
  stopper.join();
  EXPECT_EQ(handle.maxReaders, 1);
}

TEST(PlaybackState, HeldKeysAndMouseButtonRules) {
  PlaybackState s;
  ApplyMacroEvent(s, 4, kActionPress);
  ApplyMacroEvent(s, 5, kActionPress);
  ApplyMacroEvent(s, 6, kActionPress);
  ApplyMacroEvent(s, 5, kActionRelease);
  EXPECT_EQ(s.HeldKeys, (std::array<uint8_t, 6>{4, 6, 0, 0, 0, 0}));
  ApplyMacroEvent(s, 4, 3);  // neither press nor release
  EXPECT_EQ(s.HeldKeys, (std::array<uint8_t, 6>{4, 6, 0, 0, 0, 0}));
  ApplyMacroEvent(s, kMouseRight, kActionPress);
  ApplyMacroEvent(s, kMouseMiddle, kActionPress);
  EXPECT_EQ(s.MouseButtonState, 0xF9);
  ApplyMacroEvent(s, kMouseRight, kActionRelease);
  ApplyMacroEvent(s, 243, kActionPress);  // no such button
  EXPECT_EQ(s.MouseButtonState, 0xFB);
  EXPECT_EQ(s.HeldKeys, (std::array<uint8_t, 6>{4, 6, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kestran
