#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSize>
#include <optional>

#include "skin/ImageCache.h"
#include "skin/PaintPlan.h"
#include "skin/SkinLayout.h"

namespace kestran {

// Draws a paint plan with `p`, whose target starts as the page's normal image. Copies are
// one-to-one at the same coordinates; parts of a rectangle outside an image draw nothing; a null
// image draws nothing. Steps that lie wholly outside `area` are skipped (the painter's clip
// limits the others); an empty area skips nothing.
void ExecutePaintPlan(QPainter& p, const ImageParts& over, const ImageParts& down,
                      ImageCache& files, const std::vector<PaintOp>& ops, const QFont& font,
                      const QRect& area = {});
void ExecutePaintPlan(QImage& compose, const QImage& over, const QImage& down, ImageCache& files,
                      const std::vector<PaintOp>& ops, const QFont& font);

// Where a label's text lands (it is not clipped to its region, and glyphs may overhang their
// advance): the rectangle its pixels can touch.
QRect LabelExtent(const PaintOp& label, const QFont& font);

// The area where two plans of one page, drawn over the same normal image, can give different
// pixels: the rectangles of the steps that are not common to both in the same order (by a
// shortest edit script). Steps common to both touch the same pixels in the same order, so a
// pixel outside every other step ends the same. Nullopt when the plans differ in too many
// steps to be worth comparing: take the whole window then.
std::optional<QRegion> ChangedArea(const std::vector<PaintOp>& before,
                                   const std::vector<PaintOp>& after, const QFont& font);

// The keyboard's focus ring around a region: a band two pixels wide just outside it, dashed in
// yellow and black, so that it shows on any colour of the skin or the LED preview. Draws
// nothing inside the region.
void DrawFocusRing(QPainter& p, const QRect& region);

// The main window's look: its size and shape from the mask, and the drawing of a page.
class MainPainter {
 public:
  explicit MainPainter(const QString& skinsFolder) : images_(skinsFolder) {}

  // Size and WindowShape from "/main_mask.jpg", PaintRegion with the control boxes cut out.
  // Without a readable mask the window takes the main page's size and is not shaped. The mask
  // is not kept.
  void BuildWindowShape(const ControlBoxes& boxes);
  QSize size() const { return size_; }
  const QRegion& windowShape() const { return shape_; }
  const QRegion& paintRegion() const { return paintRegion_; }

  // Draws the current page within `area` (layout coordinates) with `p`, which the caller has
  // clipped to it: the normal image, then the plan. The pixels inside the area are those of a
  // whole-page composition. Only the shown page's images stay decoded (of its over and down
  // pictures only the parts its regions show): the others are let go when the page changes.
  void Paint(QPainter& p, const PaintInputs& in, const SkinLayouts& layouts,
             const std::vector<PaintOp>& plan, const QRect& area);
  // Decodes what the page's paints may need, so that the first hover need not wait for it.
  void Preload(uint8_t page, const SkinLayouts& layouts);
  // The device pixel ratio of the shown page's pictures (2 with @2x files).
  qreal PageRatio(uint8_t page);

  // Composes the whole current page off-screen (a screen whose scale the pictures do not match
  // is drawn from this, scaled; tests read it).
  const QImage& Compose(const PaintInputs& in, SkinLayouts& layouts);
  // The composition buffer is let go (it is needed again only by the next Compose).
  void ReleaseCompose() { compose_ = QImage(); }

  ImageCache& images() { return images_; }

 private:
  // Lets go of the images of every page but `page`.
  void KeepOnlyPage(uint8_t page);
  // What a page's plan may copy from its over and down pictures: every region of its layout and
  // the common regions of the main layout, as non-overlapping rectangles. Only these parts of
  // the two pictures are kept.
  const std::vector<QRect>& PartsOf(uint8_t page, const SkinLayouts& layouts);

  ImageCache images_;
  QSize size_;
  QRegion shape_;
  QRegion paintRegion_;
  QImage compose_;
  int keptPage_ = -1;
  std::vector<QRect> partsFrom_;  // the regions PartsOf last decomposed
  std::vector<QRect> parts_;
};

}  // namespace kestran
