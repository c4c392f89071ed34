// The shipped skin's images against its layout files: sizes, the window shape, regions that
// overlap, and the visible change between the normal, over and down images.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdlib>
#include <set>

#include "SkinAssetsSupport.h"
#include "settings/RegionNumbers.h"

namespace skin_assets {
namespace {

namespace M = kestran::MainRegion;
namespace A = kestran::AdvancedRegion;
namespace C = kestran::ColourRegion;

// Names are relative to the skins folder, as LoadImage expects. The tests compare neighbouring
// states, normal with over and over with down, so a file in the wrong member would change which
// pair is checked.
struct PageImages {
  const char* normal;
  const char* over;
  const char* down;
};
constexpr PageImages kMainImages{"main_normal.jpg", "main_over.jpg", "main_down.jpg"};
constexpr PageImages kAdvancedImages{"advanced_normal.jpg", "advanced_over.jpg",
                                     "advanced_down.jpg"};
// These three files play two parts: they are the colour page's state images and also three of the
// eight pictures in PreviewSwatchShowsEachColourOfTheCycle. An edit to one of them has to satisfy
// both sets of checks.
constexpr PageImages kColourImages{"color_normal_gray.jpg", "color_over_yellow.jpg",
                                   "color_down_blue.jpg"};

// Both ends are included, so Range(25, 31) gives seven keys. A first above last gives an empty
// list, which would quietly drop those keys from a check.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}
// Keeps order and duplicates. A key that appears in two parts is just checked twice, except in the
// overlap test, where a region listed twice would collide with itself.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Common regions with an action or a state look (the title has neither).
const std::vector<int> kCommonClickable = Join({{M::kSave}, Range(M::kOk, M::kLastSidebar)});
// Main page regions that react to the mouse or show a state, including the mouse picture's
// button areas that light up with their slot.
const std::vector<int> kMainClickable =
    Join({kCommonClickable,
          Range(M::kFirstSlot, M::kLastSlot),
          {M::kFirstWheelStatus, M::kLastWheelStatus},
          Range(M::kFirstStageColour, M::kLastStageOn),
          Range(M::kFirstActiveStage, M::SlotHighlightRegion(M::kLastSlot))});
// Holds the keys whose look must change with the mouse state. Keys that need a place but no such
// change, for example A::kFireTime and the two counters, are added separately in
// RegionsWithARoleAreNotEmpty.
const std::vector<int> kAdvancedClickable = Join({Range(A::kImportMacros, A::kLastWheelSpeed),
                                                  {A::kFireSlider, A::kFireUp, A::kFireDown},
                                                  Range(A::kFirstReportRate, A::kLastReportRate)});
// C::kDpi and C::kSwatch are added beside this list where a test needs a filled rectangle and not
// a hover or press change.
const std::vector<int> kColourClickable = Range(C::kFirstCycleColour, C::kLastLedSpeed);

// Works in two passes with EXPECT, so one run reports each absent file and each image that does
// not decode instead of stopping at the first.
TEST(SkinAssets, EveryShippedFileIsPresent) {
  // Paths here start at the dist folder, unlike the names given to LoadImage, because the list
  // also covers files outside skins. KESTRAN_APP_ID has to expand to a string literal, since it is
  // joined to its neighbours at compile time.
  const char* files[] = {"skins/main_mask.jpg",
                         "skins/main_normal.jpg",
                         "skins/main_over.jpg",
                         "skins/main_down.jpg",
                         "skins/advanced_normal.jpg",
                         "skins/advanced_over.jpg",
                         "skins/advanced_down.jpg",
                         "skins/color_normal_gray.jpg",
                         "skins/color_over_yellow.jpg",
                         "skins/color_down_blue.jpg",
                         "skins/color_pink.jpg",
                         "skins/color_green.jpg",
                         "skins/color_red.jpg",
                         "skins/color_cyan.jpg",
                         "skins/color_white.jpg",
                         "skins/menu_mask.jpg",
                         "skins/menu_normal.jpg",
                         "skins/menu_over.jpg",
                         "skins/menu_down.jpg",
                         "skins/advanced menu_mask.jpg",
                         "skins/advanced menu_normal.jpg",
                         "skins/advanced menu_over.jpg",
                         "skins/advanced menu_down.jpg",
                         "skins/warning_mask.bmp",
                         "skins/warning_normal.jpg",
                         "skins/warning_over.jpg",
                         "skins/INI_EN/skin_main_en.ini",
                         "skins/INI_EN/skin_color_en.ini",
                         "skins/INI_EN/skin_advance_en.ini",
                         "skins/INI_EN/LBWarning_en.ini",
                         "skins/INI_CN/skin_main.ini",
                         "skins/INI_CN/skin_color.ini",
                         "skins/INI_CN/skin_advance.ini",
                         "skins/INI_CN/LBWarning.ini",
                         "skins/INI_EN/defMacro.dat",
                         "skins/INI_CN/defMacro.dat",
                         "config.ini",
                         "constMacro.dat",
                         "Macro_EN.dat",
                         "Macro_CN.dat",
                         "icons/hicolor/16x16/apps/" KESTRAN_APP_ID ".png",
                         "icons/hicolor/32x32/apps/" KESTRAN_APP_ID ".png",
                         "icons/hicolor/48x48/apps/" KESTRAN_APP_ID ".png",
                         "icons/hicolor/256x256/apps/" KESTRAN_APP_ID ".png"};
  for (const char* f : files)
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(kDist + "/" + f))) << f;
  // Every image decodes with the program's readers.
  for (const char* f : files) {
    const std::string name(f);
    if (name.ends_with(".jpg") || name.ends_with(".bmp") || name.ends_with(".png")) {
      // Qt returns a null image for a file that is absent as well as for one it cannot decode, so
      // a missing picture is reported in both passes.
      EXPECT_FALSE(QImage(QString::fromStdString(kDist + "/" + name)).isNull()) << f;
    }
  }
}

