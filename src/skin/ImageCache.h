#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>
#include <map>

#include "settings/ProgramState.h"

namespace kestran {

// Decoded skin images by file name. Each Get checks the file's size and modification time
// and decodes it again when either changed, so an edited image shows at the next paint.
// An unreadable or missing file gives a null image and no message.
class ImageCache {
 public:
  explicit ImageCache(QString folder = {}) : folder_(std::move(folder)) {}
  void SetFolder(const QString& folder);
  const QString& folder() const { return folder_; }

  // `name` relative to the folder, starting with "/". The reference stays valid until the
  // next Get of the same name.
  const QImage& Get(const QString& name);
  int decodeCount() const { return decodes_; }

 private:
  struct Entry {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    QImage image;
  };
  QString folder_;
  std::map<QString, Entry> entries_;  // node-based: references stay valid
  int decodes_ = 0;
};

// The 10-point face of labels and controls by language, with fallbacks present on Linux.
QFont LabelFont(LanguageMode mode);

}  // namespace kestran
