#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSize>

#include "skin/ImageCache.h"
#include "skin/PaintPlan.h"
#include "skin/SkinLayout.h"

namespace kestran {

// Draws a paint plan onto the compose buffer. Copies are one-to-one at the same coordinates;
// parts of a rectangle outside an image draw nothing; a null image draws nothing.
void ExecutePaintPlan(QImage& compose, const QImage& over, const QImage& down, ImageCache& files,
                      const std::vector<PaintOp>& ops, const QFont& font);

// The keyboard's focus ring around a region: a band two pixels wide just outside it, dashed in
// yellow and black, so that it shows on any colour of the skin or the LED preview. Draws
// nothing inside the region.
void DrawFocusRing(QPainter& p, const QRect& region);

// The main window's look: its size and shape from the mask, and the composition of a page.
class MainPainter {
 public:
  explicit MainPainter(const QString& skinsFolder) : images_(skinsFolder) {}

  // Size and WindowShape from "/main_mask.jpg", PaintRegion with the control boxes cut out.
  // Without a readable mask the window takes the main page's size and is not shaped.
  void BuildWindowShape(const ControlBoxes& boxes);
  QSize size() const { return size_; }
  const QRegion& windowShape() const { return shape_; }
  const QRegion& paintRegion() const { return paintRegion_; }

  // Composes the current page off-screen; the window shows it in one copy.
  const QImage& Compose(const PaintInputs& in, SkinLayouts& layouts);

  ImageCache& images() { return images_; }

 private:
  ImageCache images_;
  QSize size_;
  QRegion shape_;
  QRegion paintRegion_;
  QImage compose_;
};

}  // namespace kestran
