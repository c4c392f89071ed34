#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>

class QPainter;
#include <map>
#include <vector>

#include "settings/ProgramState.h"

namespace kestran {

// Decoded skin images by file name. Each Get checks the file's size and modification time
// and decodes it again when either changed, so an edited image shows at the next paint.
// An unreadable or missing file gives a null image and no message.
//
// Where the screen has more than one pixel per point, a picture is taken from its "@2x" file
// ("main_normal@2x.jpg") when the skin has one, with a device pixel ratio of 2: it covers the
// same area in layout coordinates, in twice the detail. Masks are always the plain files: the
// window's shape and hit regions stay in layout coordinates.
// Rectangles of a picture (layout coordinates), each with its pixels: what is kept of a picture
// of which only some parts are ever drawn. A plain image converts to one part, itself.
struct ImageParts {
  ImageParts() = default;
  ImageParts(const QImage& whole);  // NOLINT: a whole image is its own only part
  std::vector<std::pair<QRect, QImage>> parts;
};

class ImageCache {
 public:
  explicit ImageCache(QString folder = {}) : folder_(std::move(folder)) {}
  void SetFolder(const QString& folder);
  const QString& folder() const { return folder_; }
  // The screen's device pixel ratio: above 1, the @2x pictures are used.
  void SetDevicePixelRatio(qreal ratio);

  // `name` relative to the folder, starting with "/". The reference stays valid until the
  // next Get of the same name.
  const QImage& Get(const QString& name);
  // Only the rectangles `rects` (layout coordinates) of the picture, the rest let go once it is
  // decoded; checked and decoded again as Get. Drawing elsewhere from them draws nothing.
  const ImageParts& GetParts(const QString& name, const std::vector<QRect>& rects);
  // Lets go of a decoded image (references to it end); the next Get decodes it again.
  void Drop(const QString& name) {
    entries_.erase(name);
    partEntries_.erase(name);
  }
  // Lets go of every image but these.
  void KeepOnly(const std::vector<QString>& names);
  int decodeCount() const { return decodes_; }
  // Bytes of the decoded pixels held.
  qsizetype heldBytes() const;

 private:
  struct Entry {
    QString file;
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    QImage image;
    std::vector<QRect> rects;  // GetParts: the rectangles kept
    ImageParts parts;
  };
  // The entry of `name` in `entries`, its file checked: true when it is not the one decoded
  // last (or new), and the entry then describes the file now there.
  bool Check(std::map<QString, Entry>& entries, const QString& name, Entry*& entry);
  // The entry's file decoded, at its device pixel ratio (null when unreadable or absent).
  QImage Decode(const Entry& e, const QString& name);

  QString folder_;
  std::map<QString, Entry> entries_;  // node-based: references stay valid
  std::map<QString, Entry> partEntries_;
  int decodes_ = 0;
  bool highDpi_ = false;
};

// Draws `part` (in layout coordinates) of an image at the same place, whatever the image's
// device pixel ratio; parts outside the image draw nothing.
void DrawImagePart(QPainter& p, const QImage& image, const QRect& part);
void DrawImagePart(QPainter& p, const ImageParts& image, const QRect& part);

// The 10-point face of labels and controls by language, with fallbacks present on Linux.
QFont LabelFont(LanguageMode mode);

}  // namespace kestran
