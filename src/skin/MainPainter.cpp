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

// The pixels a step can touch.
QRect Extent(const PaintOp& op, const QFontMetrics& metrics) {
  return op.kind == PaintOp::Kind::Label ? LabelExtent(op, metrics) : ToRect(op.rect);
}
}  // namespace

QRect LabelExtent(const PaintOp& label, const QFontMetrics& metrics) {
  const QString text = QString::fromStdString(label.text);
  const int advance = metrics.horizontalAdvance(text);
  int x = 0, y = 0;
  LabelOrigin(label.rect, advance, metrics.height(), label.leftAligned, x, y);
  // Ink may reach past the advance (overhangs) and anti-aliasing one pixel further.
  const QRect ink = metrics.boundingRect(text).translated(x, y + metrics.ascent());
  return ink.united(QRect(x, y, advance, metrics.height())).adjusted(-2, -2, 2, 2);
}

void ExecutePaintPlan(QPainter& p, const QImage& over, const QImage& down, ImageCache& files,
                      const std::vector<PaintOp>& ops, const QFont& font, const QRect& area) {
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setFont(font);
  const QFontMetrics metrics(font);
  for (const PaintOp& op : ops) {
    const QRect rect = ToRect(op.rect);
    if (!area.isEmpty() && !area.intersects(Extent(op, metrics))) continue;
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

void ExecutePaintPlan(QImage& compose, const QImage& over, const QImage& down, ImageCache& files,
                      const std::vector<PaintOp>& ops, const QFont& font) {
  QPainter p(&compose);
  ExecutePaintPlan(p, over, down, files, ops, font);
}

std::optional<QRegion> ChangedArea(const std::vector<PaintOp>& before,
                                   const std::vector<PaintOp>& after, const QFontMetrics& metrics) {
  // Myers' O(ND) difference: v[k] is the furthest x on diagonal k = x - y after d edits; the
  // trace keeps v before each d to walk the script back.
  constexpr int kMaxEdits = 64;
  const int n = static_cast<int>(before.size());
  const int m = static_cast<int>(after.size());
  const int offset = kMaxEdits + 1;
  std::vector<int> v(2 * kMaxEdits + 3, 0);
  std::vector<std::vector<int>> trace;
  for (int d = 0; d <= kMaxEdits; ++d) {
    trace.push_back(v);
    for (int k = -d; k <= d; k += 2) {
      int x = k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1]
                                                                            : v[offset + k - 1] + 1;
      int y = x - k;
      while (x < n && y < m && before[size_t(x)] == after[size_t(y)]) {
        ++x;
        ++y;
      }
      v[offset + k] = x;
      if (x < n || y < m) continue;
      // Done in d edits: walk back and gather the steps not common to both.
      QRegion changed;
      for (int e = d; e > 0; --e) {
        const std::vector<int>& w = trace[size_t(e)];
        const int kk = x - y;
        const int prevK = kk == -e || (kk != e && w[offset + kk - 1] < w[offset + kk + 1])
                              ? kk + 1
                              : kk - 1;
        const int prevX = w[offset + prevK];
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
          --x;
          --y;
        }
        if (x == prevX)
          changed += Extent(after[size_t(prevY)], metrics);  // a step only the new plan has
        else
          changed += Extent(before[size_t(prevX)], metrics);  // a step only the old one had
        x = prevX;
        y = prevY;
      }
      return changed;
    }
  }
  return std::nullopt;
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
  const QString maskName = QStringLiteral("/main_mask.jpg");
  const QImage& mask = images_.Get(maskName);
  if (!mask.isNull()) {
    size_ = mask.size();
    shape_ = ShapeFromMask(mask);
  } else {
    size_ = images_.Get(QStringLiteral("/main_normal.jpg")).deviceIndependentSize().toSize();
    shape_ = QRegion(QRect(QPoint(0, 0), size_));
  }
  images_.Drop(maskName);  // built once: the picture is not needed again
  paintRegion_ = PaintRegionOf(shape_, boxes);
}

void MainPainter::KeepOnlyPage(uint8_t page) {
  if (keptPage_ == page) return;
  keptPage_ = page;
  const PageImages names = PageImagesOf(page);
  // Other pages' pictures, the colour page's swatches and the menus' pictures are decoded again
  // when they are next shown.
  images_.KeepOnly({QString::fromLatin1(names.normal), QString::fromLatin1(names.over),
                    QString::fromLatin1(names.down)});
}

qreal MainPainter::PageRatio(uint8_t page) {
  const QImage& normal = images_.Get(QString::fromLatin1(PageImagesOf(page).normal));
  return normal.isNull() ? 1.0 : normal.devicePixelRatio();
}

void MainPainter::Paint(QPainter& p, const PaintInputs& in, const std::vector<PaintOp>& plan,
                        const QRect& area) {
  KeepOnlyPage(in.ui.CurrentPage);
  const PageImages names = PageImagesOf(in.ui.CurrentPage);
  const QImage& normal = images_.Get(QString::fromLatin1(names.normal));
  const QImage& over = images_.Get(QString::fromLatin1(names.over));
  const QImage& down = images_.Get(QString::fromLatin1(names.down));
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // Black where the normal picture does not reach (a short or missing file).
  if (!QRect(QPoint(0, 0), normal.deviceIndependentSize().toSize()).contains(area))
    p.fillRect(area, Qt::black);
  DrawImagePart(p, normal, area);
  ExecutePaintPlan(p, over, down, images_, plan, LabelFont(in.language), area);
}

const QImage& MainPainter::Compose(const PaintInputs& in, SkinLayouts& layouts) {
  const qreal ratio = PageRatio(in.ui.CurrentPage);
  const QSize size =
      size_.isEmpty()
          ? images_.Get(QString::fromLatin1(PageImagesOf(in.ui.CurrentPage).normal))
                .deviceIndependentSize()
                .toSize()
          : size_;
  // As detailed as the page's picture (its @2x file on a high-density screen).
  if (compose_.deviceIndependentSize().toSize() != size || compose_.devicePixelRatio() != ratio) {
    compose_ = QImage(size * ratio, QImage::Format_RGB32);
    compose_.setDevicePixelRatio(ratio);
  }
  const std::vector<PaintOp> plan = PlanMainWindow(in, layouts);
  QPainter p(&compose_);
  Paint(p, in, plan, QRect(QPoint(0, 0), size));
  return compose_;
}

}  // namespace kestran
