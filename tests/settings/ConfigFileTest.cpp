/*
 * Checks how profiles travel between config.ini and ProfileSettings: the layout of a saved
 * section, the limits put on values read, the choice of profile and language at start-up, and the
 * reset of all profiles. Most tests write a small file into a temporary folder, call one function
 * and compare the struct or the file. Section builds whole profiles from a seed. Its FIRE_TIME is
 * 100 plus that seed and so tells which section was used, while 50 stands for the factory
 * defaults.
 */
#include "settings/ConfigFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "settings/IniFile.h"
#include "settings/RegionNumbers.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

using test::TempDir;

// A whole profile section with every key; values vary with the seed so sections differ.
std::string Section(const std::string& name, int seed) {
  std::ostringstream out;
  out << "[" << name << "]\n";
  // K0 gets code 1, the primary click, because StartupRead gives the factory defaults for a
  // profile that has no button with it. The other keys count up from the seed: for seed 7, K3 is
  // 20 + 7 + 3 = 30.
  for (int i = 0; i < 6; ++i) out << "K" << i << "=" << (i == 0 ? 1 : 20 + seed + i) << "\n";
  // The remainders keep the values inside the limits LoadProfile applies, such as 0 to 5 for
  // DPI_LEVEL and 0 to 11 for DPI_SET, so a round trip is not changed by clamping.
  out << "DPI_LEVEL=" << seed % 6 << "\nWHEEL_STATUS=1\nMACRO_MODE2=0\nCYC_7COL_EN=" << 64 + seed
      << "\n";
  for (int i = 0; i < 6; ++i)
    out << "DPI_SET" << i << "=" << (seed + i) % 12 << "\nDPI_SET_EN" << i << "=1\nDPI" << i
        << "_R=" << seed % 16 << "\nDPI" << i << "_G=" << i << "\nDPI" << i << "_B=15\n";
  out << "LED_TYPE=" << seed % 4 << "\nLED_CYC_TIME=3\nDPI_SPEED=" << seed % 10
      << "\nWHEEL_SPEED=5\nUSB_SPEED=1\nFIRE_TIME=" << 100 + seed << "\n";
  return out.str();
}

// Returns the key names in file order, each followed by a space. Section headers have no '=' and
// drop out, and a CR at the end of a line goes away with the value.
std::string Keys(const std::string& text) {
  std::string keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) keys += line.substr(0, eq) + " ";
  }
  return keys;
}

TEST(SaveProfile, WritesANewSectionInTheFixedKeyOrder) {
  TempDir dir;
  ProfileSettings s;
  ApplyFactoryDefaults(s);
  SaveProfile(dir.File("config.ini"), 3, s);
  std::string expected = "K0 K1 K2 K3 K4 K5 DPI_LEVEL WHEEL_STATUS MACRO_MODE2 CYC_7COL_EN ";
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    for (const char* key : {"DPI_SET#", "DPI_SET_EN#", "DPI#_R", "DPI#_G", "DPI#_B"}) {
      std::string name = key;
      // Puts the stage number in place of '#', so DPI#_R becomes DPI0_R for stage 0. The five keys
      // of one stage stand together before the next stage begins.
      expected += name.replace(name.find('#'), 1, n) + " ";
    }
  }
  expected += "LED_TYPE LED_CYC_TIME DPI_SPEED WHEEL_SPEED USB_SPEED FIRE_TIME ";
  const std::string text = dir.Read("config.ini");
  // A new file gets CR LF line ends, so the text before the first LF still ends in CR.
  EXPECT_EQ(text.substr(0, text.find('\n')), "[Config3]\r");
  EXPECT_EQ(Keys(text), expected);
}

TEST(LoadProfile, RoundTripsEverySavedField) {
  TempDir dir;
  const std::string path = dir.Write("config.ini", Section("Config2", 7));
  ProfileSettings a;
  LoadProfile(path, 2, false, LanguageMode::Chinese, a);
  // Profile 4 has no section until this save, so everything found there later has passed through
  // the struct.
  SaveProfile(path, 4, a);
  ProfileSettings b;
  LoadProfile(path, 4, false, LanguageMode::Chinese, b);
  IniSnapshot ini = IniSnapshot::Load(path);
  for (const char* key : {"K3", "DPI_LEVEL", "CYC_7COL_EN", "DPI_SET4", "DPI3_R", "FIRE_TIME",
                          "LED_TYPE", "DPI_SPEED"})
    EXPECT_EQ(ini.Read("Config2", key, 10), ini.Read("Config4", key, 10)) << key;
  // With seed 7, DPI_SET4 is (7 + 4) % 12 = 11 and CYC_7COL_EN is 64 + 7 = 71. The checks after
  // this one cover the cell index, the colour flags and the stage colour, which have no keys of
  // their own and must be derived again on loading.
  EXPECT_EQ(b.DPI_SET[4], 11);
  EXPECT_EQ(b.DpiCellIndex[4], MainRegion::DpiCellRegion(4, 11));
  EXPECT_EQ(CycleByteFromFlags(b), (64 + 7) & 0x7F);
  EXPECT_EQ(b.StageColour[1], StageColourOf(7, 1, 15));
}

