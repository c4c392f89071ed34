#pragma once

#include <QImage>
#include <QRegion>

#include "skin/SkinLayout.h"

namespace kestran {

// A mask pixel is outside the window when its red, green and blue are each above 100.
inline bool OutsideMask(QRgb pixel) {
  return qRed(pixel) > 100 && qGreen(pixel) > 100 && qBlue(pixel) > 100;
}

// The window outline: runs of inside pixels per row, identical neighbouring rows merged.
QRegion ShapeFromMask(const QImage& mask);
// The same region built one pixel at a time by exclusive-or from the full rectangle; slow,
// kept as the reference the runs are checked and measured against.
QRegion ShapeFromMaskPerPixel(const QImage& mask);

// The shape with the name box, event list box, macro list box and spare box combined by
// exclusive-or, in that order. The repeat box stays.
QRegion PaintRegionOf(const QRegion& shape, const ControlBoxes& boxes);

}  // namespace kestran
