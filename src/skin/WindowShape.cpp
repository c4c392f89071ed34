/*
 * Turns a mask image into the window's outline, cuts the control boxes out of the area to paint,
 * and prepares the window and its painter for a shaped window.
 */
#include "skin/WindowShape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <vector>

namespace kestran {

namespace {
using Runs = std::vector<std::pair<int, int>>;  // [left, right) per run

// Inside pixels at columns 0, 1 and 4 give the runs [0, 2) and [4, 5). The mask must have 32-bit
// pixels, which the conversion in ShapeFromMask ensures.
void RowRuns(const QImage& mask, int y, Runs& runs) {
  runs.clear();
  const int w = mask.width();
  const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
  int x = 0;
  while (x < w) {
    while (x < w && OutsideMask(line[x])) ++x;
    const int start = x;
    while (x < w && !OutsideMask(line[x])) ++x;
    if (x > start) runs.emplace_back(start, x);
  }
}

// QRect takes its corner points as inclusive, hence the 1 taken off the exclusive right and
// bottom.
QRect BoxRect(const ControlBox& b) {
  return QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1));
}
}  // namespace

QRegion ShapeFromMask(const QImage& source) {
  if (source.isNull()) return {};
  const QImage mask = source.convertToFormat(QImage::Format_RGB32);
  std::vector<QRect> rects;
  Runs band, row;
  int bandTop = 0;
  // Writes the band as rectangles down to, but not including, bottom: if rows 0 to 9 are alike,
  // row 10 triggers rectangles of height 10.
  auto flush = [&](int bottom) {
    for (auto [l, r] : band) rects.emplace_back(l, bandTop, r - l, bottom - bandTop);
  };
  for (int y = 0; y < mask.height(); ++y) {
    RowRuns(mask, y, row);
    if (y > 0 && row == band) continue;
    flush(y);
    band.swap(row);
    bandTop = y;
  }
  flush(mask.height());
  QRegion region;
  // setRects needs rectangles sorted by row, then column, without overlap; the scan produces them
  // in that order.
  if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

QRegion ShapeFromMaskPerPixel(const QImage& source) {
  if (source.isNull()) return {};
  const QImage mask = source.convertToFormat(QImage::Format_RGB32);
  QRegion region(0, 0, mask.width(), mask.height());
  // Each pixel is visited once and starts inside the region, so the exclusive-or removes it.
  for (int x = 0; x < mask.width(); ++x)
    for (int y = 0; y < mask.height(); ++y)
      if (OutsideMask(mask.pixel(x, y))) region ^= QRegion(x, y, 1, 1);
  return region;
}

QRegion PaintRegionOf(const QRegion& shape, const ControlBoxes& boxes) {
  QRegion region = shape;
  for (const ControlBox* b :
       {&boxes.nameBox, &boxes.eventListBox, &boxes.macroListBox, &boxes.spareBox}) {
    // Exclusive-or is not subtraction: an area under two boxes comes back, and a part of a box
    // outside the shape is added.
    if (b->right > b->left && b->bottom > b->top) region ^= BoxRect(*b);
  }
  return region;
}

void MakeShapeVisible(QWidget& window) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    window.setAttribute(Qt::WA_TranslucentBackground);
}

void BeginShapedPaint(QPainter& p, const QWidget& window) {
  if (window.testAttribute(Qt::WA_TranslucentBackground)) {
    // Source mode overwrites the pixels; painting transparent in the default mode would change
    // nothing. The clip is set afterwards, so the clearing also reaches outside the mask.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(window.rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (!window.mask().isEmpty()) p.setClipRegion(window.mask());
}

}  // namespace kestran
