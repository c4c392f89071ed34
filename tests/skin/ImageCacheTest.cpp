#include "skin/ImageCache.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

// Skin images go through the same reading path as the other files: a FIFO or a link to a
// device gives a null image at once instead of a hang or unbounded memory.
TEST(ImageCache, ReadsRegularImagesOnlyAndNeverBlocks) {
  test::TempDir dir;
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(dir / "ok.bmp"), "BMP"));
  test::MakeHostileFiles(dir, "not an image");
  ImageCache cache(QString::fromStdString(dir.path()));
  EXPECT_EQ(cache.Get(QStringLiteral("/ok.bmp")).size(), QSize(4, 3));
  for (const char* name : {"/fifo", "/devzero", "/directory", "/loop", "/text", "/absent"})
    EXPECT_TRUE(cache.Get(QString::fromLatin1(name)).isNull()) << name;
}

}  // namespace
}  // namespace kestran
