/*
 * Writes a small skin to disk and lays out regions in memory, so a test can tell from a pixel's
 * colour which page image was drawn and from a point which region it hits. Constructing TestSkin
 * produces the files through Flat and WriteImage. PlaceTestRegions is independent of it: it fills
 * a SkinLayouts the caller owns, and regions it does not assign keep their earlier values.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "settings/RegionNumbers.h"
#include "skin/SkinLayout.h"

namespace kestran::testing {

// Flat colours of the test skin's page images (stored losslessly, whatever their suffix).
inline const QColor kNormal(30, 30, 30);
inline const QColor kOver(0, 200, 0);
inline const QColor kDown(200, 0, 0);
inline constexpr int kSkinWidth = 240;
inline constexpr int kSkinHeight = 160;

inline void WriteImage(const QString& path, const QImage& image) {
  // The explicit format overrides the file suffix; by the suffix alone Qt would write .jpg files
  // as JPEG, whose lossy compression can shift the flat colours.
  image.save(path, "PNG");
}

inline QImage Flat(const QColor& colour, int w = kSkinWidth, int h = kSkinHeight) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A small skin in a temporary folder: every page's normal, over and down images in the flat
// colours above, and a mask whose left column is outside the window.
struct TestSkin {
  // Deletes the folder when destroyed, so a TestSkin must outlive whatever still loads files from
  // it.
  QTemporaryDir dir;
  QString folder() const { return dir.path(); }

  TestSkin() {
    const char* pages[][3] = {{"main_normal", "main_over", "main_down"},
                              {"advanced_normal", "advanced_over", "advanced_down"},
                              {"color_normal_gray", "color_over_yellow", "color_down_blue"}};
    for (auto& page : pages) {
      WriteImage(folder() + "/" + page[0] + ".jpg", Flat(kNormal));
      WriteImage(folder() + "/" + page[1] + ".jpg", Flat(kOver));
      WriteImage(folder() + "/" + page[2] + ".jpg", Flat(kDown));
    }
    QImage mask = Flat(Qt::black);
    for (int y = 0; y < kSkinHeight; ++y) mask.setPixelColor(0, y, QColor(255, 255, 255));
    WriteImage(folder() + "/main_mask.jpg", mask);
  }
};

// Regions of the test layouts.
inline void PlaceTestRegions(SkinLayouts& l) {
  namespace M = MainRegion;
  auto& main = l.MainLayout.regions;
  for (int k = M::kSave; k <= M::kApply; ++k) main[k] = {150 + 20 * k, 30, 15, 15};
  // Counted from kMinimise, so the row starts at x = 70 and the next region is at 85.
  for (int k = M::kMinimise; k <= M::kResetProfiles; ++k)
    main[k] = {70 + 15 * (k - M::kMinimise), 30, 10, 10};
  for (int k = M::SlotRegion(1); k <= M::kLastSlot; ++k)
    main[k] = {120 + 20 * (k - M::SlotRegion(1)), 140, 15, 15};
  for (int i = 0; i < 5; ++i) main[M::ProfileRegion(1 + i)] = {10 + 20 * i, 10, 15, 15};
  for (int j = 0; j < 3; ++j) main[M::kMainTab + j] = {10 + 20 * j, 30, 15, 15};
  main[M::kChinese] = {110, 10, 15, 15};
  main[M::kEnglish] = {130, 10, 15, 15};
  main[M::SlotRegion(0)] = {10, 50, 100, 16};
  for (int i = 0; i < kDpiStages; ++i) main[M::kFirstStageColour + i] = {150 + 12 * i, 50, 10, 10};
  for (int i = 0; i < kDpiStages; ++i) main[M::kFirstActiveStage + i] = {10 + 12 * i, 100, 10, 10};
  // Cells are 12 by 3 with gaps of 2 and 1 pixels, so none overlap: stage 1, step 2 lies at (38,
  // 74).
  for (int i = 0; i < kDpiStages; ++i)
    for (int s = 0; s < kDpiSteps; ++s)
      main[M::DpiCellRegion(i, s)] = {10 + 14 * s, 70 + 4 * i, 12, 3};
  l.AdvancedLayout.regions[AdvancedRegion::kFireSlider] = {20, 120, 201, 10};
}

}  // namespace kestran::testing