// A hand-edited value is brought into what its report carries; in-range values stay.
TEST(LoadProfile, ClampsHandEditedValuesToWhatTheirReportsCarry) {
  const struct {
    const char* line;
    // The fields differ in type and some are read with load(), so each row brings its own function
    // that returns an int.
    std::function<int(const ProfileSettings&)> field;
    // Limits apply to the number as read: LED_TYPE=258 must give the limit 3, where cutting it to
    // a byte first would give 2. K0=12345 comes out as 1234, its first four digits.
    int expected;
  } cases[] = {
      {"DPI_LEVEL=9", [](const ProfileSettings& s) { return s.DPI_LEVEL.load(); }, 5},
      {"DPI_LEVEL=-1", [](const ProfileSettings& s) { return s.DPI_LEVEL.load(); }, 0},
      {"DPI_LEVEL=4", [](const ProfileSettings& s) { return s.DPI_LEVEL.load(); }, 4},
      {"DPI_SET2=300", [](const ProfileSettings& s) { return int{s.DPI_SET[2]}; }, 11},
      {"DPI_SET0=  99999", [](const ProfileSettings& s) { return int{s.DPI_SET[0]}; }, 11},
      {"DPI_SET0=256", [](const ProfileSettings& s) { return s.DpiCellIndex[0]; },
       MainRegion::DpiCellRegion(0, 11)},
      {"DPI_SET1=-3", [](const ProfileSettings& s) { return int{s.DPI_SET[1]}; }, 0},
      {"DPI_SET_EN3=7", [](const ProfileSettings& s) { return int{s.DPI_SET_EN[3]}; }, 1},
      {"DPI0_R=20", [](const ProfileSettings& s) { return s.DPI_R[0]; }, 15},
      {"DPI5_G=-4", [](const ProfileSettings& s) { return s.DPI_G[5]; }, 0},
      {"DPI2_B=16", [](const ProfileSettings& s) { return s.DPI_B[2]; }, 15},
      {"DPI2_B=7", [](const ProfileSettings& s) { return s.DPI_B[2]; }, 7},
      {"LED_TYPE=258", [](const ProfileSettings& s) { return int{s.LED_TYPE.load()}; }, 3},
      {"LED_CYC_TIME=200", [](const ProfileSettings& s) { return int{s.LED_CYC_TIME.load()}; }, 5},
      {"LED_CYC_TIME=-1", [](const ProfileSettings& s) { return int{s.LED_CYC_TIME.load()}; }, 0},
      {"CYC_7COL_EN=255", [](const ProfileSettings& s) { return int{s.CYC_7COL_EN}; }, 0x7F},
      {"CYC_7COL_EN=5", [](const ProfileSettings& s) { return s.CycleColourFlags[2].load(); }, 1},
      {"WHEEL_STATUS=2", [](const ProfileSettings& s) { return s.WHEEL_STATUS; }, 1},
      {"WHEEL_STATUS=-5", [](const ProfileSettings& s) { return s.WHEEL_STATUS; }, 0},
      {"MACRO_MODE2=-1", [](const ProfileSettings& s) { return s.MACRO_MODE2.load(); }, 0},
      {"MACRO_MODE2=7", [](const ProfileSettings& s) { return s.MACRO_MODE2.load(); }, 1},
      {"DPI_SPEED=200", [](const ProfileSettings& s) { return int{s.DPI_SPEED}; }, 9},
      {"WHEEL_SPEED=300", [](const ProfileSettings& s) { return int{s.WHEEL_SPEED}; }, 9},
      {"USB_SPEED=-1", [](const ProfileSettings& s) { return int{s.USB_SPEED}; }, 0},
      {"FIRE_TIME=9999", [](const ProfileSettings& s) { return s.FIRE_TIME; }, 300},
      {"FIRE_TIME=-8", [](const ProfileSettings& s) { return s.FIRE_TIME; }, 0},
      {"FIRE_TIME=abc", [](const ProfileSettings& s) { return s.FIRE_TIME; }, 0},
      {"K2=-1", [](const ProfileSettings& s) { return s.K[2].load(); }, 0},
      {"K0=12345", [](const ProfileSettings& s) { return s.K[0].load(); }, 1234},  // means nothing
      {"K3=41", [](const ProfileSettings& s) { return s.K[3].load(); }, 41},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.Write("config.ini", std::string("[Config1]\n") + c.line + "\n");
    ProfileSettings s;
    // Defaults go in first so that a value left alone can be told from one that was read:
    // FIRE_TIME=abc must give 0, not the default 50.
    ApplyFactoryDefaults(s);
    LoadProfile(path, 1, false, LanguageMode::Chinese, s);
    EXPECT_EQ(c.field(s), c.expected) << c.line;
  }
}

