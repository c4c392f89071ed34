// Draws the default skin: every image (and its @2x twin for high-density screens) and the eight
// layout files, from one description.
//
//   kestran-skin-generator SKINS_DIR [--icons DIR] [--preview DIR]
//
// --icons writes the application icon as DIR/hicolor/<n>x<n>/apps/<application id>.png;
// --preview writes pictures of the composed pages with their labels (documentation).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "Preview.h"
#include "SkinModel.h"
#include "SkinPainter.h"

using namespace skingen;

namespace {

// Shared by the writers below: Save, Value and WriteText set it and carry on, so one run reports
// each failure it meets. Nothing clears it, and main turns it into the exit code at the end.
bool failed = false;

// The suffix picks the format, case-sensitively; a name that ends in neither .bmp nor .png is
// written as JPG at quality 95. BMP pictures are first converted to 24-bit RGB, which drops any
// alpha channel.
void Save(const QImage& img, const QString& path) {
  const bool bmp = path.endsWith(".bmp");
  const bool ok = bmp ? img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")
                  : path.endsWith(".png") ? img.save(path, "PNG")
                                          : img.save(path, "JPG", 95);
  if (!ok) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    failed = true;
  }
}

// Commas separate the fields and nothing escapes them, so a comma in a label would shift what
// follows. Such a label is still returned, but the run counts as failed. An empty rectangle and
// label give "none,0,0,0,0,,". The label is filled in last, so a percent sign in it is not taken
// for a placeholder.
QString Value(const QString& name, const QRect& r, const QString& label) {
  if (label.contains(',')) {
    std::fprintf(stderr, "label with a comma: %s\n", qPrintable(label));
    failed = true;
  }
  return QString("%1,%2,%3,%4,%5,%6,")
      .arg(name)
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .arg(label);
}

void WriteText(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    failed = true;
  }
}

// Every key of BUTTONPOS is written; keys without a role as an empty region.
QString ButtonPos(const Layout& l, bool english) {
  QString out = "[BUTTONPOS]\n";
  for (int k = 0; k < l.capacity; ++k) {
    // Null means no region has this key: key 7 would then become "7=none,0,0,0,0,,".
    const Region* r = l.find(k);
    out += QString("%1=").arg(k) +
           (r ? Value(r->name, r->rect, english ? r->en : r->cn) : Value("none", QRect(), {})) +
           "\n";
  }
  return out;
}

// Both languages share keys, names and rectangles; only the labels, the function texts and the
// file names differ.
void WriteLayouts(const QString& dir, bool english) {
  const Skin& s = DefaultSkin();
  auto path = [&](const Layout& l) { return dir + "/" + (english ? l.fileEn : l.fileCn); };

  QString main = ButtonPos(s.main, english) + "\n[FUN_STRING]\n";
  // Functions count from 1, so index 0 of the tables is not written, and index 54 must exist in
  // both.
  for (int c = 1; c <= 54; ++c)
    main += QString("%1=%2,\n").arg(c).arg(english ? s.functionEn[c] : s.functionCn[c]);
  WriteText(path(s.main), main);

  WriteText(path(s.colour), ButtonPos(s.colour, english));

  QString adv = ButtonPos(s.advanced, english);
  for (const char* section : {"EDIT", "MACRODISPLAY"}) {
    adv += QString("\n[%1]\n").arg(section);
    // A box goes under the section it names, with an empty label; one that names neither section
    // is left out.
    for (const ControlBoxSpec& b : s.boxes)
      if (b.section == section) adv += QString("%1=%2\n").arg(b.key).arg(Value(b.name, b.rect, {}));
  }
  WriteText(path(s.advanced), adv);

  WriteText(path(s.warning), ButtonPos(s.warning, english));
}

