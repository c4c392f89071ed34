#pragma once

// Access to the skin and data that the build writes into dist/, for the structural checks of
// the shipped assets.

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "settings/ListValue.h"
#include "settings/ShellServices.h"
#include "support/BuildPaths.h"

namespace skin_assets {

inline const std::string kDist = kestran::test::DistDir();
inline const std::string kSkins = kDist + "/skins";

class CountingShell : public kestran::ShellServices {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ExitDriver() override { ++exits; }
  std::vector<std::string> messages;
  int exits = 0;
};

inline QImage LoadImage(const std::string& name) {
  return QImage(QString::fromStdString(kSkins + "/" + name)).convertToFormat(QImage::Format_RGB32);
}

struct LayoutFile {
  const char* en;
  const char* cn;
  int capacity;
};
inline constexpr LayoutFile kMainFile{"INI_EN/skin_main_en.ini", "INI_CN/skin_main.ini", 150};
inline constexpr LayoutFile kColourFile{"INI_EN/skin_color_en.ini", "INI_CN/skin_color.ini", 33};
inline constexpr LayoutFile kAdvancedFile{"INI_EN/skin_advance_en.ini", "INI_CN/skin_advance.ini",
                                          52};
inline constexpr LayoutFile kWarningFile{"INI_EN/LBWarning_en.ini", "INI_CN/LBWarning.ini", 3};

struct Entry {
  QRect rect;
  QString label;
};

// Reads section BUTTONPOS (keys 0..capacity-1) with the program's own list-value reader.
inline std::vector<Entry> ReadLayout(const LayoutFile& file, bool english) {
  CountingShell shell;
  kestran::ListFileReader reader(kSkins + "/" + (english ? file.en : file.cn), shell);
  std::vector<Entry> out;
  for (int k = 0; k < file.capacity; ++k) {
    const kestran::ListFields f = reader.ReadListValue("BUTTONPOS", k);
    out.push_back({QRect(kestran::DecimalValue(f[1]), kestran::DecimalValue(f[2]),
                         kestran::DecimalValue(f[3]), kestran::DecimalValue(f[4])),
                   QString::fromStdString(f[5])});
  }
  return out;
}

inline bool InsideShape(const QImage& mask, int x, int y) {
  if (!mask.rect().contains(x, y)) return false;
  const QRgb p = mask.pixel(x, y);
  return !(qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) > 100);
}

// True when at least 5 % of the rectangle's pixels differ by more than 20 in some channel:
// a change a user sees, not JPEG noise.
inline bool VisiblyDiffers(const QImage& a, const QImage& b, const QRect& r) {
  int differing = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 20 || std::abs(qGreen(p) - qGreen(q)) > 20 ||
          std::abs(qBlue(p) - qBlue(q)) > 20)
        ++differing;
    }
  return differing * 20 >= r.width() * r.height();
}

}  // namespace skin_assets
