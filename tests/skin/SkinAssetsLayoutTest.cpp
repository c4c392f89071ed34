// The shipped layout files: complete in both languages, the same places in both, and texts
// that fit their regions in the program's fonts.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <optional>
#include <set>

#include "SkinAssetsSupport.h"
#include "skin/ImageCache.h"

namespace skin_assets {
namespace {

// An optional minus sign and at least one digit, nothing else.
bool IsNumber(const std::string& text) {
  // Start skips the minus sign, and the size check then demands a digit after it: "-12" passes,
  // while "-" and an empty text fail. This is stricter than loading, where "+3" counts as 3 and
  // "12px" as 12, so sloppy values in the shipped files show up here.
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

// The names in LayoutFile already contain the language folder, so only the skins folder goes in
// front.
std::string PathOf(const LayoutFile& f, bool english) {
  return kSkins + "/" + (english ? f.en : f.cn);
}

TEST(SkinAssets, EveryLayoutKeyHasFourNumericFieldsInBothLanguages) {
  for (bool english : {true, false})
    for (const LayoutFile& f : {kMainFile, kColourFile, kAdvancedFile, kWarningFile}) {
      const std::string path = PathOf(f, english);
      const kestran::IniSnapshot ini = kestran::IniSnapshot::Load(path);
      // Stops at an absent file, which would otherwise produce several failures for each of its
      // keys.
      ASSERT_TRUE(ini.exists()) << path;
      CountingShell shell;
      kestran::ListFileReader reader(path, shell);
      for (int k = 0; k < f.capacity; ++k) {
        // Looks at the raw value first, so that an absent or blank key is reported as such and not
        // just as four bad fields.
        EXPECT_FALSE(ini.Read("BUTTONPOS", std::to_string(k), 260).empty()) << path << " " << k;
        const kestran::ListFields fields = reader.ReadListValue("BUTTONPOS", k);
        for (int i = 1; i <= 4; ++i)
          EXPECT_TRUE(IsNumber(fields[i]))
              << path << " key " << k << " field " << i << ": '" << fields[i] << "'";
        // Field 5 is the label and ends at a comma. A comma inside the label would cut it short
        // and push the rest into field 6, which this check notices.
        EXPECT_TRUE(fields[6].empty()) << path << " key " << k << " has text after the label";
      }
      // The text after << is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(shell.messages.empty()) << path << ": " << shell.messages.front();
    }
}

TEST(SkinAssets, FunctionNamesAndControlBoxesArePresentInBothLanguages) {
  for (bool english : {true, false}) {
    CountingShell shell;
    kestran::ListFileReader main(PathOf(kMainFile, english), shell);
    // Field 0 is the whole name here, because these entries carry no coordinates. A comma inside a
    // name would cut it.
    for (int c = 1; c <= 54; ++c)
      EXPECT_FALSE(main.ReadListValue("FUN_STRING", c)[0].empty()) << "code " << c;
    kestran::ListFileReader adv(PathOf(kAdvancedFile, english), shell);
    const std::pair<const char*, int> boxes[] = {
        {"EDIT", 2}, {"EDIT", 3}, {"EDIT", 4}, {"MACRODISPLAY", 1}, {"MACRODISPLAY", 2}};
    for (const auto& [section, key] : boxes) {
      const kestran::ListFields f = adv.ReadListValue(section, key);
      for (int i = 1; i <= 4; ++i) EXPECT_TRUE(IsNumber(f[i])) << section << key;
      // Width and height must be positive, whereas x and y may be 0 and are only required to be
      // numbers.
      EXPECT_GT(kestran::DecimalValue(f[3]), 0) << section << " " << key;
      EXPECT_GT(kestran::DecimalValue(f[4]), 0) << section << " " << key;
    }
    // Both readers of this language report to the same shell, so one check covers the main and the
    // advanced file.
    EXPECT_TRUE(shell.messages.empty());
  }
}

// Tests that read just the English layout, such as the hover and swatch checks, rely on this
// equality to hold for Chinese as well.
TEST(SkinAssets, BothLanguagesPlaceEveryRegionAlike) {
  for (const LayoutFile& f : {kMainFile, kColourFile, kAdvancedFile, kWarningFile}) {
    const std::vector<Entry> en = ReadLayout(f, true), cn = ReadLayout(f, false);
    for (int k = 0; k < f.capacity; ++k) {
      EXPECT_EQ(en[k].rect, cn[k].rect) << f.en << " key " << k;
      // The texts differ between languages, so only the presence of a label is compared.
      EXPECT_EQ(en[k].label.isEmpty(), cn[k].label.isEmpty()) << f.en << " key " << k;
    }
  }
}

// Measures text in one language's label font as it would appear at 100 % scaling, whatever screen
// the tests run on.
class TextFit {
 public:
  // Nothing is painted on this small image; it exists to lend its resolution to the font metrics.
  // 96 dots per inch is 96 / 0.0254, about 3780 dots per metre.
  explicit TextFit(bool english) : device_(8, 8, QImage::Format_RGB32) {
    device_.setDotsPerMeterX(3780);  // 96 dpi, a screen at 100 %
    device_.setDotsPerMeterY(3780);
    // Must follow the two resolution calls, because the metrics take the device's resolution when
    // they are built. The optional makes this late construction possible, as QFontMetrics has no
    // default constructor.
    metrics_.emplace(kestran::LabelFont(english ? kestran::LanguageMode::English
                                                : kestran::LanguageMode::Chinese),
                     &device_);
  }
  // Labels are centred and not clipped: wider text would run over the neighbours.
  void Expect(const QString& text, int room, int height, const std::string& what) const {
    EXPECT_LE(metrics_->horizontalAdvance(text), room) << what << ": " << text.toStdString();
    // This is the line height of the font and does not depend on the text, so it fails for a
    // region that is too low whatever is written in it.
    EXPECT_LE(metrics_->height(), height) << what;
  }

 private:
  QImage device_;
  std::optional<QFontMetrics> metrics_;
};

TEST(SkinAssets, LabelsAndNamesFitTheirPlaces) {
  for (bool english : {true, false}) {
    const TextFit fit(english);
    const std::string lang = english ? "EN " : "CN ";
    for (const LayoutFile& f : {kMainFile, kColourFile, kAdvancedFile, kWarningFile}) {
      const std::vector<Entry> layout = ReadLayout(f, english);
      // Labels may exceed their region's height by 4 pixels, so a region 20 high accepts a font
      // line of 24. The width gets no such allowance.
      for (int k = 0; k < f.capacity; ++k)
        if (!layout[k].label.isEmpty())
          fit.Expect(layout[k].label, layout[k].rect.width(), layout[k].rect.height() + 4,
                     lang + f.en + " key " + std::to_string(k));
    }
    // Texts the program writes into regions: the record button, the fire interval, the event
    // counters (up to 254 events) and the DPI of the colour page.
    const std::vector<Entry> adv = ReadLayout(kAdvancedFile, english);
    // The text of key 4 changes while the program runs, so both wordings are measured, with 24
    // pixels of the width kept free.
    fit.Expect(english ? "Record" : QString::fromUtf8("录制"), adv[4].rect.width() - 24,
               adv[4].rect.height(), lang + "record");
    fit.Expect(english ? "Stop" : QString::fromUtf8("停止"), adv[4].rect.width() - 24,
               adv[4].rect.height(), lang + "stop");
    fit.Expect("300ms", adv[33].rect.width(), adv[33].rect.height(), lang + "fire time");
    fit.Expect(adv[5].label + " *", adv[5].rect.width(), adv[5].rect.height() + 4,
               lang + "set, starred while macros are unsaved");
    // 254 stands for the widest count, with three digits. The arrow takes several bytes in UTF-8,
    // hence the explicit conversion.
    fit.Expect(QString::fromUtf8("[↓]254"), adv[43].rect.width(), adv[43].rect.height(),
               lang + "down count");
    fit.Expect(QString::fromUtf8("[↑]254"), adv[44].rect.width(), adv[44].rect.height(),
               lang + "up count");
    const std::vector<Entry> col = ReadLayout(kColourFile, english);
    fit.Expect("4800", col[18].rect.width(), col[18].rect.height(), lang + "DPI");

    // Function names: in the slots (left-aligned at x + 5), the menu and the submenus.
    CountingShell shell;
    kestran::ListFileReader reader(PathOf(kMainFile, english), shell);
    const std::vector<Entry> main = ReadLayout(kMainFile, english);
    const int menuWidth = LoadImage("menu_mask.jpg").width();
    const int subWidth = LoadImage("advanced menu_mask.jpg").width();
    for (int c = 1; c <= 40; ++c) {
      const QString name = QString::fromStdString(reader.ReadListValue("FUN_STRING", c)[0]);
      // Takes 5 pixels for the left offset and another 20 from the width, so a region 150 wide
      // leaves 125 for the name.
      fit.Expect(name, main[19].rect.width() - 5 - 20, main[19].rect.height(),
                 lang + "slot name " + std::to_string(c));
      // Codes 1 to 10 are measured against the menu and the higher ones against the submenu, which
      // has its own width and margin.
      fit.Expect(name, c <= 10 ? menuWidth - 24 : subWidth - 8, 28,
                 lang + "menu name " + std::to_string(c));
    }
  }
}

TEST(SkinAssets, FunctionNamesOfOneMenuAreDistinct) {
  // The rows of the menu and of each submenu must tell their entries apart.
  const std::vector<std::pair<int, int>> lists = {{1, 10}, {11, 16}, {21, 30}, {31, 38}};
  for (bool english : {true, false}) {
    CountingShell shell;
    kestran::ListFileReader reader(PathOf(kMainFile, english), shell);
    for (const auto& [first, last] : lists) {
      // A new set for each list, so a name may occur again in another menu. insert reports false
      // in second when the name is already there.
      std::set<std::string> names;
      for (int c = first; c <= last; ++c)
        EXPECT_TRUE(names.insert(reader.ReadListValue("FUN_STRING", c)[0]).second)
            << (english ? "EN" : "CN") << " code " << c;
    }
  }
}

}  // namespace
}  // namespace skin_assets
