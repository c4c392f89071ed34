#include "app/ProfileApply.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/DriverCore.h"
#include "app/MainWindow.h"
#include "device/SystemMouseSettings.h"
#include "device/VirtualK510.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

// The report lines of the virtual mouse's log without their time stamps.
std::vector<std::string> Reports(const test::TempDir& mouse) {
  std::vector<std::string> lines;
  std::istringstream in(mouse.Read("reports.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

bool Sent(const std::vector<std::string>& reports, const std::string& prefix) {
  for (const std::string& r : reports)
    if (r.rfind(prefix, 0) == 0) return true;
  return false;
}

// `--apply` without a window loads the profile as every other road to the mouse does: 1..5
// only, a primary click always, values within what their reports carry.
TEST(ApplyOnce, SendsOnlyAUsableProfileOneToFive) {
  const struct {
    const char* name;
    std::string config;
    int profile;  // asked for; 0: CurConfig
    int sent;
    std::vector<std::string> expectedReports;  // prefixes that must be among the reports
  } cases[] = {
      {"no primary click: factory defaults",
       "[Config2]\nK0=2\nK1=3\nK2=4\nK3=5\nK4=6\nK5=7\n",
       2,
       2,
       {"07 10 01 01", "07 10 02 02"}},
      {"CurConfig 8",
       "[Init]\nCurConfig=8\n[Config1]\nK0=1\nFIRE_TIME=80\n",
       0,
       1,
       {"07 12 00 0A"}},
      {"CurConfig -1", "[Init]\nCurConfig=-1\n[Config1]\nK0=1\nFIRE_TIME=80\n", 0, 1, {}},
      {"CurConfig 0", "[Init]\nCurConfig=0\n[Config1]\nK0=1\nFIRE_TIME=80\n", 0, 1, {}},
      {"CurConfig 99999999999", "[Init]\nCurConfig=99999999999\n[Config1]\nK0=1\n", 0, 1, {}},
      {"DPI_LEVEL 9", "[Config3]\nK0=1\nDPI_LEVEL=9\nDPI_SET_EN0=1\n", 3, 3, {"07 09 45"}},
      {"LED_CYC_TIME 200",
       "[Config3]\nK0=1\nLED_CYC_TIME=200\nLED_TYPE=1\n",
       3,
       3,
       {"07 13 00 95"}},
      {"DPI0_R 20", "[Config3]\nK0=1\nDPI0_R=20\nDPI0_G=0\nDPI0_B=0\n", 3, 3, {"07 14 00 F0"}},
  };
  for (const auto& c : cases) {
    test::TempDir program, mouse;
    const std::string config = program.Write("config.ini", c.config);
    DriverCore core(
        Paths::For(program.path(), program.path() + "/skins", program.path() + "/constMacro.dat"),
        CoreMode::ApplyOnce);
    core.SetDeviceServices(std::make_unique<VirtualK510>(mouse.path()),
                           std::make_unique<NullMouseSettings>());
    const ApplyResult result = ApplyOnce(core, c.profile);
    EXPECT_TRUE(result.ok()) << c.name;
    EXPECT_EQ(result.profile, c.sent) << c.name;
    EXPECT_EQ(ReadProfileInt(config, "Init", "CurConfig", 12), c.sent) << c.name;
    const std::vector<std::string> reports = Reports(mouse);
    for (const std::string& expected : c.expectedReports)
      EXPECT_TRUE(Sent(reports, expected)) << c.name << ": no report " << expected;
    for (int wrong : {0, 7, 8}) {
      EXPECT_EQ(ReadProfileString(config, "Config" + std::to_string(wrong), "K0", 12), "")
          << c.name << ": Config" << wrong << " written";
    }
  }
}

// Whatever starts it, a profile walks one road from config.ini to the mouse: `--apply` of the
// current profile sends the reports a window start sends.
TEST(ApplyOnce, SendsWhatAWindowStartSends) {
  test::TempDir program, applied, started;
  program.Write("config.ini",
                "[Init]\nCurConfig=2\nVER_SEL=1\n[Config2]\nK0=1\nK3=12\nFIRE_TIME=80\n"
                "DPI_LEVEL=3\nDPI_SET_EN3=1\nLED_TYPE=2\nLED_CYC_TIME=4\nDPI_SPEED=7\n");
  for (const char* name : {"skins/INI_EN/skin_main_en.ini", "skins/INI_EN/skin_color_en.ini",
                           "skins/INI_EN/skin_advance_en.ini", "skins/INI_EN/LBWarning_en.ini"})
    program.Write(name, "[BUTTONPOS]\n");
  for (const char* name : {"Macro_EN.dat", "constMacro.dat"})
    program.Write(name, "[Macros]\nmacroNum=0\n");
  const Paths paths =
      Paths::For(program.path(), program.path() + "/skins", program.path() + "/constMacro.dat");

  DriverCore applyCore(paths, CoreMode::ApplyOnce);
  applyCore.SetDeviceServices(std::make_unique<VirtualK510>(applied.path()),
                              std::make_unique<NullMouseSettings>());
  ASSERT_TRUE(ApplyOnce(applyCore, 0).ok());

  DriverCore core(paths);
  MainWindow window(core);
  auto mouse = std::make_unique<VirtualK510>(started.path());
  VirtualK510* device = mouse.get();
  core.SetDeviceServices(std::move(mouse), std::make_unique<NullMouseSettings>());
  ASSERT_TRUE(core.Start());
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Sending(); }));
  const std::vector<std::string> sent = Reports(started);
  device->Inject("unplug");  // no read of the mouse is blocked when the core goes
  for (int i = 0; i < 100 && !core.HasEnded(); ++i) QCoreApplication::processEvents();

  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(Sent(sent, "07 12 00 0A"));  // FIRE_TIME 80 of profile 2
  EXPECT_EQ(Reports(applied), sent);
}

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
    std::filesystem::copy_file(std::filesystem::path(KESTRAN_SOURCE_DIR) / "data/config.ini",
                               dir / "config.ini");
    const std::string config = Read(dir / "config.ini");
    ASSERT_NE(config.find("CurConfig=1"), std::string::npos);
    Paths paths;
    paths.ConfigPath = dir / "config.ini";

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
    DriverCore core(paths, CoreMode::ApplyOnce);
    core.SetDeviceServices(std::move(mouse), std::make_unique<test::RecordingMouseSettings>());
    const ApplyResult result = ApplyOnce(core, 3);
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