TEST(SkinAssets, PageImagesHaveTheSizeOfTheMask) {
  // The assertion on this mask must come before the size comparisons: a null image has size 0 x 0,
  // and absent page images would then match an absent mask.
  const QImage mask = LoadImage("main_mask.jpg");
  ASSERT_FALSE(mask.isNull());
  // Nothing clipped on a 1280 x 720 screen at 100 %.
  EXPECT_LE(mask.width(), 1280);
  EXPECT_LE(mask.height(), 680);
  // One size for all states matters because regions are given once, in mask coordinates, and
  // helpers such as VisiblyDiffers read the same x and y from two images.
  for (const PageImages& p : {kMainImages, kAdvancedImages, kColourImages})
    for (const char* name : {p.normal, p.over, p.down})
      EXPECT_EQ(LoadImage(name).size(), mask.size()) << name;
  for (const char* name :
       {"color_pink.jpg", "color_green.jpg", "color_red.jpg", "color_cyan.jpg", "color_white.jpg"})
    EXPECT_EQ(LoadImage(name).size(), mask.size()) << name;
  // The warning window has its own mask, so its images are measured against that and not against
  // the main window.
  const QImage warningMask = LoadImage("warning_mask.bmp");
  EXPECT_EQ(LoadImage("warning_normal.jpg").size(), warningMask.size());
  EXPECT_EQ(LoadImage("warning_over.jpg").size(), warningMask.size());
}

// Mean difference per colour channel of two images of one size (0..255).
double MeanDifference(const QImage& a, const QImage& b) {
  // The loop bounds come from the first image and are used to index the second, so both need the
  // same non-zero size.
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      // Differences are added per channel without sign, so a pixel that is too red cannot cancel
      // one that is too blue.
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  // Divides by three channels per pixel. If each pixel were off by 36 in red alone, the result
  // would be 36 / 3 = 12.
  return sum / (3.0 * x.width() * x.height());
}

// High-density screens: every picture has an @2x twin, the same picture at twice the size (so
// it lines up with the layout); masks have none.
TEST(SkinAssets, PicturesHaveTwiceAsDetailedTwinsAndMasksNone) {
  // Only a sample of the colour and popup pictures is named here; the nine page images are
  // appended below.
  std::vector<std::string> pictures = {
      "color_pink.jpg",         "color_white.jpg",    "menu_normal.jpg", "menu_over.jpg",
      "advanced menu_down.jpg", "warning_normal.jpg", "warning_over.jpg"};
  for (const PageImages& p : {kMainImages, kAdvancedImages, kColourImages})
    for (const char* name : {p.normal, p.over, p.down}) pictures.push_back(name);
  for (const std::string& name : pictures) {
    const QImage plain = LoadImage(name);
    const QImage twice = LoadImage(name.substr(0, name.size() - 4) + "@2x.jpg");
    ASSERT_FALSE(twice.isNull()) << name;
    EXPECT_EQ(twice.size(), plain.size() * 2) << name;
    // The twin is shrunk to the plain size and compared pixel by pixel. IgnoreAspectRatio yields
    // exactly that size even for a twin of wrong proportions, so MeanDifference stays within both
    // images. The limit of 12 out of 255 leaves room for resampling and JPEG noise.
    EXPECT_LT(
        MeanDifference(twice.scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                       plain),
        12.0)
        << name;
  }
  for (const char* mask : {"main_mask@2x.jpg", "menu_mask@2x.jpg", "warning_mask@2x.bmp"})
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kDist + "/skins/" + mask))) << mask;
}

