#pragma once

#include <QImage>
#include <QRegion>

class QPainter;
class QWidget;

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

// Where a mask limits only input (Wayland), a shaped window is translucent so that what lies
// outside its shape can stay transparent. Call before the window is first shown.
void MakeShapeVisible(QWidget& window);
// Starts the paint of a shaped window: a translucent window is cleared to transparent, and the
// painter draws only inside the window's mask (everywhere when it has none).
void BeginShapedPaint(QPainter& p, const QWidget& window);

}  // namespace kestran
