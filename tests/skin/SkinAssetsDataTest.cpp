// The shipped data: config.ini with its factory sections and the macro files.

#include <gtest/gtest.h>

#include <QFile>
#include <memory>
#include <set>

#include "SkinAssetsSupport.h"
#include "macro/MacroFile.h"
#include "macro/MacroStore.h"
#include "settings/ConfigFile.h"
#include "settings/ProfileSettings.h"

namespace skin_assets {
namespace {

using kestran::LanguageMode;

// The shipped file itself: the copy in dist/ belongs to whoever runs the program there.
const std::string kConfig = kestran::test::SourceDir() + "/data/config.ini";

// Every key SaveProfile writes.
std::vector<std::string> ProfileKeys() {
  // The list holds 46 names: 6 button keys, 10 single settings and 5 keys for each of the 6 DPI
  // stages. Stage 0, for example, adds DPI_SET0, DPI_SET_EN0, DPI0_R, DPI0_G and DPI0_B.
  std::vector<std::string> keys;
  for (int i = 0; i < 6; ++i) keys.push_back("K" + std::to_string(i));
  for (const char* k : {"DPI_LEVEL", "WHEEL_STATUS", "MACRO_MODE2", "CYC_7COL_EN", "LED_TYPE",
                        "LED_CYC_TIME", "DPI_SPEED", "WHEEL_SPEED", "USB_SPEED", "FIRE_TIME"})
    keys.push_back(k);
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& k :
         {"DPI_SET" + n, "DPI_SET_EN" + n, "DPI" + n + "_R", "DPI" + n + "_G", "DPI" + n + "_B"})
      keys.push_back(k);
  }
  return keys;
}

// Loads into a fresh store, so no macros carry over from one file to the next. A message from the
// loader fails the test but does not stop it: the caller still gets the store and goes on to check
// what was read.
std::unique_ptr<kestran::MacroStore> LoadMacros(const std::string& path, bool constant = false) {
  auto store = std::make_unique<kestran::MacroStore>();
  CountingShell shell;
  if (constant)
    kestran::LoadConstMacroFile(path, *store, shell);
  else
    kestran::LoadMacroFile(path, *store, shell);
  EXPECT_TRUE(shell.messages.empty()) << path;
  return store;
}

int UserMacroCount(LanguageMode language) {
  // The temporary store lives until the end of the return statement, so the count is copied out
  // before the store is freed.
  return LoadMacros(kSkins + (language == LanguageMode::English ? "/INI_EN" : "/INI_CN") +
                    "/defMacro.dat")
      ->macroNum;
}

// The function codes the menus offer (user macros up to the language's default count).
bool Offered(int code, int userMacros) {
  // User macro k has code 41 + k, so with 3 macros 41 to 43 pass and 44 fails. 0 and the gaps 7 to
  // 10, 17 to 20, 39 and 40 are refused.
  return (code >= 1 && code <= 6) || (code >= 11 && code <= 16) || (code >= 21 && code <= 38) ||
         (code >= 41 && code < 41 + userMacros);
}