TEST(SkinAssets, MenuMasksHaveEqualRowsThatLineUp) {
  const QImage menu = LoadImage("menu_mask.jpg");
  const QImage sub = LoadImage("advanced menu_mask.jpg");
  ASSERT_FALSE(menu.isNull());
  ASSERT_FALSE(sub.isNull());
  // The menu has ten rows and the submenu twelve. Integer division drops a remainder, so the next
  // two checks insist that there is none: a mask 280 high gives rows of 28, while 285 would also
  // give 28 but fail.
  const int h = menu.height() / 10, h2 = sub.height() / 12;
  EXPECT_EQ(menu.height() % 10, 0);
  EXPECT_EQ(sub.height() % 12, 0);
  EXPECT_EQ(h, h2) << "submenu items must line up with the menu rows";
  // The popups are 300 x 300 and 300 x 400 windows cut to their rows.
  EXPECT_LE(menu.width(), 300);
  // The extra 1 is the bottom line below the last row. With 300 pixels available, 10 * h + 1
  // allows h up to 29; the submenu limit of 400 would allow 33, so with equal rows the menu sets
  // the bound.
  EXPECT_LE(10 * h + 1, 300);
  EXPECT_LE(sub.width(), 300);
  EXPECT_LE(12 * h2 + 1, 400);
  // The state images cover every row and the bottom line the popups copy.
  for (const char* name : {"menu_normal.jpg", "menu_over.jpg", "menu_down.jpg"}) {
    const QImage img = LoadImage(name);
    EXPECT_EQ(img.width(), menu.width()) << name;
    // The mask is exactly ten rows high, so a state image must be at least one pixel taller than
    // it. An image cut to the mask's height would lack the bottom line.
    EXPECT_GE(img.height(), 10 * h + 1) << name;
  }
  for (const char* name :
       {"advanced menu_normal.jpg", "advanced menu_over.jpg", "advanced menu_down.jpg"}) {
    const QImage img = LoadImage(name);
    EXPECT_EQ(img.width(), sub.width()) << name;
    // The same rule for the submenu with its twelve rows: rows of 28 would need an image at least
    // 337 high.
    EXPECT_GE(img.height(), 12 * h2 + 1) << name;
  }
}

TEST(SkinAssets, MenuRowsChangeVisiblyWhenHoveredAndPressed) {
  // The row count is stated here and not derived, so it has to change together with the 10 and 12
  // used in MenuMasksHaveEqualRowsThatLineUp.
  struct Popup {
    const char* mask;
    PageImages images;
    int rows;
  };
  const Popup popups[] = {
      {"menu_mask.jpg", {"menu_normal.jpg", "menu_over.jpg", "menu_down.jpg"}, 10},
      {"advanced menu_mask.jpg",
       {"advanced menu_normal.jpg", "advanced menu_over.jpg", "advanced menu_down.jpg"},
       12}};
  for (const Popup& p : popups) {
    const QImage mask = LoadImage(p.mask);
    const QImage normal = LoadImage(p.images.normal), over = LoadImage(p.images.over),
                 down = LoadImage(p.images.down);
    // Row height comes from the mask because the state images carry extra height for the bottom
    // line and would give a wrong quotient.
    const int h = mask.height() / p.rows;
    for (int r = 0; r < p.rows; ++r) {
      // Covers one full row and leaves out the bottom line. With rows of 28, r = 3 covers y from
      // 84 to 111 and is reported as row 4.
      const QRect band(0, r * h, mask.width(), h);
      EXPECT_TRUE(VisiblyDiffers(normal, over, band)) << p.mask << " row " << r + 1;
      EXPECT_TRUE(VisiblyDiffers(over, down, band)) << p.mask << " row " << r + 1;
    }
  }
}

