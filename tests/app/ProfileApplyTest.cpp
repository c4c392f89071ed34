#include "app/ProfileApply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppTestSupport.h"
#include "device/VirtualK510.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

// The virtual mouse, except that this user may open none of its collections for reading or
// writing, as with a root-only hidraw node.
class DeniedMouse : public VirtualK510 {
 public:
  using VirtualK510::VirtualK510;
  std::unique_ptr<HidHandle> Open(const std::string& path, HidAccess access) override {
    if (access == HidAccess::None) return VirtualK510::Open(path, access);
    denied_ = true;
    return nullptr;
  }
  HidOpenError LastOpenError() const override {
    return denied_ ? HidOpenError::AccessDenied : VirtualK510::LastOpenError();
  }

 private:
  bool denied_ = false;
};

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A mouse that cannot be driven gets nothing from --apply: no report, and config.ini (CurConfig
// above all) stays as it was. The message is the one the other starts give.
TEST(ProfileApplyTest, AMouseThatCannotBeDrivenGetsNothingAndTheReasonIsTold) {
  struct Case {
    const char* name;
    DeviceAccess access;
    const char* text;
  };
  for (const Case& c : {Case{"denied", DeviceAccess::Denied, "may not open"},
                        Case{"busy", DeviceAccess::Busy, "already driven by another"}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::filesystem::copy_file(std::string(KESTRAN_SOURCE_DIR) + "/data/config.ini",
                               dir / "config.ini");
    const std::string config = Read(dir / "config.ini");
    ASSERT_NE(config.find("CurConfig=1"), std::string::npos);
    Paths paths;
    paths.ConfigPath = dir / "config.ini";
    test::RecordingMouseSettings system;

    std::unique_ptr<VirtualK510> first;  // the copy that drives the mouse, for "busy"
    DeviceLink firstLink;
    std::unique_ptr<VirtualK510> mouse;
    if (c.access == DeviceAccess::Busy) {
      first = std::make_unique<VirtualK510>(dir.path());
      ASSERT_TRUE(FindDevice(firstLink, *first));
      mouse = std::make_unique<VirtualK510>(dir.path());
    } else {
      mouse = std::make_unique<DeniedMouse>(dir.path());
    }
    const ApplyResult result = ApplyWithoutWindow(paths, 3, *mouse, system);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.access, c.access);
    EXPECT_EQ(result.failedReports, 0);
    EXPECT_EQ(Read(dir / "config.ini"), config);
    EXPECT_EQ(Read(dir / "reports.log"), "");
    const std::string message = ApplyMessage(result, LanguageMode::English).toStdString();
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
    EXPECT_NE(message.find(VirtualK510::MouseNode()), std::string::npos) << message;
    EXPECT_EQ(message.find("could not be sent"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace kestran
