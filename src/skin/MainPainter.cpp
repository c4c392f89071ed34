#include "skin/MainPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "settings/RegionNumbers.h"
#include "skin/WindowShape.h"

namespace kestran {

namespace {
QRect ToRect(const SkinRegion& r) {
  return QRect(r.x, r.y, r.width, r.height);
}

void CopyRegion(QPainter& p, const ImageParts& source, const QRect& rect) {
  DrawImagePart(p, source, rect);
}

// A label's advance and the box of its ink from the origin of its baseline.
struct TextBox {
  int advance = 0;
  QRect ink;
};

// Labels measured in one face. Every paint measures the page's labels, to place them and to skip
// those outside its area, and shaping each text every time would cost most of a small paint, so
// the boxes are kept per face and text. The user-interface thread only.
class LabelMeasure {
 public:
  explicit LabelMeasure(const QFont& font) : metrics_(font), boxes_(Faces()[font.key()]) {}

  const QFontMetrics& metrics() const { return metrics_; }

  const TextBox& Box(const std::string& text) {
    auto [it, added] = boxes_.try_emplace(text);
    if (added) {
      const QString t = QString::fromStdString(text);
      it->second = {metrics_.horizontalAdvance(t), metrics_.boundingRect(t)};
    }
    return it->second;
  }

  // Where the label's text starts (top left of its line).
  QPoint Origin(const PaintOp& label) {
    int x = 0, y = 0;
    LabelOrigin(label.rect, Box(label.text).advance, metrics_.height(), label.leftAligned, x, y);
    return {x, y};
  }

  // The pixels the label can touch: its line box and its ink, which may reach past the advance
  // (overhangs), and one pixel more for anti-aliasing.
  QRect Extent(const PaintOp& label) {
    const TextBox& box = Box(label.text);
    const QPoint o = Origin(label);
    return box.ink.translated(o.x(), o.y() + metrics_.ascent())
        .united(QRect(o.x(), o.y(), box.advance, metrics_.height()))
        .adjusted(-2, -2, 2, 2);
  }

  // The pixels a step can touch.
  QRect StepExtent(const PaintOp& op) {
    return op.kind == PaintOp::Kind::Label ? Extent(op) : ToRect(op.rect);
  }

 private:
  using Boxes = std::unordered_map<std::string, TextBox>;
  static std::map<QString, Boxes>& Faces() {
    static std::map<QString, Boxes> faces;
    return faces;
  }

  QFontMetrics metrics_;
  Boxes& boxes_;
};
}  // namespace

QRect LabelExtent(const PaintOp& label, const QFont& font) {
  return LabelMeasure(font).Extent(label);
}

void ExecutePaintPlan(QPainter& p, const ImageParts& over, const ImageParts& down,
                      ImageCache& files, const std::vector<PaintOp>& ops, const QFont& font,
                      const QRect& area) {
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setFont(font);
  LabelMeasure measure(font);
  for (const PaintOp& op : ops) {
    const QRect rect = ToRect(op.rect);
    if (!area.isEmpty() && !area.intersects(measure.StepExtent(op))) continue;
    switch (op.kind) {
      case PaintOp::Kind::CopyOver:
        CopyRegion(p, over, rect);
        break;
      case PaintOp::Kind::CopyDown:
        CopyRegion(p, down, rect);
        break;
      case PaintOp::Kind::CopyFile:
        // Only the rectangle is kept (the colour page's swatches are whole-window pictures).
        CopyRegion(p, files.GetParts(QString::fromStdString(op.text), {rect}), rect);
        break;
      case PaintOp::Kind::Fill:
        if (op.rect.width > 0 && op.rect.height > 0) p.fillRect(rect, QColor::fromRgb(op.colour));
        break;
      case PaintOp::Kind::Label: {
        const QPoint origin = measure.Origin(op);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QColor::fromRgb(op.colour));
        p.drawText(origin.x(), origin.y() + measure.metrics().ascent(),
                   QString::fromStdString(op.text));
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
                                   const std::vector<PaintOp>& after, const QFont& font) {
  LabelMeasure measure(font);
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
        const int prevK =
            kk == -e || (kk != e && w[offset + kk - 1] < w[offset + kk + 1]) ? kk + 1 : kk - 1;
        const int prevX = w[offset + prevK];
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
          --x;
          --y;
        }
        if (x == prevX)
          changed += measure.StepExtent(after[size_t(prevY)]);  // a step only the new plan has
        else
          changed += measure.StepExtent(before[size_t(prevX)]);  // a step only the old one had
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

const std::vector<QRect>& MainPainter::PartsOf(uint8_t page, const SkinLayouts& layouts) {
  const SkinLayout& layout = page == Page::Advanced ? layouts.AdvancedLayout
                             : page == Page::Colour ? layouts.ColourLayout
                                                    : layouts.MainLayout;
  std::vector<QRect> from;
  from.reserve(layout.regions.size() + MainRegion::kLastSidebar + 1);
  for (const SkinRegion& r : layout.regions) from.push_back(ToRect(r));
  for (int k = 0; k <= MainRegion::kLastSidebar && k < layouts.MainLayout.capacity(); ++k)
    from.push_back(ToRect(layouts.MainLayout.regions[size_t(k)]));
  if (from != partsFrom_) {
    partsFrom_ = std::move(from);
    QRegion all;
    for (const QRect& r : partsFrom_)
      if (!r.isEmpty()) all += r;
    parts_.assign(all.begin(), all.end());
  }
  return parts_;
}

void MainPainter::Paint(QPainter& p, const PaintInputs& in, const SkinLayouts& layouts,
                        const std::vector<PaintOp>& plan, const QRect& area) {
  KeepOnlyPage(in.ui.CurrentPage);
  const PageImages names = PageImagesOf(in.ui.CurrentPage);
  const std::vector<QRect>& parts = PartsOf(in.ui.CurrentPage, layouts);
  const QImage& normal = images_.Get(QString::fromLatin1(names.normal));
  // The over picture only where the plan copies from it: a start's first paint (no hover yet)
  // need not wait for its decoding (see Preload).
  static const ImageParts kNone;
  const bool overUsed = std::any_of(plan.begin(), plan.end(), [](const PaintOp& op) {
    return op.kind == PaintOp::Kind::CopyOver;
  });
  const ImageParts& over =
      overUsed ? images_.GetParts(QString::fromLatin1(names.over), parts) : kNone;
  const ImageParts& down = images_.GetParts(QString::fromLatin1(names.down), parts);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // Black where the normal picture does not reach (a short or missing file).
  if (!QRect(QPoint(0, 0), normal.deviceIndependentSize().toSize()).contains(area))
    p.fillRect(area, Qt::black);
  DrawImagePart(p, normal, area);
  ExecutePaintPlan(p, over, down, images_, plan, LabelFont(in.language), area);
}

void MainPainter::Preload(uint8_t page, const SkinLayouts& layouts) {
  KeepOnlyPage(page);
  const PageImages names = PageImagesOf(page);
  const std::vector<QRect>& parts = PartsOf(page, layouts);
  images_.Get(QString::fromLatin1(names.normal));
  images_.GetParts(QString::fromLatin1(names.over), parts);
  images_.GetParts(QString::fromLatin1(names.down), parts);
}

const QImage& MainPainter::Compose(const PaintInputs& in, SkinLayouts& layouts) {
  const qreal ratio = PageRatio(in.ui.CurrentPage);
  const QSize size = size_.isEmpty()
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
  Paint(p, in, layouts, plan, QRect(QPoint(0, 0), size));
  return compose_;
}

}  // namespace kestran