// Tests five points in place of the whole area. QRect corners are the last pixels that belong to
// the rectangle: x 10 with width 30 ends at 39, not 40. InsideShape also rejects points beyond the
// image, so a region hanging over the edge fails here.
void ExpectInsideWindow(const QImage& mask, const QRect& r, const std::string& what) {
  for (const QPoint& pt : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
    EXPECT_TRUE(InsideShape(mask, pt.x(), pt.y())) << what << " corner " << pt.x() << "," << pt.y();
}

TEST(SkinAssets, EveryRegionLiesInsideTheWindowShape) {
  const QImage mask = LoadImage("main_mask.jpg");
  const QImage warningMask = LoadImage("warning_mask.bmp");
  // Ties a layout to the window it is drawn in. The pointer refers to one of the two masks loaded
  // above, which outlive the loops.
  struct File {
    LayoutFile file;
    const QImage* mask;
  };
  for (bool english : {true, false})
    for (const File& f : {File{kMainFile, &mask}, File{kColourFile, &mask},
                          File{kAdvancedFile, &mask}, File{kWarningFile, &warningMask}}) {
      const std::vector<Entry> layout = ReadLayout(f.file, english);
      for (int k = 0; k < f.file.capacity; ++k) {
        const QRect& r = layout[k].rect;
        // QRect counts as empty when its width or height is zero or less, so a region that lost
        // its size passes this test. RegionsWithARoleAreNotEmpty catches that for the keys that
        // need a place.
        if (r.isEmpty()) continue;  // keys without a role
        ExpectInsideWindow(
            *f.mask, r, std::string(english ? f.file.en : f.file.cn) + " key " + std::to_string(k));
      }
    }
}

// Reading the English files is enough, since BothLanguagesPlaceEveryRegionAlike requires equal
// rectangles in the Chinese ones. Several other tests pass over an empty rectangle without
// failing, so they depend on this one.
TEST(SkinAssets, RegionsWithARoleAreNotEmpty) {
  const std::vector<Entry> main = ReadLayout(kMainFile, true);
  const std::vector<Entry> adv = ReadLayout(kAdvancedFile, true);
  const std::vector<Entry> col = ReadLayout(kColourFile, true);
  const std::vector<Entry> warn = ReadLayout(kWarningFile, true);
  // The title is added by hand because it has no state look and is therefore not in
  // kMainClickable.
  for (int k : Join({{M::kTitle}, kMainClickable, Range(25, 31), Range(34, 40), {53}}))
    EXPECT_FALSE(main[k].rect.isEmpty()) << "main " << k;
  for (int k :
       Join({kAdvancedClickable, {A::kFireTime}, Range(38, 40), {A::kDownCount, A::kUpCount}}))
    EXPECT_FALSE(adv[k].rect.isEmpty()) << "advanced " << k;
  for (int k : Join({kColourClickable, {C::kDpi, C::kSwatch}}))
    EXPECT_FALSE(col[k].rect.isEmpty()) << k;
  for (int k : {0, 1, 2}) EXPECT_FALSE(warn[k].rect.isEmpty()) << "warning " << k;
}

// Regions hit-tested on one page must not overlap: the first match would hide the other.
void ExpectDisjoint(const std::vector<std::pair<std::string, QRect>>& regions) {
  // Compares each pair once, so four regions take six comparisons. Regions may touch: one whose
  // last column is 39 does not intersect one that starts at 40.
  for (size_t i = 0; i < regions.size(); ++i)
    for (size_t j = i + 1; j < regions.size(); ++j)
      EXPECT_FALSE(regions[i].second.intersects(regions[j].second))
          << regions[i].first << " overlaps " << regions[j].first;
}

TEST(SkinAssets, RegionsOfOnePageDoNotOverlap) {
  for (bool english : {true, false}) {
    const std::vector<Entry> main = ReadLayout(kMainFile, english);
    const std::vector<Entry> adv = ReadLayout(kAdvancedFile, english);
    const std::vector<Entry> col = ReadLayout(kColourFile, english);
    const std::vector<Entry> warn = ReadLayout(kWarningFile, english);

    // Main page: every region 0..149 is hit-tested, texts included.
    std::vector<std::pair<std::string, QRect>> page;
    // Empty rectangles are left out because no point can hit them. The names travel with the
    // rectangles so that a failure tells which two keys collide.
    for (int k = 0; k <= M::kLastHit; ++k)
      if (!main[k].rect.isEmpty()) page.push_back({"main " + std::to_string(k), main[k].rect});
    ExpectDisjoint(page);

    // On the other pages main regions 0..19 are hit-tested too (19 only keeps the window from
    // being dragged there).
    std::vector<std::pair<std::string, QRect>> common;
    // Kept apart from the page lists because the advanced and colour checks both start from a copy
    // of it. A change to a common region is thereby tested against three pages.
    for (int k = 0; k <= M::kLastHitOffMain; ++k)
      common.push_back({"main " + std::to_string(k), main[k].rect});

    // Advanced page: the common regions, regions 0..37 and the four macro controls.
    page = common;
    for (int k = 0; k <= A::kLastHit; ++k)
      if (!adv[k].rect.isEmpty()) page.push_back({"advanced " + std::to_string(k), adv[k].rect});
    // ListFileReader needs a shell for its messages. The boxes are read directly because
    // ReadLayout covers section BUTTONPOS alone.
    CountingShell shell;
    kestran::ListFileReader reader(kSkins + "/" + (english ? kAdvancedFile.en : kAdvancedFile.cn),
                                   shell);
    // EDIT 2 is not in this list, so its box takes no part in the overlap check, although the
    // layout tests still require it to have a size.
    const std::pair<const char*, int> boxes[] = {
        {"EDIT", 3}, {"EDIT", 4}, {"MACRODISPLAY", 1}, {"MACRODISPLAY", 2}};
    for (const auto& [section, key] : boxes) {
      const kestran::ListFields f = reader.ReadListValue(section, key);
      // Fields 1 to 4 are x, y, width and height, the same order ReadLayout uses for buttons.
      page.push_back({std::string(section) + " " + std::to_string(key),
                      QRect(kestran::DecimalValue(f[1]), kestran::DecimalValue(f[2]),
                            kestran::DecimalValue(f[3]), kestran::DecimalValue(f[4]))});
    }
    ExpectDisjoint(page);

    // Colour page: the common regions, regions 0..17 and the preview swatch.
    page = common;
    // The swatch is appended because it is not part of the hit-tested range. If its key ever fell
    // inside that range it would be listed twice and reported as overlapping itself.
    for (int k : Join({Range(0, C::kLastHit), {C::kSwatch}}))
      if (!col[k].rect.isEmpty()) page.push_back({"colour " + std::to_string(k), col[k].rect});
    ExpectDisjoint(page);

    // The warning is a window of its own, so the common regions do not join this list.
    ExpectDisjoint(
        {{"confirm", warn[0].rect}, {"cancel", warn[1].rect}, {"message", warn[2].rect}});
  }
}

TEST(SkinAssets, HoverAndPressChangeEveryClickableRegionVisibly) {
  // The keys index the layout named by file, so a list must be paired with its own page: the same
  // number means another region in another layout.
  struct Page {
    PageImages images;
    const LayoutFile* file;
    std::vector<int> keys;
  };
  const Page pages[] = {{kMainImages, &kMainFile, kMainClickable},
                        {kAdvancedImages, &kAdvancedFile, kAdvancedClickable},
                        {kColourImages, &kColourFile, kColourClickable}};
  // Needed for the other pages too, because the common regions have their places in the main
  // layout and nowhere else.
  const std::vector<Entry> main = ReadLayout(kMainFile, true);
  for (const Page& p : pages) {
    const QImage normal = LoadImage(p.images.normal), over = LoadImage(p.images.over),
                 down = LoadImage(p.images.down);
    const std::vector<Entry> layout = ReadLayout(*p.file, true);
    // An empty rectangle would pass both checks, since VisiblyDiffers then compares 0 >= 0. For
    // real areas 5 % must change: a region of 100 x 20 pixels needs at least 100 differing ones.
    // Normal and down are not compared with each other.
    auto check = [&](const QRect& r, const std::string& what) {
      EXPECT_TRUE(VisiblyDiffers(normal, over, r)) << p.images.over << ": " << what;
      EXPECT_TRUE(VisiblyDiffers(over, down, r)) << p.images.down << ": " << what;
    };
    // On the main page the loop after this one repeats keys, because kMainClickable already
    // contains kCommonClickable. On the other two pages it is what brings the common regions in.
    for (int k : p.keys) check(layout[k].rect, "region " + std::to_string(k));
    // The common regions are drawn in every page's images.
    for (int k : kCommonClickable) check(main[k].rect, "common region " + std::to_string(k));
  }
  const QImage normal = LoadImage("warning_normal.jpg"), over = LoadImage("warning_over.jpg");
  const std::vector<Entry> warn = ReadLayout(kWarningFile, true);
  // Only the two buttons are expected to react; key 2 is the message text. There is no down image
  // for this window.
  for (int k : {0, 1}) EXPECT_TRUE(VisiblyDiffers(normal, over, warn[k].rect)) << "warning " << k;
}

// The opposite of the hover test: here a visible change is the failure. It tolerates small JPEG
// differences between pages. VisiblyDiffers returns true for an empty rectangle, so each region
// from 0 to M::kLastSidebar also needs an area.
TEST(SkinAssets, CommonRegionsLookTheSameOnEveryPage) {
  const std::vector<Entry> main = ReadLayout(kMainFile, true);
  // The order normal, over, down must match the array built for each page below, because state
  // indexes both.
  const QImage mainImages[3] = {LoadImage(kMainImages.normal), LoadImage(kMainImages.over),
                                LoadImage(kMainImages.down)};
  for (const PageImages& p : {kAdvancedImages, kColourImages}) {
    const QImage images[3] = {LoadImage(p.normal), LoadImage(p.over), LoadImage(p.down)};
    for (int state = 0; state < 3; ++state)
      for (int k = 0; k <= M::kLastSidebar; ++k)
        EXPECT_FALSE(VisiblyDiffers(mainImages[state], images[state], main[k].rect))
            << p.normal << " state " << state << " region " << k;
  }
}

// Mean colour of a rectangle.
QColor Mean(const QImage& img, const QRect& r) {
  // The rectangle must lie inside the image, as its pixels are read without a bounds check. Right
  // and bottom are inclusive in QRect, hence the <= in both loops.
  long long sr = 0, sg = 0, sb = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      sr += qRed(p);
      sg += qGreen(p);
      sb += qBlue(p);
    }
  // The cast comes before the multiplication so that the product is formed in 64 bits. An empty
  // rectangle would make this 0 and the divisions below invalid, so callers pass regions with an
  // area. The means are rounded down: 10 and 11 average to 10.
  const long long n = static_cast<long long>(r.width()) * r.height();
  return QColor(int(sr / n), int(sg / n), int(sb / n));
}

