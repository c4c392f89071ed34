#include "skin/ImageCache.h"

#include <QFileInfo>

#include "settings/FileAccess.h"

namespace kestran {

void ImageCache::SetFolder(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  entries_.clear();
}

const QImage& ImageCache::Get(const QString& name) {
  Entry& e = entries_[name];
  const QFileInfo info(folder_ + name);
  const bool exists = info.isFile();
  const qint64 size = exists ? info.size() : -1;
  const QDateTime modified = exists ? info.lastModified() : QDateTime();
  if (exists == e.exists && size == e.size && modified == e.modified && (exists || e.size == -1))
    return e.image;
  e.exists = exists;
  e.size = size;
  e.modified = modified;
  e.image = QImage();
  if (exists) {
    ++decodes_;
    // Through the program's one reading path: regular files only, size capped, no blocking.
    const FileRead file = ReadRegularFile((folder_ + name).toStdString(), kMaxImageFileBytes);
    QImage decoded;
    if (file.ok())
      decoded.loadFromData(reinterpret_cast<const uchar*>(file.bytes.data()),
                           static_cast<int>(file.bytes.size()));
    if (!decoded.isNull()) e.image = decoded.convertToFormat(QImage::Format_RGB32);
  }
  return e.image;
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
