// The core while another user's session has the seat, and while the mouse does not answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <sstream>

#include "AppTestSupport.h"
#include "app/DriverCore.h"
#include "app/MainWindow.h"
#include "app/ProfileApply.h"
#include "device/Discovery.h"
#include "device/Upload.h"
#include "device/VirtualK510.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

size_t LineCount(const std::string& text) {
  size_t lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// Runs the event loop for longer than the core's retry pause: a retry it had scheduled has
// fired by then.
void LetRetriesFire() {
  bool fired = false;
  QTimer::singleShot(1500, [&] { fired = true; });
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return fired; }));
}

// A core without a window on the virtual mouse; another user's copy of the program is a second
// virtual mouse on the same folder.
class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\n");
    for (const char* name : {"Macro_EN.dat", "Macro_CN.dat", "constMacro.dat"})
      folder_.Write(name, "[Macros]\nmacroNum=0\n");
    core_ = std::make_unique<DriverCore>(
        Paths::For(folder_.path(), folder_.path() + "/skins", folder_.path() + "/constMacro.dat"));
    auto mouse = std::make_unique<VirtualK510>(mouse_.path());
    device_ = mouse.get();
    core_->SetDeviceServices(std::move(mouse), std::make_unique<test::RecordingMouseSettings>());
  }
  void TearDown() override {
    // No read of the mouse may be blocked when the core goes.
    device_->Inject("unplug");
    test::ProcessEventsUntil([&] { return core_->HasEnded() || !core_->link().found; });
    core_.reset();
  }

  size_t Reports() const { return LineCount(mouse_.Read("reports.log")); }
  bool WaitForReports(size_t n) {
    return test::ProcessEventsUntil([&] { return Reports() >= n && !core_->Sending(); });
  }
  // Takes the mouse as another user's copy would; false when it is held.
  bool OtherUserTakes() {
    other_ = std::make_unique<VirtualK510>(mouse_.path());
    otherLink_ = std::make_unique<DeviceLink>();
    return FindDevice(*otherLink_, *other_) &&
           DiscoveryOutcome(*otherLink_) == DeviceAccess::Usable;
  }
  void OtherUserLetsGo() {
    otherLink_.reset();
    other_.reset();
  }

  test::TempDir folder_, mouse_;
  VirtualK510* device_ = nullptr;
  std::unique_ptr<DriverCore> core_;
  std::unique_ptr<VirtualK510> other_;
  std::unique_ptr<DeviceLink> otherLink_;
};

TEST_F(SessionTest, AStartInAnInactiveSessionLeavesTheMouseAloneUntilItIsActive) {
  core_->OnSessionActive(false);  // as logind tells before the start
  ASSERT_TRUE(core_->Start());
  EXPECT_FALSE(core_->HasEnded());
  EXPECT_FALSE(core_->link().found);
  EXPECT_EQ(Reports(), 0u);
  EXPECT_TRUE(OtherUserTakes());
  OtherUserLetsGo();

  core_->OnSessionActive(true);
  ASSERT_TRUE(WaitForReports(21));
  EXPECT_EQ(Reports(), 21u);
  EXPECT_FALSE(OtherUserTakes());
}

TEST_F(SessionTest, AnUnplugWhileInactiveEndsTheProgramWhenTheSessionIsBack) {
  ASSERT_TRUE(core_->Start());
  ASSERT_TRUE(WaitForReports(21));
  core_->OnSessionActive(false);
  device_->Inject("unplug");
  QCoreApplication::processEvents();  // the removal, queued from the mouse's thread
  EXPECT_FALSE(core_->HasEnded());

  core_->OnSessionActive(true);
  EXPECT_TRUE(core_->HasEnded());
  EXPECT_EQ(Reports(), 21u);
}