TEST(SkinAssets, PreviewSwatchShowsEachColourOfTheCycle) {
  const QRect swatch = ReadLayout(kColourFile, true)[C::kSwatch].rect;
  // Has to stop the test here, because Mean divides by the number of pixels.
  ASSERT_FALSE(swatch.isEmpty());
  // Whether the swatch reads as the colour: the channels that stand out (above the middle of
  // the mean colour's range, with a range of at least 30); none for a neutral swatch.
  struct Case {
    // The flags say which channels must stand out. All three false means a neutral picture, which
    // takes a separate path below.
    const char* image;
    bool r, g, b;
  };
  const Case cases[] = {
      {"color_normal_gray.jpg", false, false, false}, {"color_over_yellow.jpg", true, true, false},
      {"color_down_blue.jpg", false, false, true},    {"color_pink.jpg", true, false, true},
      {"color_green.jpg", false, true, false},        {"color_red.jpg", true, false, false},
      {"color_cyan.jpg", false, true, true},          {"color_white.jpg", false, false, false}};
  const QColor grey = Mean(LoadImage("color_normal_gray.jpg"), swatch);
  for (const Case& c : cases) {
    const QColor m = Mean(LoadImage(c.image), swatch);
    const int lo = std::min({m.red(), m.green(), m.blue()});
    const int hi = std::max({m.red(), m.green(), m.blue()});
    // A neutral swatch must keep its channels within 15 of each other and a coloured one needs 30
    // or more. A spread from 16 to 29 therefore fails either way.
    if (!c.r && !c.g && !c.b) {
      EXPECT_LT(hi - lo, 16) << c.image << " should be neutral";
      continue;
    }
    ASSERT_GE(hi - lo, 30) << c.image << " is not coloured";
    // Measured relative to the swatch's own range, so brightness does not matter. A mean of 200,
    // 190, 40 has its middle at 40 + 160 / 2 = 120: red and green lie above, blue below, which
    // reads as yellow. At half the brightness, 100, 95, 20, the middle is 60 and the answer is the
    // same.
    const int middle = lo + (hi - lo) / 2;
    EXPECT_EQ(m.red() > middle, c.r) << c.image;
    EXPECT_EQ(m.green() > middle, c.g) << c.image;
    EXPECT_EQ(m.blue() > middle, c.b) << c.image;
  }
  // White is a light swatch, not the grey of the blank phase.
  EXPECT_GT(Mean(LoadImage("color_white.jpg"), swatch).lightness(), grey.lightness() + 20);
}

