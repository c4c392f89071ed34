/*
 * Loads skin pictures, keeps them decoded and draws parts of them in layout coordinates. Get and
 * GetParts both let Check compare the file with what the entry recorded, and call Decode when it
 * differs. They use separate maps, so a picture asked for both ways is decoded and held twice. The
 * drawing functions scale layout rectangles to pixels by the image's device pixel ratio.
 */
#include "skin/ImageCache.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"

namespace kestran {

void ImageCache::SetFolder(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  // Ends the references that Get and GetParts have handed out.
  entries_.clear();
}

void ImageCache::SetDevicePixelRatio(qreal ratio) {
  // Nothing is dropped here: at the next Get, Check arrives at a different file path for a picture
  // with an @2x file, and that makes it decode again.
  highDpi_ = ratio > 1.0;
}

namespace {
// "/main_normal.jpg" -> "/main_normal@2x.jpg"
QString HighDpiName(const QString& name) {
  const qsizetype dot = name.lastIndexOf('.');
  // A dot counts only after the last slash, so "/a.b/c" becomes "/a.b/c@2x". With no dot at all
  // the index is -1, which takes the same branch.
  return dot <= name.lastIndexOf('/') ? name + "@2x" : name.left(dot) + "@2x" + name.mid(dot);
}
}  // namespace

ImageParts::ImageParts(const QImage& whole) {
  // A null image leaves the list empty, so drawing from it does nothing. Otherwise the rectangle
  // is in layout units: 600 pixels at ratio 2 make it 300 wide.
  if (!whole.isNull())
    parts.emplace_back(QRect(QPoint(0, 0), whole.deviceIndependentSize().toSize()), whole);
}

bool ImageCache::Check(std::map<QString, Entry>& entries, const QString& name, Entry*& entry) {
  Entry& e = entries[name];
  entry = &e;
  QString file = folder_ + name;
  if (highDpi_ && !name.contains(QLatin1String("mask"))) {
    const QString twice = folder_ + HighDpiName(name);
    if (QFileInfo(twice).isFile()) file = twice;
  }
  const QFileInfo info(file);
  const bool exists = info.isFile();
  const qint64 size = exists ? info.size() : -1;
  const QDateTime modified = exists ? info.lastModified() : QDateTime();
  if (file == e.file && exists == e.exists && size == e.size && modified == e.modified &&
      (exists || e.size == -1))
    return false;
  // Recorded before the decoding, so a file that fails to decode is not tried again, nor its
  // warning repeated, until the file changes. A missing file is remembered in the same way, with
  // size -1.
  e.file = file;
  e.exists = exists;
  e.size = size;
  e.modified = modified;
  return true;
}

QImage ImageCache::Decode(const Entry& e, const QString& name) {
  if (!e.exists) return {};
  // Counts attempts on existing files, failed ones included.
  ++decodes_;
  // Through the program's one reading path: regular files only, size capped, no blocking.
  const FileRead read = ReadRegularFile(e.file.toStdString(), kMaxImageFileBytes);
  QImage decoded;
  if (read.ok())
    decoded.loadFromData(reinterpret_cast<const uchar*>(read.bytes.data()),
                         static_cast<int>(read.bytes.size()));
  if (decoded.isNull()) {
    if (read.ok()) DiagWarning(DiagArea::Skin, "cannot decode the image " + e.file.toStdString());
    return {};
  }
  DiagDebug(DiagArea::Skin, QStringLiteral("loaded %1 (%2 x %3 pixels)")
                                .arg(e.file)
                                .arg(decoded.width())
                                .arg(decoded.height())
                                .toStdString());
  // RGB32 has no alpha channel, so transparency in the file is not kept.
  QImage image = decoded.convertToFormat(QImage::Format_RGB32);
  // Any path other than the plain one is the @2x file, whose 1200 pixels then cover 600 layout
  // units.
  image.setDevicePixelRatio(e.file == folder_ + name ? 1.0 : 2.0);
  return image;
}

const QImage& ImageCache::Get(const QString& name) {
  Entry* e = nullptr;
  if (Check(entries_, name, e)) e->image = Decode(*e, name);
  return e->image;
}

const ImageParts& ImageCache::GetParts(const QString& name, const std::vector<QRect>& rects) {
  Entry* e = nullptr;
  // Check runs first so that the entry is brought up to date even when the rectangles differ too.
  // New rectangles need a fresh decode because the whole picture was not kept; alternating two
  // lists for one name decodes at every call.
  if (!Check(partEntries_, name, e) && e->rects == rects) return e->parts;
  e->rects = rects;
  // Emptied before decoding, so a file that has gone leaves no parts instead of the old ones.
  e->parts = ImageParts();
  const QImage whole = Decode(*e, name);
  if (whole.isNull()) return e->parts;
  const qreal d = whole.devicePixelRatio();
  const QRect bounds(QPoint(0, 0), whole.deviceIndependentSize().toSize());
  for (const QRect& rect : rects) {
    // The clipped rectangle is what gets stored, since drawing relies on each rectangle matching
    // its pixels exactly.
    const QRect r = rect.intersected(bounds);
    if (r.isEmpty()) continue;
    // Three bytes a pixel instead of four: the parts are drawn in small rectangles, where the
    // conversion costs little.
    QImage part = whole.copy(QRectF(r.x() * d, r.y() * d, r.width() * d, r.height() * d).toRect())
                      .convertToFormat(QImage::Format_RGB888);
    part.setDevicePixelRatio(d);
    e->parts.parts.emplace_back(r, std::move(part));
  }
  return e->parts;
}

qsizetype ImageCache::heldBytes() const {
  qsizetype bytes = 0;
  for (const auto& [name, e] : entries_) bytes += e.image.sizeInBytes();
  for (const auto& [name, e] : partEntries_)
    for (const auto& [rect, pixels] : e.parts.parts) bytes += pixels.sizeInBytes();
  return bytes;
}

void ImageCache::KeepOnly(const std::vector<QString>& names) {
  const auto unlisted = [&names](const auto& entry) {
    return std::find(names.begin(), names.end(), entry.first) == names.end();
  };
  // Both maps use the same names as keys, so one test serves both. References to the erased images
  // end here.
  std::erase_if(entries_, unlisted);
  std::erase_if(partEntries_, unlisted);
}

void DrawImagePart(QPainter& p, const QImage& image, const QRect& part) {
  if (image.isNull()) return;
  const QRect r = part.intersected(QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()));
  if (r.isEmpty()) return;
  const qreal d = image.devicePixelRatio();
  // The target is in layout units and the source in pixels: at ratio 2, a part at x 10 with width
  // 20 reads 40 pixels from x 20.
  p.drawImage(QRectF(r), image, QRectF(r.x() * d, r.y() * d, r.width() * d, r.height() * d));
}

void DrawImagePart(QPainter& p, const ImageParts& image, const QRect& part) {
  for (const auto& [rect, pixels] : image.parts) {
    const QRect r = part.intersected(rect);
    if (r.isEmpty()) continue;
    const qreal d = pixels.devicePixelRatio();
    // The source is measured from the part's own corner: for a part kept at x 100, drawing from x
    // 110 at ratio 2 reads from pixel 20. Areas between the kept parts stay unpainted.
    p.drawImage(
        QRectF(r), pixels,
        QRectF((r.x() - rect.x()) * d, (r.y() - rect.y()) * d, r.width() * d, r.height() * d));
  }
}

QFont LabelFont(LanguageMode mode) {
  QFont font;
  if (IsEnglish(mode))
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
  else
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPointSize(10);
  return font;
}

}  // namespace kestran
