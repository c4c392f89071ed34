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
  entries_.clear();
}

void ImageCache::SetDevicePixelRatio(qreal ratio) {
  highDpi_ = ratio > 1.0;
}

namespace {
// "/main_normal.jpg" -> "/main_normal@2x.jpg"
QString HighDpiName(const QString& name) {
  const qsizetype dot = name.lastIndexOf('.');
  return dot <= name.lastIndexOf('/') ? name + "@2x" : name.left(dot) + "@2x" + name.mid(dot);
}
}  // namespace

const QImage& ImageCache::Get(const QString& name) {
  Entry& e = entries_[name];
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
    return e.image;
  e.file = file;
  e.exists = exists;
  e.size = size;
  e.modified = modified;
  e.image = QImage();
  if (exists) {
    ++decodes_;
    // Through the program's one reading path: regular files only, size capped, no blocking.
    const FileRead read = ReadRegularFile(file.toStdString(), kMaxImageFileBytes);
    QImage decoded;
    if (read.ok())
      decoded.loadFromData(reinterpret_cast<const uchar*>(read.bytes.data()),
                           static_cast<int>(read.bytes.size()));
    if (!decoded.isNull()) {
      e.image = decoded.convertToFormat(QImage::Format_RGB32);
      e.image.setDevicePixelRatio(file == folder_ + name ? 1.0 : 2.0);
      DiagDebug(DiagArea::Skin, QStringLiteral("loaded %1 (%2 x %3 pixels)")
                                    .arg(file)
                                    .arg(decoded.width())
                                    .arg(decoded.height())
                                    .toStdString());
    } else if (read.ok()) {
      DiagWarning(DiagArea::Skin, "cannot decode the image " + file.toStdString());
    }
  }
  return e.image;
}

void ImageCache::KeepOnly(const std::vector<QString>& names) {
  std::erase_if(entries_, [&names](const auto& entry) {
    return std::find(names.begin(), names.end(), entry.first) == names.end();
  });
}

void DrawImagePart(QPainter& p, const QImage& image, const QRect& part) {
  if (image.isNull()) return;
  const QRect r = part.intersected(QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()));
  if (r.isEmpty()) return;
  const qreal d = image.devicePixelRatio();
  p.drawImage(QRectF(r), image, QRectF(r.x() * d, r.y() * d, r.width() * d, r.height() * d));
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