TEST(SaveDpiLevel, WritesOnlyThatKey) {
  TempDir dir;
  const std::string before = "[Config6]\nK0=1\nDPI_LEVEL=0\nFIRE_TIME=50\n";
  const std::string path = dir.Write("config.ini", before);
  ProfileSettings s;
  s.DPI_LEVEL = 3;
  SaveDpiLevel(path, 6, s);
  // The whole text is compared, so the other keys, their order and the LF line ends have to
  // survive; FIRE_TIME must not be overwritten from the struct.
  EXPECT_EQ(dir.Read("config.ini"), "[Config6]\nK0=1\nDPI_LEVEL=3\nFIRE_TIME=50\n");
}

TEST(StartupRead, CurConfigAndLanguageEdgeCases) {
  const struct {
    const char* init;
    int profile;
    // In these rows only VER_SEL=1 gives English. A missing key gives Chinese, and so does 256,
    // whose low 8 bits are 0.
    LanguageMode language;
  } cases[] = {
      // Profiles are 1..5: anything else (an upload would write Config<it> back) is profile 1.
      {"[Init]\nCurConfig=12345\nVER_SEL=1\n", 1, LanguageMode::English},
      {"[Init]\nCurConfig=99999999999\n", 1, LanguageMode::Chinese},
      {"[Init]\nCurConfig=-1\n", 1, LanguageMode::Chinese},
      {"[Init]\nCurConfig=6\n", 1, LanguageMode::Chinese},
      {"[Init]\nCurConfig=8\n", 1, LanguageMode::Chinese},
      {"[Init]\nVER_SEL=0\n", 1, LanguageMode::Chinese},
      {"[Init]\nCurConfig=3\n", 3, LanguageMode::Chinese},
      {"[Init]\nCurConfig=2\nVER_SEL=256\n", 2, LanguageMode::Chinese},  // low 8 bits
      {"", 1, LanguageMode::Chinese},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Config3 is the only profile section in the file. Its seed is 2, so FIRE_TIME is 102 when
    // profile 3 is chosen and 50 otherwise.
    const std::string path = dir.Write("config.ini", std::string(c.init) + Section("Config3", 2));
    ProfileSettings s;
    const StartupValues v = StartupRead(path, s);
    EXPECT_EQ(v.CurrentProfile, c.profile) << c.init;
    EXPECT_EQ(v.Language, c.language) << c.init;
    // A profile without a section gives the factory defaults (FIRE_TIME 50).
    EXPECT_EQ(s.FIRE_TIME, c.profile == 3 ? 102 : 50) << c.init;
  }
  ProfileSettings s;
  // A missing file counts like an empty one and gives profile 1.
  EXPECT_EQ(StartupRead("/nonexistent/config.ini", s).CurrentProfile, 1);
}