// The mouse is another user's meanwhile: a suspend or resume sends it nothing; the session's
// return does.
TEST_F(SessionTest, SuspendAndResumeWhileInactiveSendNothing) {
  ASSERT_TRUE(core_->Start());
  ASSERT_TRUE(WaitForReports(21));
  core_->OnSessionActive(false);
  core_->power().OnPrepareForSleep(true);
  core_->power().OnPrepareForSleep(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(Reports(), 21u);
  EXPECT_TRUE(OtherUserTakes());
  OtherUserLetsGo();

  core_->OnSessionActive(true);
  ASSERT_TRUE(WaitForReports(42));
  EXPECT_EQ(Reports(), 42u);
}

// Back in the session while the other user's copy still holds the mouse: the core tries again a
// little later. A retry of an activation that is over (the session went away again, or came
// back once more and made its own tries) neither opens the mouse nor uploads; `--apply` is told
// what is going on meanwhile.
TEST_F(SessionTest, ARetryOfAnEarlierActivationDoesNothing) {
  ASSERT_TRUE(core_->Start());
  ASSERT_TRUE(WaitForReports(21));
  core_->OnSessionActive(false);
  ASSERT_TRUE(OtherUserTakes());
  core_->OnSessionActive(true);  // busy: a retry is scheduled
  EXPECT_FALSE(core_->HasEnded());
  ApplyResult reopening = core_->Apply(2);
  EXPECT_EQ(reopening.hold, ApplyHold::Reopening);
  EXPECT_FALSE(reopening.ok());
  EXPECT_NE(ApplyMessage(reopening, LanguageMode::English).indexOf("being opened again"), -1);

  core_->OnSessionActive(false);
  const ApplyResult inactive = core_->Apply(2);
  EXPECT_EQ(inactive.hold, ApplyHold::SessionInactive);
  EXPECT_NE(ApplyMessage(inactive, LanguageMode::English).indexOf("another user's session"), -1);
  OtherUserLetsGo();
  LetRetriesFire();
  EXPECT_EQ(Reports(), 21u);
  EXPECT_FALSE(core_->link().found);
  EXPECT_TRUE(OtherUserTakes());  // still held by the other copy from here on

  core_->OnSessionActive(true);   // busy: retries of this activation
  core_->OnSessionActive(false);  // and gone again before they fire
  core_->OnSessionActive(true);   // busy again: this one's own retries
  OtherUserLetsGo();
  ASSERT_TRUE(WaitForReports(42));
  LetRetriesFire();
  EXPECT_EQ(Reports(), 42u);  // one upload, not one per activation
  EXPECT_TRUE(core_->link().found);
  EXPECT_EQ(core_->Apply(2).hold, ApplyHold::None);
  ASSERT_TRUE(WaitForReports(63));
}

// A write collection that holds every feature report until the test opens its gate, as a mouse
// that does not answer (the kernel gives up after 5 s each); then every send fails.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Waited() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

class SilentHandle : public HidHandle {
 public:
  SilentHandle(std::unique_ptr<HidHandle> inner, Gate& gate)
      : inner_(std::move(inner)), gate_(gate) {}
  const HidCollectionInfo& Info() const override { return inner_->Info(); }
  int ReadInputReport(uint8_t* buffer, std::size_t capacity) override {
    return inner_->ReadInputReport(buffer, capacity);
  }
  void InterruptRead() override { inner_->InterruptRead(); }
  bool Gone() const override { return inner_->Gone(); }
  bool SendFeatureReport(const uint8_t*, std::size_t) override {
    gate_.Wait();
    return false;
  }

 private:
  std::unique_ptr<HidHandle> inner_;
  Gate& gate_;
};

class SilentMouse : public VirtualK510 {
 public:
  SilentMouse(const std::string& dir, Gate& gate) : VirtualK510(dir), gate_(gate) {}
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override {
    auto handle = VirtualK510::Open(path, access);
    if (!handle || access != HidAccess::Write) return handle;
    return std::make_unique<SilentHandle>(std::move(handle), gate_);
  }

 private:
  Gate& gate_;
};

TEST(SilentMouse, UploadsLeaveTheUserInterfaceThreadFreeAndAreReportedAsFailed) {
  test::TempDir folder, dir;
  folder.Write("config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\n");
  for (const char* name : {"Macro_EN.dat", "constMacro.dat"})
    folder.Write(name, "[Macros]\nmacroNum=0\n");
  for (const char* name :
       {"skin_main_en.ini", "skin_color_en.ini", "skin_advance_en.ini", "LBWarning_en.ini"})
    folder.Write(std::string("skins/INI_EN/") + name, "[BUTTONPOS]\n");
  Gate gate;
  auto mouse = std::make_unique<SilentMouse>(dir.path(), gate);
  VirtualK510* device = mouse.get();
  std::vector<std::string> system;
  DriverCore core(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  core.SetDeviceServices(std::move(mouse), std::make_unique<test::RecordingMouseSettings>(system));
  MainWindow window(core);
  std::vector<bool> sending;
  QObject::connect(&core, &DriverCore::SendingChanged, [&](bool on) { sending.push_back(on); });

  ASSERT_TRUE(core.Start());  // returns while the first report waits for the mouse
  ASSERT_TRUE(gate.Waited());
  EXPECT_TRUE(core.Sending());
  EXPECT_EQ(sending, std::vector<bool>{true});
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("KESTRAN Gaming Mouse \u2013 sending\u2026"));
  int answers = 0;
  ApplyResult answer;
  core.ApplyAsync(2, [&](const ApplyResult& result) {
    ++answers;
    answer = result;
  });
  QCoreApplication::processEvents();
  EXPECT_EQ(answers, 0);  // answered with the real result, once it is known

  gate.Open();
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return answers > 0 && !core.Sending(); }));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer.profile, 2);
  EXPECT_EQ(answer.failedReports, kUploadReports);
  EXPECT_FALSE(answer.ok());
  EXPECT_NE(ApplyMessage(answer, LanguageMode::English).indexOf("could not be sent"), -1);
  EXPECT_EQ(sending, (std::vector<bool>{true, false}));
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("KESTRAN Gaming Mouse"));
  // The rest of each upload still followed its reports: the desktop's settings, twice.
  EXPECT_EQ(system.size(), 4u);
  device->Inject("unplug");
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return core.HasEnded(); }));
}

}  // namespace
}  // namespace kestran