// Returns void because ASSERT_LE leaves the function with a plain return. The other checks are
// EXPECTs, so one run reports several bad values of a profile, each labelled with `what`.
void ExpectValidProfile(const kestran::ProfileSettings& s, int userMacros,
                        const std::string& what) {
  bool primary = false;
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(Offered(s.K[i], userMacros)) << what << " K" << i << " = " << s.K[i];
    // One slot out of the six is enough, whichever it is.
    primary |= s.K[i] == kestran::FunctionCode::PrimaryClick;
  }
  EXPECT_TRUE(primary) << what << " keeps no primary click";
  EXPECT_GE(s.DPI_LEVEL, 0);
  ASSERT_LE(s.DPI_LEVEL, 5) << what;
  EXPECT_EQ(s.DPI_SET_EN[s.DPI_LEVEL], 1) << what << ": the active stage is disabled";
  for (int i = 0; i < 6; ++i) {
    EXPECT_LE(s.DPI_SET[i], 11) << what;
    for (int level : {s.DPI_R[i], s.DPI_G[i], s.DPI_B[i]}) {
      EXPECT_GE(level, 0) << what;
      EXPECT_LE(level, 15) << what;
    }
  }
  EXPECT_LE(s.WHEEL_STATUS, 1) << what;
  EXPECT_LE(s.MACRO_MODE2, 1) << what;
  EXPECT_LE(s.LED_TYPE, 3) << what;
  EXPECT_LE(s.LED_CYC_TIME, 5) << what;
  // Together with the next check: at least one of the low seven bits is set and none above them.
  // 0x01 and 0x7F pass, 0 and 0x80 fail.
  EXPECT_GT(s.CYC_7COL_EN, 0) << what << ": no colour in the cycle";
  EXPECT_LE(s.CYC_7COL_EN, 0x7F) << what;
  EXPECT_LE(s.DPI_SPEED, 9) << what;
  EXPECT_LE(s.WHEEL_SPEED, 9) << what;
  EXPECT_LE(s.USB_SPEED, 3) << what;
  EXPECT_GE(s.FIRE_TIME, 0) << what;
  EXPECT_LE(s.FIRE_TIME, 300) << what;
}

TEST(SkinAssets, ShippedConfigHoldsCompleteValidProfiles) {
  const kestran::IniSnapshot ini = kestran::IniSnapshot::Load(kConfig);
  ASSERT_TRUE(ini.exists());
  EXPECT_EQ(ini.ReadInt("Init", "CurConfig", 5), 1);
  EXPECT_EQ(ini.ReadInt("Init", "VER_SEL", 5), 1);
  const std::vector<std::string> keys = ProfileKeys();
  // The stored text is checked key by key before any profile is loaded: 10 sections by 46 keys,
  // and each empty value is reported with its section and key.
  for (const char* section : {"Config1", "Config2", "Config3", "Config4", "Config5", "CfgReset2",
                              "CfgReset3", "CfgReset4", "CfgReset5", "CfgReset_EN5"})
    for (const std::string& key : keys)
      EXPECT_FALSE(ini.Read(section, key, 10).empty()) << section << "/" << key;

  const int english = UserMacroCount(LanguageMode::English);
  const int chinese = UserMacroCount(LanguageMode::Chinese);
  for (int n = 1; n <= 5; ++n) {
    kestran::ProfileSettings s;
    kestran::LoadProfile(kConfig, n, false, LanguageMode::English, s);
    // These profiles are used under both languages, so a macro code must exist in the shorter
    // default list. With 4 English and 3 Chinese macros, code 44 would fail here.
    ExpectValidProfile(s, std::min(english, chinese), "Config" + std::to_string(n));
  }
  // Starts at 2, as the factory sections listed above have no CfgReset1.
  for (int n = 2; n <= 5; ++n) {
    kestran::ProfileSettings s;
    kestran::LoadProfile(kConfig, n, true, LanguageMode::Chinese, s);
    ExpectValidProfile(s, chinese, "CfgReset" + std::to_string(n));
  }
  // Profile 5 is the one with a separate English factory section, so it is loaded once per
  // language and the bindings compared. One differing button is enough; equal bindings would mean
  // that the language made no difference.
  kestran::ProfileSettings en5, cn5;
  kestran::LoadProfile(kConfig, 5, true, LanguageMode::English, en5);
  kestran::LoadProfile(kConfig, 5, true, LanguageMode::Chinese, cn5);
  ExpectValidProfile(en5, english, "CfgReset_EN5");
  bool differs = false;
  for (int i = 0; i < 6; ++i) differs |= en5.K[i] != cn5.K[i];
  EXPECT_TRUE(differs) << "CfgReset_EN5 should bind the English default macros";
}

