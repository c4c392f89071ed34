#include "skin/MainPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include "skin/WindowShape.h"

namespace kestran {

namespace {
QRect ToRect(const SkinRegion& r) {
  return QRect(r.x, r.y, r.width, r.height);
}

void CopyRegion(QPainter& p, const QImage& source, const QRect& rect) {
  DrawImagePart(p, source, rect);
}
}  // namespace

void ExecutePaintPlan(QImage& compose, const QImage& over, const QImage& down, ImageCache& files,
                      const std::vector<PaintOp>& ops, const QFont& font) {
  QPainter p(&compose);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setFont(font);
  const QFontMetrics metrics(font);
  for (const PaintOp& op : ops) {
    const QRect rect = ToRect(op.rect);
    switch (op.kind) {
      case PaintOp::Kind::CopyOver:
        CopyRegion(p, over, rect);
        break;
      case PaintOp::Kind::CopyDown:
        CopyRegion(p, down, rect);
        break;
      case PaintOp::Kind::CopyFile:
        CopyRegion(p, files.Get(QString::fromStdString(op.text)), rect);
        break;
      case PaintOp::Kind::Fill:
        if (op.rect.width > 0 && op.rect.height > 0) p.fillRect(rect, QColor::fromRgb(op.colour));
        break;
      case PaintOp::Kind::Label: {
        const QString text = QString::fromStdString(op.text);
        int x = 0, y = 0;
        LabelOrigin(op.rect, metrics.horizontalAdvance(text), metrics.height(), op.leftAligned, x,
                    y);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QColor::fromRgb(op.colour));
        p.drawText(x, y + metrics.ascent(), text);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        break;
      }
    }
  }
}

void DrawFocusRing(QPainter& p, const QRect& region) {
  const QColor colours[2] = {QColor(255, 214, 0), QColor(Qt::black)};
  // Slanted stripes 4 pixels wide (x + y in steps of 4) over both rings: along any side every
  // 4 pixels of the band hold both colours, and the stripes run on round the corners.
  const auto dot = [&](int x, int y) {
    p.fillRect(QRect(x, y, 1, 1), colours[((x + y) >> 2) & 1]);
  };
  for (int ring = 1; ring <= 2; ++ring) {
    const QRect o = region.adjusted(-ring, -ring, ring, ring);
    for (int x = o.left(); x <= o.right(); ++x) {
      dot(x, o.top());
      dot(x, o.bottom());
    }
    for (int y = o.top() + 1; y < o.bottom(); ++y) {
      dot(o.left(), y);
      dot(o.right(), y);
    }
  }
}

void MainPainter::BuildWindowShape(const ControlBoxes& boxes) {
  const QImage& mask = images_.Get(QStringLiteral("/main_mask.jpg"));
  if (!mask.isNull()) {
    size_ = mask.size();
    shape_ = ShapeFromMask(mask);
  } else {
    size_ = images_.Get(QStringLiteral("/main_normal.jpg")).deviceIndependentSize().toSize();
    shape_ = QRegion(QRect(QPoint(0, 0), size_));
  }
  paintRegion_ = PaintRegionOf(shape_, boxes);
}

const QImage& MainPainter::Compose(const PaintInputs& in, SkinLayouts& layouts) {
  const PageImages names = PageImagesOf(in.ui.CurrentPage);
  const QImage& normal = images_.Get(QString::fromLatin1(names.normal));
  const QImage& over = images_.Get(QString::fromLatin1(names.over));
  const QImage& down = images_.Get(QString::fromLatin1(names.down));
  const QSize size = size_.isEmpty() ? normal.deviceIndependentSize().toSize() : size_;
  // As detailed as the page's picture (its @2x file on a high-density screen).
  const qreal ratio = normal.isNull() ? 1.0 : normal.devicePixelRatio();
  if (compose_.deviceIndependentSize().toSize() != size || compose_.devicePixelRatio() != ratio) {
    compose_ = QImage(size * ratio, QImage::Format_RGB32);
    compose_.setDevicePixelRatio(ratio);
  }
  compose_.fill(Qt::black);
  {
    QPainter p(&compose_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (!normal.isNull()) p.drawImage(0, 0, normal);
  }
  const std::vector<PaintOp> ops = PlanMainWindow(in, layouts);
  ExecutePaintPlan(compose_, over, down, images_, ops, LabelFont(in.language));
  return compose_;
}

}  // namespace kestran