// Mean luma (0..255) of a rectangle.
int Luma(const QImage& img, const QRect& r) {
  // The weights add up to 1000, which keeps the sum in whole numbers. A mean of 40, 60, 80 gives
  // 11960 + 35220 + 9120 = 56300, so the luma is 56.
  const QColor m = Mean(img, r);
  return (299 * m.red() + 587 * m.green() + 114 * m.blue()) / 1000;
}

// Labels are white, yellow or red: whatever state a labelled region shows, its background
// stays dark enough to read them.
TEST(SkinAssets, LabelsSitOnDarkBackgroundsInEveryState) {
  // The comparison is strict: a plain grey of 90 fails and 89 passes. It applies to the mean of a
  // region, so a small bright detail is allowed when the rest is dark.
  constexpr int kMaxLuma = 90;
  struct Page {
    PageImages images;
    const LayoutFile* file;
  };
  const std::vector<Entry> main = ReadLayout(kMainFile, true);
  for (const Page& p : {Page{kMainImages, &kMainFile}, Page{kAdvancedImages, &kAdvancedFile},
                        Page{kColourImages, &kColourFile}}) {
    const std::vector<Entry> layout = ReadLayout(*p.file, true);
    for (const char* name : {p.images.normal, p.images.over, p.images.down}) {
      const QImage img = LoadImage(name);
      for (int k = 0; k < int(layout.size()); ++k) {
        // Slots are included without a label because the program writes function names into them.
        // A labelled region must have an area, since Luma averages over its pixels.
        if (!layout[k].label.isEmpty() ||
            (p.file == &kMainFile && k >= M::kFirstSlot && k <= M::kLastSlot)) {
          EXPECT_LT(Luma(img, layout[k].rect), kMaxLuma) << name << " region " << k;
        }
      }
      // Repeats the common regions with the main layout's places, because the labels drawn there
      // appear over whichever page image is showing.
      for (int k = 0; k <= M::kLastSidebar; ++k) {
        if (!main[k].label.isEmpty()) {
          EXPECT_LT(Luma(img, main[k].rect), kMaxLuma) << name << " common region " << k;
        }
      }
    }
  }
  const std::vector<Entry> warn = ReadLayout(kWarningFile, true);
  for (const char* name : {"warning_normal.jpg", "warning_over.jpg"})
    for (int k = 0; k < 3; ++k)
      EXPECT_LT(Luma(LoadImage(name), warn[k].rect), kMaxLuma) << name << " region " << k;
  for (const char* name :
       {"menu_normal.jpg", "menu_over.jpg", "menu_down.jpg", "advanced menu_normal.jpg",
        "advanced menu_over.jpg", "advanced menu_down.jpg"}) {
    // No layout gives places for the menu texts, so the average is taken over the whole picture.
    const QImage img = LoadImage(name);
    EXPECT_LT(Luma(img, img.rect()), kMaxLuma) << name;
  }
}

TEST(SkinAssets, MasksAreDarkInsideAndLightOutside) {
  for (const char* name : {"main_mask.jpg", "warning_mask.bmp"}) {
    const QImage mask = LoadImage(name);
    const int w = mask.width(), h = mask.height();
    // InsideShape calls a pixel outside when all three channels exceed 100, so the masks need a
    // clear step between dark and light but not pure black and white.
    EXPECT_TRUE(InsideShape(mask, w / 2, h / 2)) << name;
    // The middle of the top edge must belong to the window, which means the shape reaches the
    // first pixel row and has no light margin above it.
    EXPECT_TRUE(InsideShape(mask, w / 2, 0)) << name;
    // Rounded corners: the corner pixels lie outside the window.
    for (const QPoint& c : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
      EXPECT_FALSE(InsideShape(mask, c.x(), c.y())) << name << " " << c.x() << "," << c.y();
  }
}

}  // namespace
}  // namespace skin_assets