// The pictures at `scale` pixels per layout coordinate; at 2 they are the "@2x" files of
// high-density screens. Masks exist at 1 only: shape and hit regions stay in layout units.
void WriteImages(const QString& dir, int scale) {
  // The scale is global state of the painter, so it must be set before the first picture is drawn.
  SetImageScale(scale);
  const QString at = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
  auto save = [&](const QImage& img, const QString& name, const char* ext = ".jpg") {
    Save(img, dir + "/" + name + at + ext);
  };
  const State states[3] = {State::Normal, State::Over, State::Down};
  if (scale == 1) Save(MainMask(), dir + "/main_mask.jpg");
  const char* mainNames[3] = {"main_normal", "main_over", "main_down"};
  const char* advNames[3] = {"advanced_normal", "advanced_over", "advanced_down"};
  const char* colNames[3] = {"color_normal_gray", "color_over_yellow", "color_down_blue"};
  // The state and name arrays run in parallel, so index 1 pairs State::Over with main_over,
  // advanced_over and color_over_yellow.
  for (int i = 0; i < 3; ++i) {
    save(PageImage(Page::Main, states[i]), mainNames[i]);
    save(PageImage(Page::Advanced, states[i]), advNames[i]);
    save(PageImage(Page::Colour, states[i]), colNames[i]);
  }
  const struct {
    const char* name;
    int colour;
  } swatches[] = {{"color_pink", 2},
                  {"color_green", 3},
                  {"color_red", 4},
                  {"color_cyan", 5},
                  {"color_white", 6}};
  for (const auto& sw : swatches) save(SwatchImage(CycleColour(sw.colour)), sw.name);

  const char* stateNames[3] = {"normal", "over", "down"};
  if (scale == 1) {
    Save(MenuMask(kMenuRows), dir + "/menu_mask.jpg");
    Save(MenuMask(kSubmenuRows), dir + "/advanced menu_mask.jpg");
    Save(WarningMask(), dir + "/warning_mask.bmp");
  }
  for (int i = 0; i < 3; ++i) {
    save(MenuImage(kMenuRows, true, states[i]), QString("menu_") + stateNames[i]);
    save(MenuImage(kSubmenuRows, false, states[i]), QString("advanced menu_") + stateNames[i]);
  }
  save(WarningImage(State::Normal), "warning_normal");
  save(WarningImage(State::Over), "warning_over");
  // Back to 1, so that icons and previews drawn later don't inherit the double scale.
  SetImageScale(1);
}

void WriteIcons(const QString& dir) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // One arg call fills both %2 places, so size 48 gives hicolor/48x48/apps.
    const QString sub = QString("%1/hicolor/%2x%2/apps").arg(dir).arg(size);
    QDir().mkpath(sub);
    Save(AppIcon(size), sub + "/" KESTRAN_APP_ID ".png");
  }
}

// Takes the skins folder as input, so main calls it only after the images and layouts are written.
void WritePreviews(const QString& skins, const QString& dir) {
  QDir().mkpath(dir);
  const struct {
    PreviewView view;
    const char* name;
  } views[] = {{PreviewView::Main, "main"},
               {PreviewView::Advanced, "advanced"},
               {PreviewView::Colour, "colour"},
               {PreviewView::Menu, "menu"},
               {PreviewView::Warning, "warning"}};
  for (const auto& v : views) {
    Save(RenderPreview(skins, v.view, true), QString("%1/%2_en.png").arg(dir, v.name));
    Save(RenderPreview(skins, v.view, false), QString("%1/%2_cn.png").arg(dir, v.name));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Qt has already removed its own options, such as -platform, so args[1] is the skins folder even
  // when they come first.
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s SKINS_DIR [--icons DIR] [--preview DIR]\n", argv[0]);
    return 2;
  }
  const QString skins = args[1];
  // mkpath also creates missing parents, so the skins folder itself exists before WriteImages
  // saves into it.
  QDir().mkpath(skins + "/INI_EN");
  QDir().mkpath(skins + "/INI_CN");
  WriteImages(skins, 1);
  WriteImages(skins, 2);
  WriteLayouts(skins, true);
  WriteLayouts(skins, false);
  // Options come in pairs: args[2] is a name and args[3] its folder, then args[4] and args[5].
  // They run in the order given.
  for (int i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == "--icons") WriteIcons(args[i + 1]);
    if (args[i] == "--preview") WritePreviews(skins, args[i + 1]);
  }
  return failed ? 1 : 0;
}
