/*
 * Checks which language mode a locale gives, and which paths an installed bin and share tree
 * resolves to. The fixture builds that tree in a temporary prefix and points the user's config
 * folder into it, so the expected paths can be spelled out. The path test depends on its order:
 * query, first start, later start, start after the file is removed.
 */
#include "app/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings/ConfigFile.h"

namespace kestran {
namespace {

TEST(ProgramFolders, ChineseLocalesGiveChineseOthersEnglish) {
  // The region makes no difference: zh_TW gives Chinese just as zh_CN does.
  const std::pair<const char*, LanguageMode> cases[] = {
      {"zh_CN", LanguageMode::Chinese}, {"zh_TW", LanguageMode::Chinese},
      {"zh_HK", LanguageMode::Chinese}, {"en_US", LanguageMode::English},
      {"de_DE", LanguageMode::English}, {"C", LanguageMode::English},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(LocaleLanguage(QLocale(name)), expected) << name;
}

// An installed layout in a temporary prefix, with XDG_CONFIG_HOME pointing into it.
class InstalledLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(prefix.path()).mkpath("share/kestran-k510/skins"));
    QFile shipped(prefix.path() + "/share/kestran-k510/config.ini");
    ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
    shipped.write("[Init]\nCurConfig=1\nVER_SEL=0\n[Config1]\nK0=1\n");
    shipped.close();
    saved_ = qgetenv("XDG_CONFIG_HOME");
    // The home-config folder is not made here, so the first resolve has to create it.
    qputenv("XDG_CONFIG_HOME", (prefix.path() + "/home-config").toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
  QString bin() const { return prefix.path() + "/bin"; }

  QTemporaryDir prefix;
  QByteArray saved_;
};

TEST_F(InstalledLayout, TheFirstStartSetsTheLanguageOnceFromTheLocale) {
  const QString config = prefix.path() + "/home-config/kestran-k510/config.ini";
  EXPECT_EQ(ConfigPathFor(bin()), config);
  EXPECT_FALSE(QFile::exists(config));  // asking for the path creates nothing

  const Paths english = ResolveProgramPaths(bin(), LanguageMode::English);
  EXPECT_EQ(QString::fromStdString(english.ConfigPath), config);
  EXPECT_EQ(ReadLanguage(english.ConfigPath), LanguageMode::English);
  // Compared as plain text, so a result still holding "bin/.." would fail.
  EXPECT_EQ(QString::fromStdString(english.SkinsFolder),
            QDir::cleanPath(prefix.path() + "/share/kestran-k510/skins"));

  // Later starts keep the user's file, whatever the locale says now.
  ResolveProgramPaths(bin(), LanguageMode::Chinese);
  EXPECT_EQ(ReadLanguage(english.ConfigPath), LanguageMode::English);

  // With the file gone the next call is a first start again, which shows that the Chinese argument
  // was ignored above only because a file existed.
  QFile::remove(config);
  ResolveProgramPaths(bin(), LanguageMode::Chinese);
  EXPECT_EQ(ReadLanguage(english.ConfigPath), LanguageMode::Chinese);
}

}  // namespace
}  // namespace kestran
