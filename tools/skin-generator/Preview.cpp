/*
 * Draws still pictures of the skinned window by copying rectangles from alternative full-window
 * images (hovered, pressed) onto a normal background and painting texts on top. RenderPreview
 * makes one Composer for the skin directory and language, lets a page function build the picture,
 * and finally makes the area outside the window mask transparent. Geometry and labels come from
 * DefaultSkin(), while the settings on show come from the fixed values in Sample. The menu and
 * warning views start from a finished main page and lay their popup over it. Order matters
 * throughout, because a later copy or fill covers what was drawn before it.
 */
#include "Preview.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "SkinModel.h"

namespace skingen {

namespace {

// Sample settings: the factory profile with a few choices that show the overlays.
struct Sample {
  // Function codes of the six slots in main regions 19 to 24; a code outside 1..54 would leave its
  // slot without text.
  int K[6] = {1, 2, 3, 5, 4, 6};
  int DPI_LEVEL = 1;
  // Index of the last lit cell in each stage's row of twelve, so the range is 0..11 and a value of
  // 2 lights three cells.
  int DPI_SET[6] = {2, 4, 5, 7, 9, 11};
  // The fifth stage is off, so its region 51 keeps the normal look while the other five get the
  // pressed one.
  int DPI_SET_EN[6] = {1, 1, 1, 1, 0, 1};
  QColor stage[6] = {{255, 255, 31}, {31, 31, 255}, {255, 31, 255},
                     {31, 255, 31},  {255, 31, 31}, {255, 255, 255}};
  int WHEEL_STATUS = 0;
  int DPI_SPEED = 4, WHEEL_SPEED = 2, USB_SPEED = 3, FIRE_TIME = 50, MACRO_MODE2 = 0;
  int LED_TYPE = 1, LED_CYC_TIME = 2;
  int flags[7] = {1, 1, 0, 1, 1, 1, 0};
  // Index into the swatch table of ColourPage, 0..6; 3 picks color_green.jpg.
  int previewColour = 3;
};

// Qt tries the families in order, so the later names serve systems that lack the first. The size
// is in points, so its pixel height depends on the resolution that Load sets on the images.
QFont LabelFont(bool english) {
  QFont f;
  if (english)
    f.setFamilies({"Consolas", "DejaVu Sans Mono"});
  else
    f.setFamilies({QString::fromUtf8("宋体"), "SimSun", "Noto Sans CJK SC", "WenQuanYi Micro Hei"});
  f.setPointSize(10);
  return f;
}

class Composer {
 public:
  Composer(const QString& dir, bool english) : dir_(dir), english_(english) {}

  // Reads the file anew on each call. 3780 dots per metre is about 96 dpi, which makes a 10 point
  // font about 13 pixels high whatever resolution the file itself states. A file that cannot be
  // read gives a null image, with no error raised here.
  QImage Load(const QString& name) const {
    QImage img(dir_ + "/" + name);
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
  }
  // The rectangle serves as both source and target position, so a state image must have the same
  // layout as the picture it is copied onto.
  static void Copy(QImage& dst, const QImage& src, const QRect& r) {
    QPainter g(&dst);
    g.drawImage(r.topLeft(), src, r);
  }
  // A key that the layout lacks gives an empty string, which Text ignores; the page loops can
  // therefore run over whole key ranges without checking for gaps.
  QString Label(const Layout& l, int key) const {
    const Region* r = l.find(key);
    return r ? (english_ ? r->en : r->cn) : QString();
  }
  static QRect Rect(const Layout& l, int key) {
    const Region* r = l.find(key);
    return r ? r->rect : QRect();
  }
  // Centres the text in r, or starts it 5 pixels from the left edge; it is centred vertically
  // either way. A 50 pixel text in an 80 pixel wide region starts 15 pixels in.
  void Text(QImage& dst, const QString& text, const QRect& r, const QColor& colour,
            bool left = false) const {
    if (text.isEmpty()) return;
    QPainter g(&dst);
    g.setFont(LabelFont(english_));
    g.setPen(colour);
    const QFontMetrics fm(g.font());
    const int cx = fm.horizontalAdvance(text), cy = fm.height();
    const int x = left ? r.x() + 5 : r.x() + (r.width() - cx) / 2;
    const int y = r.y() + (r.height() - cy) / 2;
    // drawText takes the baseline, not the top of the text, hence the added ascent.
    g.drawText(QPoint(x, y + fm.ascent()), text);
  }
  // The name tables are indexed directly by code, with 1..54 accepted; other codes give an empty
  // name and so draw nothing.
  QString FunctionName(int code) const {
    const Skin& s = DefaultSkin();
    if (code < 1 || code > 54) return {};
    return english_ ? s.functionEn[code] : s.functionCn[code];
  }
  bool english() const { return english_; }