TEST(SkinAssets, FactoryProfilesAreDifferentPresets) {
  std::vector<std::vector<int>> seen;
  for (int n = 1; n <= 5; ++n) {
    kestran::ProfileSettings s;
    kestran::LoadProfile(kConfig, n, false, LanguageMode::English, s);
    std::vector<int> v;
    // Three values per index plus the two below give 20 numbers. Profiles that differ only in
    // other settings, such as speeds or stage colours, count as the same here.
    for (int i = 0; i < 6; ++i) v.insert(v.end(), {s.K[i], s.DPI_SET[i], s.DPI_SET_EN[i]});
    v.insert(v.end(), {s.LED_TYPE, s.CYC_7COL_EN});
    // Compared before it is added, or each profile would match itself.
    for (const auto& other : seen) EXPECT_NE(v, other) << "Config" << n;
    seen.push_back(v);
  }
}

// Every key a macro presses is released again before it ends, so playing it never leaves a
// key or button held.
void ExpectBalanced(const kestran::MacroSlot& slot, const std::string& what) {
  EXPECT_GT(slot.eventCount, 0) << what;
  // A multiset counts repeated presses of one code: press, press, release leaves one entry and
  // fails at the end. Erasing through the iterator drops a single press, where erasing by value
  // would drop them all.
  std::multiset<int> held;
  for (int i = 0; i < slot.eventCount; ++i) {
    const kestran::MacroEvent e = slot.Event(i);
    if (e.action == kestran::kActionPress) held.insert(e.code);
    if (e.action == kestran::kActionRelease) {
      auto it = held.find(e.code);
      // Must stop here, since erasing end() is undefined. It leaves only this helper, so the
      // caller goes on to the next macro.
      ASSERT_NE(it, held.end()) << what << ": release without press at " << i;
      held.erase(it);
    }
    EXPECT_GE(e.delay, 10) << what;
  }
  EXPECT_TRUE(held.empty()) << what << " leaves keys held";
}

TEST(SkinAssets, ShippedMacroFilesLoadWithNamedBalancedMacros) {
  const auto constant = LoadMacros(kDist + "/constMacro.dat", true);
  EXPECT_EQ(constant->constMacroNum, kestran::kConstMacroCodes);
  for (int k = 0; k < constant->constMacroNum; ++k)
    ExpectBalanced(constant->constSlots[k], "preset " + std::to_string(k));

  for (const char* lang : {"INI_EN", "INI_CN"}) {
    const auto defaults = LoadMacros(kSkins + "/" + lang + "/defMacro.dat");
    ASSERT_GE(defaults->macroNum, 1) << lang;
    ASSERT_LE(defaults->macroNum, kestran::kMaxUserMacros) << lang;
    // A new set for each language: names must differ within one file, but both files may share a
    // name.
    std::set<std::u16string> names;
    for (int k = 0; k < defaults->macroNum; ++k) {
      const std::u16string name = kestran::MacroName(defaults->userSlots[k]);
      EXPECT_FALSE(name.empty()) << lang << " macro " << k;
      EXPECT_TRUE(names.insert(name).second) << lang << " duplicate name at " << k;
      ExpectBalanced(defaults->userSlots[k], std::string(lang) + " macro " + std::to_string(k));
    }
  }
}

TEST(SkinAssets, UserMacroFilesStartAsCopiesOfTheDefaults) {
  // Reads without text translation, so line endings count too. A file that cannot be opened gives
  // an empty array, and two of those would compare equal; the last check rules this out for the
  // English pair.
  auto bytes = [](const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  EXPECT_EQ(bytes(kDist + "/Macro_EN.dat"), bytes(kSkins + "/INI_EN/defMacro.dat"));
  EXPECT_EQ(bytes(kDist + "/Macro_CN.dat"), bytes(kSkins + "/INI_CN/defMacro.dat"));
  EXPECT_FALSE(bytes(kDist + "/Macro_EN.dat").isEmpty());
}

}  // namespace
}  // namespace skin_assets