// Whatever the file holds, the profile that start-up (and later an upload) uses keeps a button
// with the primary click; a usable section is taken as it stands.
TEST(StartupRead, NeverGivesAProfileWithoutThePrimaryClick) {
  const struct {
    const char* name;
    // The garbage row contains NUL bytes, so it is built with an explicit length of 14; a plain
    // literal would end at the first NUL and lose the K0 line after it.
    std::string text;
    bool defaults;
  } cases[] = {
      {"empty file", "", true},
      {"garbage", std::string("\x01\xFF[[[=\n\0\0K0=1\n", 14), true},
      {"CurConfig names a profile without a section",
       "[Init]\nCurConfig=4\n" + Section("Config1", 1), true},
      {"section without K keys", "[Init]\nCurConfig=1\n[Config1]\nFIRE_TIME=7\nMACRO_MODE2=1\n",
       true},
      {"no button has code 1", "[Init]\nCurConfig=1\n[Config1]\nK0=2\nK1=3\nCYC_7COL_EN=5\n", true},
      {"12345 names no profile: profile 1 is used as it stands",
       "[Init]\nCurConfig=12345\n" + Section("Config1234", 1) + Section("Config1", 3), false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.Write("config.ini", c.text);
    ProfileSettings s;
    StartupRead(path, s);
    bool primary = false;
    for (int i = 0; i < kButtonSlots; ++i)
      primary = primary || s.K[i] == FunctionCode::PrimaryClick;
    EXPECT_TRUE(primary) << c.name;
    // The defaults replace the whole button and timing setup, so a section's FIRE_TIME=7 must not
    // remain. In the last row 103 comes from Config1 with seed 3; taking Config1234, with seed 1,
    // would give 101.
    EXPECT_EQ(s.FIRE_TIME, c.defaults ? 50 : 103) << c.name;
    if (c.defaults) {
      EXPECT_EQ(s.CYC_7COL_EN, 0x7F) << c.name;
      // The colour page and the LED preview read the seven flags, not the byte.
      for (int i = 0; i < kCycleColours; ++i) EXPECT_EQ(s.CycleColourFlags[i], 1) << c.name << i;
    }
  }
  // MACRO_MODE2 is no factory setting: the value read stays.
  TempDir dir;
  ProfileSettings s;
  // This section has no K keys, so the factory defaults are applied after reading, and they must
  // leave MACRO_MODE2 alone.
  StartupRead(dir.Write("config.ini", "[Config1]\nMACRO_MODE2=1\n"), s);
  EXPECT_EQ(s.MACRO_MODE2, 1);
  // An unreadable file (here a folder) gives the defaults too and is left alone.
  std::filesystem::create_directory(dir / "folder.ini");
  StartupRead(dir / "folder.ini", s);
  EXPECT_EQ(s.K[0], FunctionCode::PrimaryClick);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
}

class ResetAllProfilesTest : public ::testing::Test {
 protected:
  // Writes reset sections for profiles 2 to 5, each seeded with its own number. Profile 1 gets
  // none, so its reset must fall back to the factory defaults. The English section for profile 5
  // has seed 9, which makes its FIRE_TIME 109 where CfgReset5 gives 105.
  std::string Prepare(const char* verSel) {
    std::string text = std::string("[Init]\nCurConfig=5\nVER_SEL=") + verSel + "\n";
    for (int n = 2; n <= 5; ++n) text += Section("CfgReset" + std::to_string(n), n);
    text += Section("CfgReset_EN5", 9);
    return dir_.Write("config.ini", text);
  }
  TempDir dir_;
};

TEST_F(ResetAllProfilesTest, TakesEachProfileFromItsFactorySection) {
  const struct {
    const char* verSel;
    int profile5Seed;
  } cases[] = {{"1", 9}, {"0", 5}, {"2", 5}};  // 2 shows English but resets from CfgReset5
  for (const auto& c : cases) {
    const std::string path = Prepare(c.verSel);
    ProfileSettings s;
    // Set in memory only, since the file has no Config1 section; finding 1 there afterwards shows
    // that the reset carried it over.
    s.MACRO_MODE2 = 1;
    std::vector<std::string> hooks;
    ResetAllProfiles(path, 5, ReadLanguage(path), s,
                     {[&] { hooks.push_back("macros"); }, [&] { hooks.push_back("upload"); }});
    // Each hook must run exactly once, the macros before the upload.
    EXPECT_EQ(hooks, (std::vector<std::string>{"macros", "upload"}));
    EXPECT_EQ(ReadProfileInt(path, "Config5", "FIRE_TIME", 5), 100 + c.profile5Seed) << c.verSel;
    EXPECT_EQ(ReadProfileInt(path, "Config3", "FIRE_TIME", 5), 103);
    // 127 is 0x7F, all seven cycle colours on, as the factory defaults have it.
    EXPECT_EQ(ReadProfileInt(path, "Config1", "CYC_7COL_EN", 5), 127);
    EXPECT_EQ(ReadProfileInt(path, "Config1", "FIRE_TIME", 5), 50);
    EXPECT_EQ(ReadProfileInt(path, "Config1", "MACRO_MODE2", 5), 1);  // kept from memory
    EXPECT_EQ(s.FIRE_TIME, 100 + c.profile5Seed);  // the current profile is shown again
  }
}

}  // namespace
}  // namespace kestran