 private:
  QString dir_;
  bool english_;
};

const QColor kWhite(255, 255, 255), kYellow(255, 255, 0), kRed(255, 0, 0);

// Steps 6 and the common labels of the paint, for every page.
void Common(const Composer& c, QImage& buf, const QImage& over, const QImage& down, int page,
            int mainHover) {
  // The else-if chain gives each region at most one overlay: the active profile (region 4) wins
  // over hover, and hover wins over the current page's tab (9, 10 or 11). Regions 17 and 18 show
  // the language, Chinese and English. A mainHover of 255 matches no region.
  const Layout& m = DefaultSkin().main;
  const int profile = 1;
  for (int i = 0; i <= 18; ++i) {
    const QRect r = Composer::Rect(m, i);
    if (i == profile + 3)
      Composer::Copy(buf, down, r);
    else if (i == mainHover)
      Composer::Copy(buf, over, r);
    else if (i == 9 + page)
      Composer::Copy(buf, down, r);
    else if ((i == 17 && !c.english()) || (i == 18 && c.english()))
      Composer::Copy(buf, down, r);
  }
}

// Has to run after Common, whose overlays would otherwise cover these texts.
void CommonLabels(const Composer& c, QImage& buf) {
  const Layout& m = DefaultSkin().main;
  for (int n = 0; n < 19; ++n)
    c.Text(buf, c.Label(m, n), Composer::Rect(m, n), n == 1 ? kYellow : kWhite);
}

QImage MainPage(const Composer& c, int mainHover) {
  const Layout& m = DefaultSkin().main;
  const Sample s;
  QImage buf = c.Load("main_normal.jpg");
  const QImage over = c.Load("main_over.jpg"), down = c.Load("main_down.jpg");
  if (mainHover != 255) Composer::Copy(buf, over, Composer::Rect(m, mainHover));
  Composer::Copy(buf, down, Composer::Rect(m, 60 + s.DPI_LEVEL));
  // Each slot 19..24 has a second region 119 higher that lights up with it, so hovering slot 20
  // also changes region 139.
  const bool slotHover = mainHover >= 19 && mainHover <= 24;
  if (slotHover) Composer::Copy(buf, over, Composer::Rect(m, mainHover + 119));
  for (int i = 0; i < 6; ++i) {
    QPainter g(&buf);
    g.fillRect(Composer::Rect(m, 41 + i), s.stage[i]);
    // Each stage owns twelve consecutive regions from 66: stage 0 with value 2 fills 66 to 68, and
    // stage 5 with value 11 fills 126 to 137.
    for (int k = 66 + 12 * i; k <= 66 + 12 * i + s.DPI_SET[i]; ++k) {
      const QRect r = Composer::Rect(m, k);
      // Leaves one pixel of the background free at the left, right and top, so neighbouring cells
      // stay apart.
      g.fillRect(QRect(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 1), s.stage[i]);
    }
    // An image can have only one active painter, and Copy opens its own on buf, so this one must
    // end first.
    g.end();
    if (s.DPI_SET_EN[i]) Composer::Copy(buf, down, Composer::Rect(m, 47 + i));
    // Drawn again after each stage so that the colour fills cannot end up on top of it.
    if (slotHover) Composer::Copy(buf, over, Composer::Rect(m, mainHover + 119));
  }
  Composer::Copy(buf, down, Composer::Rect(m, s.WHEEL_STATUS == 0 ? 32 : 33));
  Common(c, buf, over, down, 0, mainHover);
  CommonLabels(c, buf);
  // Regions 19 to 24 show the name of the function assigned to the slot, left-aligned and red when
  // hovered; 25 to 53 show their fixed labels.
  for (int n = 19; n < 54; ++n) {
    if (n <= 24)
      c.Text(buf, c.FunctionName(s.K[n - 19]), Composer::Rect(m, n), n == mainHover ? kRed : kWhite,
             true);
    else
      c.Text(buf, c.Label(m, n), Composer::Rect(m, n), kWhite);
  }
  return buf;
}

QImage AdvancedPage(const Composer& c) {
  const Skin& skin = DefaultSkin();
  const Layout& a = skin.advanced;
  const Sample s;
  const int hover = 2;  // the add button
  QImage buf = c.Load("advanced_normal.jpg");
  const QImage over = c.Load("advanced_over.jpg"), down = c.Load("advanced_down.jpg");
  Composer::Copy(buf, over, Composer::Rect(a, hover));
  // Each setting is an offset from the first region of its group: the sample values select regions
  // 12, 20 and 37.
  Composer::Copy(buf, down, Composer::Rect(a, 8 + s.DPI_SPEED));
  Composer::Copy(buf, down, Composer::Rect(a, 18 + s.WHEEL_SPEED));
  Composer::Copy(buf, down, Composer::Rect(a, 34 + s.USB_SPEED));
  const QRect bar = Composer::Rect(a, 30);
  // The bar is filled in proportion to a full scale of 300: at 50, a 180 pixel bar gets 30 pixels.
  // Multiplying before dividing matters, as 50 / 300 alone is 0 in integers.
  Composer::Copy(buf, down, QRect(bar.x(), bar.y(), s.FIRE_TIME * bar.width() / 300, bar.height()));
  if (s.MACRO_MODE2) Composer::Copy(buf, down, Composer::Rect(a, 7));
  Composer::Copy(buf, down, Composer::Rect(a, 6));  // the selected macro repeats
  Common(c, buf, over, down, 1, 255);
  CommonLabels(c, buf);
  // Regions 4, 33, 43 and 44 show text made here in place of the layout's label; region 33, for
  // example, reads "50ms".
  for (int e = 0; e < 52; ++e) {
    QString text = c.Label(a, e);
    if (e == 4) text = c.english() ? "Record" : QString::fromUtf8("录制");
    if (e == 33) text = QString("%1ms").arg(s.FIRE_TIME);
    if (e == 43) text = QString::fromUtf8("[↓]%1").arg(4);
    if (e == 44) text = QString::fromUtf8("[↑]%1").arg(4);
    c.Text(buf, text, Composer::Rect(a, e), e == hover ? kRed : kWhite);
  }
  // The four macro controls: black boxes with white text, as the program colours them.
  QPainter g(&buf);
  g.setFont(LabelFont(c.english()));
  const QFontMetrics fm(g.font());
  auto box = [&](const QString& name) -> QRect {
    for (const ControlBoxSpec& b : skin.boxes)
      if (b.name == name) return b.rect;
    return {};
  };
  // Paints r black and stacks the items from 2 pixels below its top, each row 2 pixels higher than
  // the font. With a font height of 15, the third row starts at 2 + 2 * 17 = 36. A selected value
  // of -1 highlights nothing.
  auto lines = [&](const QRect& r, const QStringList& items, int selected) {
    g.fillRect(r, Qt::black);
    for (int i = 0; i < items.size(); ++i) {
      const QRect line(r.x(), r.y() + 2 + i * (fm.height() + 2), r.width(), fm.height() + 2);
      if (i == selected) g.fillRect(line, QColor(0x26, 0x5f, 0x99));
      g.setPen(Qt::white);
      g.drawText(line.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, items[i]);
    }
  };
  // The same names, in the same order, as the default macros that the macro data tool writes for
  // each language.
  const QStringList macros =
      c.english()
          ? QStringList{"Triple click", "New tab", "Close tab", "Type gg"}
          : QStringList{QString::fromUtf8("三连击"), QString::fromUtf8("新建标签页"),
                        QString::fromUtf8("关闭标签页"), QString::fromUtf8("恢复关闭的标签页")};
  // The four boxes describe one macro and have to change together: item 1 is named here and
  // highlighted in macro_list, and event_list shows its Ctrl+T sequence.
  lines(box("macro_name"), {macros[1]}, -1);
  lines(box("repeat_count"), {"3"}, -1);
  lines(box("macro_list"), macros, 1);
  const QString dn = QString::fromUtf8("↓"), up = QString::fromUtf8("↑");
  lines(box("event_list"),
        {"Ctrl " + dn + "  30ms", "T " + dn + "  30ms", "T " + up + "  30ms",
         "Ctrl " + up + "  30ms"},
        -1);
  return buf;
}

QImage ColourPage(const Composer& c) {
  const Layout& l = DefaultSkin().colour;
  const Sample s;
  const int hover = 8;
  QImage buf = c.Load("color_normal_gray.jpg");
  const QImage over = c.Load("color_over_yellow.jpg"), down = c.Load("color_down_blue.jpg");
  Composer::Copy(buf, over, Composer::Rect(l, hover));
  Composer::Copy(buf, down, Composer::Rect(l, 7 + s.LED_TYPE));
  // The cycle time applies to types 0 and 1 only, and its regions run backwards: a value of 2
  // selects region 14, a larger one a lower region.
  if (s.LED_TYPE <= 1) Composer::Copy(buf, down, Composer::Rect(l, 16 - s.LED_CYC_TIME));
  for (int k = 0; k < 7; ++k)
    if (s.flags[k]) Composer::Copy(buf, down, Composer::Rect(l, k));
  // The hovered and pressed pictures double as the yellow and blue swatches, so this order must
  // stay in step with previewColour.
  static const char* swatch[7] = {"color_over_yellow.jpg", "color_down_blue.jpg", "color_pink.jpg",
                                  "color_green.jpg",       "color_red.jpg",       "color_cyan.jpg",
                                  "color_white.jpg"};
  // Every swatch picture is a full page image, of which only region 32 is used. The text loop
  // below stops at 31, so the swatch stays free of text.
  Composer::Copy(buf, c.Load(swatch[s.previewColour]), Composer::Rect(l, 32));
  Common(c, buf, over, down, 2, 255);
  CommonLabels(c, buf);
  for (int e = 0; e < 32; ++e) {
    const QString text = e == 18 ? QString::number(800) : c.Label(l, e);
    c.Text(buf, text, Composer::Rect(l, e), kWhite);
  }
  return buf;
}

// A popup drawn at (x, y) of the page: its images and its centred red/white row texts.
void Popup(const Composer& c, QImage& page, const QString& base, int x, int y, int rows,
           const QStringList& texts, int hoverRow) {
  // Rows count from 1, so hoverRow 8 highlights the strip starting at 7 * h, and 0 would mean no
  // hover. The texts are drawn into surf before it is copied to the page; any beyond the given
  // number of rows would be cut off.
  const int h = kMenuRowHeight;
  QImage surf = c.Load(base + "_normal.jpg");
  const QImage over = c.Load(base + "_over.jpg");
  if (hoverRow > 0) Composer::Copy(surf, over, QRect(0, h * (hoverRow - 1), kMenuWidth, h));
  QPainter g(&surf);
  g.setFont(LabelFont(c.english()));
  const QFontMetrics fm(g.font());
  for (int i = 1; i <= texts.size(); ++i) {
    g.setPen(i == hoverRow ? kRed : kWhite);
    const int tx = (kMenuWidth - fm.horizontalAdvance(texts[i - 1])) / 2;
    const int ty = h * (i - 1) + (h - fm.height()) / 2;
    g.drawText(QPoint(tx, ty + fm.ascent()), texts[i - 1]);
  }
  g.end();
  QPainter p(&page);
  // The extra pixel takes in the line of the image just below the last row.
  p.drawImage(QPoint(x, y), surf, QRect(0, 0, kMenuWidth, rows * h + 1));
}

QImage MenuView(const Composer& c) {
  QImage page = MainPage(c, 21);
  const QRect slot = Composer::Rect(DefaultSkin().main, 21);
  // QRect::bottom() is the last row inside the rectangle, so adding 1 puts the menu directly under
  // the slot: top 100 and height 20 give 120.
  const int x = slot.x(), y = slot.bottom() + 1;
  QStringList rows, items;
  for (int i = 1; i <= 10; ++i) rows << c.FunctionName(i);
  for (int i = 1; i <= 10; ++i) items << c.FunctionName(20 + i);
  Popup(c, page, "menu", x, y, 10, rows, 8);
  // The second menu, with function codes 21 to 30, joins the right edge of the first and begins
  // two rows higher.
  Popup(c, page, "advanced menu", x + kMenuWidth, y - 2 * kMenuRowHeight, 10, items, 4);
  return page;
}

QImage WarningView(const Composer& c) {
  QImage page = MainPage(c, 19);
  const Layout& w = DefaultSkin().warning;
  const QRect slot = Composer::Rect(DefaultSkin().main, 19);
  QImage win = c.Load("warning_normal.jpg");
  const QImage over = c.Load("warning_over.jpg");
  Composer::Copy(win, over, Composer::Rect(w, 0));
  for (int k = 0; k < 3; ++k) c.Text(win, c.Label(w, k), Composer::Rect(w, k), kRed);
  const QImage mask = c.Load("warning_mask.bmp");
  QPainter g(&page);
  for (int y = 0; y < win.height(); ++y)
    for (int x = 0; x < win.width(); ++x) {
      // Where all three channels of the mask exceed 100 the page shows through; elsewhere the
      // warning replaces it. The mask must be at least as large as win, since it is read at each
      // of win's coordinates.
      const QRgb m = mask.pixel(x, y);
      if (qRed(m) > 100 && qGreen(m) > 100 && qBlue(m) > 100) continue;
      page.setPixel(slot.x() + x, slot.bottom() + 1 + y, win.pixel(x, y));
    }
  return page;
}

// Cuts the window's outline out of a full-window picture.
QImage Shape(const QImage& page, const QImage& mask) {
  // Works on a converted copy with an alpha channel, where writing 0 makes a pixel fully
  // transparent. The mask test is that of WarningView: (255, 255, 255) is cut away, (255, 0, 0)
  // stays. A threshold also catches near-white pixels, which JPEG compression produces in a white
  // area.
  QImage out = page.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const QRgb m = mask.pixel(x, y);
      if (qRed(m) > 100 && qGreen(m) > 100 && qBlue(m) > 100) out.setPixel(x, y, 0);
    }
  return out;
}

}  // namespace

// The main view is shown with slot 20 hovered. The window mask is applied last and to each view,
// so a popup is also cut where it reaches outside the outline.
QImage RenderPreview(const QString& skinsDir, PreviewView view, bool english) {
  const Composer c(skinsDir, english);
  QImage page;
  switch (view) {
    case PreviewView::Main:
      page = MainPage(c, 20);
      break;
    case PreviewView::Advanced:
      page = AdvancedPage(c);
      break;
    case PreviewView::Colour:
      page = ColourPage(c);
      break;
    case PreviewView::Menu:
      page = MenuView(c);
      break;
    case PreviewView::Warning:
      page = WarningView(c);
      break;
  }
  return Shape(page, c.Load("main_mask.jpg"));
}

}  // namespace skingen
