/*
 * Writes small layout files into a temporary folder, loads them with LoadSkinLayouts and checks
 * the regions, labels, function names and control boxes that end up in SkinLayouts. The fixture is
 * built anew for each test, so files, messages and layouts do not carry over. Files have to be
 * written before the load. Messages and exit requests go to a recording shell, which lets a test
 * observe a missing file without ending the process. Two tests start from layouts that already
 * hold text, to show that a load replaces old values.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "skin/SkinLayout.h"

namespace kestran {
namespace {

// ExitDriver just counts and returns, so loading carries on after an exit request. That is why
// several missing files can each be counted in one load.
struct RecordingShell : ShellServices {
  std::vector<std::string> messages;
  int exits = 0;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ExitDriver() override { ++exits; }
};

void Write(const std::string& path, const std::string& text) {
  // Binary mode keeps line ends exactly as the test spells them, both \r\n and \n. The temporary
  // stream closes at the end of the statement, so the text is on disk before a load follows.
  std::ofstream(path, std::ios::binary) << text;
}

class SkinLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path().toStdString();
    // Both language folders must exist first, because opening an output file does not create its
    // directory.
    std::filesystem::create_directories(folder + "/INI_EN");
    std::filesystem::create_directories(folder + "/INI_CN");
  }
  // An empty text still creates the file, so it counts as present but has no keys. To test a
  // missing file, a test must write the others singly or remove one afterwards.
  void WriteAll(LanguageMode mode, const std::string& main, const std::string& colour,
                const std::string& advanced, const std::string& warning) {
    Write(folder + MainLayoutFile(mode), main);
    Write(folder + ColourLayoutFile(mode), colour);
    Write(folder + AdvancedLayoutFile(mode), advanced);
    Write(folder + WarningLayoutFile(mode), warning);
  }
  // Deletes the folder and its files when the fixture is destroyed.
  QTemporaryDir dir;
  std::string folder;
  RecordingShell shell;
  SkinLayouts layouts;
};

TEST_F(SkinLayoutTest, ButtonValuesFollowTheCommaRule) {
  struct Case {
    const char* value;  // nullptr: key absent
    SkinRegion region;
    const char* label;
  };
  // A field counts once a comma follows it. Without the last comma "OK" is lost, and in the fourth
  // case the height becomes 0 and the label falls back to "btn". The last case covers number
  // reading: a leading space and a plus sign are accepted, "x7" gives 0 and "12px" gives 12.
  const Case cases[] = {
      {"btn,10,20,30,40,OK,", {10, 20, 30, 40}, "OK"},
      {"btn,10,20,30,40,OK", {10, 20, 30, 40}, ""},
      {"btn,10,20,30,40,", {10, 20, 30, 40}, ""},
      {"btn,10,20,30,40", {10, 20, 30, 0}, "btn"},
      {nullptr, {0, 0, 0, 0}, ""},
      {"b, -5,x7,+3,12px,L,", {-5, 0, 3, 12}, "L"},
  };
  std::string main = "[BUTTONPOS]\r\n";
  // The array index is the key, and the nullptr case writes no line at all, which differs from a
  // key with an empty value.
  for (int k = 0; k < 6; ++k)
    if (cases[k].value) main += std::to_string(k) + "=" + cases[k].value + "\r\n";
  main += "[FUN_STRING]\r\n1=Left click\r\n2=Right click,\r\n54=Last\r\n";
  WriteAll(LanguageMode::English, main, "", "", "");
  LoadSkinLayouts(folder, LanguageMode::English, shell, layouts);

  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const SkinRegion& r = layouts.MainLayout.Region(k);
    EXPECT_EQ(r.x, cases[k].region.x);
    EXPECT_EQ(r.y, cases[k].region.y);
    EXPECT_EQ(r.width, cases[k].region.width);
    EXPECT_EQ(r.height, cases[k].region.height);
    EXPECT_EQ(layouts.MainLayout.Label(k), cases[k].label);
  }
  // Codes 0 and 55 lie outside the names and code 3 has no line; all three give an empty text
  // instead of failing. For names the closing comma is optional, as codes 1 and 2 show.
  EXPECT_EQ(layouts.FunctionName(0), "");
  EXPECT_EQ(layouts.FunctionName(1), "Left click");
  EXPECT_EQ(layouts.FunctionName(2), "Right click");
  EXPECT_EQ(layouts.FunctionName(3), "");
  EXPECT_EQ(layouts.FunctionName(54), "Last");
  EXPECT_EQ(layouts.FunctionName(55), "");
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(shell.exits, 0);
}

TEST_F(SkinLayoutTest, CapacitiesBoxesAndWarningLayout) {
  // Keys 149, 32 and 51 are the last of their layouts, and 150 and 33 lie just beyond. EDIT 1
  // carries 99s so that it would be noticed if it were taken for one of the boxes.
  WriteAll(LanguageMode::Chinese, "[BUTTONPOS]\n149=a,1,2,3,4,last,\n150=a,9,9,9,9,beyond,\n",
           "[BUTTONPOS]\n32=a,5,6,7,8,swatch,\n33=a,1,1,1,1,x,\n",
           "[BUTTONPOS]\n51=a,1,1,1,1,t,\n[EDIT]\n1=e,99,99,99,99,\n2=e,1,2,10,20,\n"
           "3=e,3,4,10,20,\n4=e,5,6,10,20,\n[MACRODISPLAY]\n1=m,7,8,10,20,\n2=m,9,10,10,20,\n",
           "[BUTTONPOS]\n0=ok,1,1,10,10,确定,\n2=msg,1,20,50,10,警告,\n");
  LoadSkinLayouts(folder, LanguageMode::Chinese, shell, layouts);

  EXPECT_EQ(layouts.MainLayout.capacity(), 150);
  EXPECT_EQ(layouts.MainLayout.Label(149), "last");
  EXPECT_EQ(layouts.MainLayout.Label(150), "");  // outside the capacity: never read
  EXPECT_EQ(layouts.ColourLayout.Region(32).width, 7);
  EXPECT_EQ(layouts.ColourLayout.capacity(), 33);
  EXPECT_EQ(layouts.AdvancedLayout.Label(51), "t");
  EXPECT_EQ(layouts.WarningLayout.Label(0), "确定");
  EXPECT_EQ(layouts.WarningLayout.Label(2), "警告");

  // The files give x, y, width and height, while the boxes hold edges. EDIT 2 with 1,2,10,20
  // becomes right 1 + 10 = 11 and bottom 2 + 20 = 22.
  const ControlBoxes& b = layouts.Boxes;
  EXPECT_EQ(b.spareBox.left, 1);
  EXPECT_EQ(b.spareBox.right, 11);
  EXPECT_EQ(b.spareBox.bottom, 22);
  EXPECT_EQ(b.repeatBox.left, 3);
  EXPECT_EQ(b.nameBox.top, 6);
  EXPECT_EQ(b.macroListBox.right, 17);
  EXPECT_EQ(b.eventListBox.bottom, 30);
}

TEST_F(SkinLayoutTest, ReloadReplacesEverythingIncludingRewrittenLabels) {
  // The two languages use different keys on purpose: whatever the Chinese file does not mention
  // must come out empty after the second load, not keep its English value.
  WriteAll(LanguageMode::English, "[BUTTONPOS]\n0=a,1,1,1,1,Save,\n[FUN_STRING]\n1=Click\n", "",
           "[BUTTONPOS]\n4=r,1,1,1,1,Record,\n", "");
  WriteAll(LanguageMode::Chinese, "[BUTTONPOS]\n1=a,2,2,2,2,标题,\n[FUN_STRING]\n2=右键\n", "",
           "[BUTTONPOS]\n4=r,1,1,1,1,录制,\n", "");
  LoadSkinLayouts(folder, LanguageMode::English, shell, layouts);
  layouts.AdvancedLayout.labels[4] = "Stop";  // as the painter rewrites it
  LoadSkinLayouts(folder, LanguageMode::Chinese, shell, layouts);

  EXPECT_EQ(layouts.MainLayout.Label(0), "");
  EXPECT_EQ(layouts.MainLayout.Region(0).width, 0);
  EXPECT_EQ(layouts.MainLayout.Label(1), "标题");
  EXPECT_EQ(layouts.FunctionName(1), "");
  EXPECT_EQ(layouts.FunctionName(2), "右键");
  EXPECT_EQ(layouts.AdvancedLayout.Label(4), "录制");
}

TEST_F(SkinLayoutTest, MissingFileEndsTheProgramAndLoadsEmptyValues) {
  Write(folder + MainLayoutFile(LanguageMode::English), "[BUTTONPOS]\n0=a,1,1,1,1,Save,\n");
  // Planted before the load: the colour file is missing, and its old label must still be cleared.
  layouts.ColourLayout.labels[3] = "stale";
  LoadSkinLayouts(folder, LanguageMode::English, shell, layouts);
  EXPECT_EQ(shell.exits, 3);  // colour, advanced, warning files are absent
  // Has to hold before messages[0] is read below.
  ASSERT_FALSE(shell.messages.empty());
  EXPECT_EQ(shell.messages[0], "找不到配置文件");
  EXPECT_EQ(layouts.MainLayout.Label(0), "Save");
  EXPECT_EQ(layouts.ColourLayout.Label(3), "");
}

// Extreme coordinates are clamped at load, so no sum of a coordinate and a size overflows and
// a region far outside the window stays outside it.
TEST_F(SkinLayoutTest, ExtremeCoordinatesAreClamped) {
  // Key 0 uses the limits of a 32-bit integer, and key 1 goes beyond them with eleven digits. Key
  // 2 is ordinary and shows that clamping leaves normal values alone.
  WriteAll(LanguageMode::English,
           "[BUTTONPOS]\n0=a,2147483647,-2147483648,2000000000,2000000000,x,\n"
           "1=a,-99999999999,99999999999,-2000000000,5,y,\n2=a,10,20,30,40,z,\n",
           "[BUTTONPOS]\n", "[BUTTONPOS]\n[EDIT]\n2=e,2147483647,2147483647,2147483647,1,\n",
           "[BUTTONPOS]\n");
  LoadSkinLayouts(folder, LanguageMode::English, shell, layouts);
  const SkinRegion far = layouts.MainLayout.Region(0);
  EXPECT_EQ(far.x, kMaxLayoutCoordinate);
  EXPECT_EQ(far.y, -kMaxLayoutCoordinate);
  EXPECT_EQ(far.width, kMaxLayoutCoordinate);
  EXPECT_FALSE(far.Contains(0, 0));
  EXPECT_FALSE(far.Contains(600, 400));
  const SkinRegion negative = layouts.MainLayout.Region(1);
  EXPECT_EQ(negative.x, -kMaxLayoutCoordinate);
  // A negative size is clamped but keeps its sign, and such a region contains no point.
  EXPECT_EQ(negative.width, -kMaxLayoutCoordinate);
  EXPECT_FALSE(negative.Contains(0, 0));
  EXPECT_EQ(layouts.MainLayout.Region(2).width, 30);  // ordinary values as they were
  // The right edge is the sum of a clamped x and a clamped width, so twice the limit is the
  // largest value it can reach.
  EXPECT_EQ(layouts.Boxes.spareBox.right, 2 * kMaxLayoutCoordinate);
}

// A folder where a layout file should be is a missing file: the message, then the end.
TEST_F(SkinLayoutTest, FolderInPlaceOfALayoutIsMissing) {
  WriteAll(LanguageMode::English, "[BUTTONPOS]\n0=a,1,1,1,1,Save,\n", "[BUTTONPOS]\n",
           "[BUTTONPOS]\n", "[BUTTONPOS]\n");
  // The file must go first, since a directory cannot be created under a name that is already taken
  // by a file.
  std::filesystem::remove(folder + ColourLayoutFile(LanguageMode::English));
  std::filesystem::create_directory(folder + ColourLayoutFile(LanguageMode::English));
  LoadSkinLayouts(folder, LanguageMode::English, shell, layouts);
  // Compares the whole list, so a second message would fail as well. One replaced file means one
  // message and one exit request.
  EXPECT_EQ(shell.messages, std::vector<std::string>{"找不到配置文件"});
  EXPECT_EQ(shell.exits, 1);
}

}  // namespace
}  // namespace kestran
