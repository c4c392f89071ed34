/*
 * Paints the skin's pictures with QPainter: the three pages, the menus, the warning window, their
 * masks and the application icon. Apart from the icon, a picture starts in NewImage at the shared
 * imageScale and is painted back to front, with positions of controls read from DefaultSkin. A
 * picture shows one State for all its controls at once, so a page needs one picture per state.
 * Region labels are not painted; the only texts here are the stage numbers and the DPI column
 * heads. Helpers leave their pen, brush and render hints set on the painter, so drawing code sets
 * its own before each shape.
 */
#include "SkinPainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace skingen {

namespace p = palette;

namespace {

// Read by NewImage when a picture is created, so a change affects only later pictures. Set it
// before the first one, or pictures of one set will differ in size.
int imageScale = 1;

// w x h in layout coordinates; imageScale pixels per coordinate.
QImage NewImage(int w, int h, const QColor& fill) {
  // At scale 2 a page has 1920 x 1200 pixels, but the device pixel ratio lets the drawing code go
  // on using 960 x 600 coordinates. The format has no alpha, so fill must be an opaque colour.
  QImage img(w * imageScale, h * imageScale, QImage::Format_RGB32);
  img.setDevicePixelRatio(imageScale);
  img.setDotsPerMeterX(3780);  // 96 dpi: point sizes as on a screen at 100 %
  img.setDotsPerMeterY(3780);
  img.fill(fill);
  return img;
}

void Rounded(QPainter& g, const QRectF& r, qreal radius, const QColor& fill, const QColor& border,
             qreal borderWidth = 1.0) {
  g.setRenderHint(QPainter::Antialiasing, true);
  // A pen is centred on its path, so the path moves in by half the border width and the stroke
  // ends exactly at r. With a width of 2 the inset is 1; without it the border would spill 1 into
  // the neighbouring area. A width of 0 means no outline, and border is then ignored.
  const qreal inset = borderWidth > 0 ? borderWidth / 2 : 0;
  const QRectF rr = r.adjusted(inset, inset, -inset, -inset);
  if (borderWidth > 0)
    g.setPen(QPen(border, borderWidth));
  else
    g.setPen(Qt::NoPen);
  g.setBrush(fill);
  g.drawRoundedRect(rr, radius, radius);
}

// For text that is part of the picture. The size is in pixels, so it does not depend on the
// resolution set in NewImage, and the second family is used where the first is not installed.
QFont DecorFont(int pixelSize, bool bold = false) {
  QFont f;
  f.setFamilies({"DejaVu Sans", "Noto Sans"});
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// Fill and border of ordinary controls by state.
struct Look {
  QColor fill, border;
  qreal width;
};
// Over changes the border colour but keeps its width; Down also doubles the width. Rounded insets
// the wider border, so the outer size of a control is equal in all states.
Look ControlLook(State s) {
  switch (s) {
    case State::Over:
      return {p::Hover, p::Accent, 1.0};
    case State::Down:
      return {p::Pressed, p::Accent, 2.0};
    default:
      return {p::Control, p::ControlBorder, 1.0};
  }
}

// Size is a scale, not the exact width: with 10 the mark runs from 4.5 left to 4.5 right of c and
// 3.2 above and below it. The pen width comes on top of that.
void CheckMark(QPainter& g, const QPointF& c, qreal size, const QColor& colour, qreal width) {
  QPainterPath path;
  path.moveTo(c.x() - size * 0.45, c.y());
  path.lineTo(c.x() - size * 0.12, c.y() + size * 0.32);
  path.lineTo(c.x() + size * 0.45, c.y() - size * 0.32);
  g.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::NoBrush);
  g.drawPath(path);
}

QPainterPath MouseBody(const QRectF& r) {
  // Top view: narrower front, wider palm rest.
  QPainterPath b;
  // Four curves run clockwise from the top centre, with all points given as fractions of r. The
  // outline touches all four sides of r, is widest at half height and is symmetric, so one shape
  // serves the large mouse, the logo and the preview silhouette.
  const qreal l = r.left(), t = r.top(), w = r.width(), h = r.height();
  b.moveTo(l + w / 2, t);
  b.cubicTo(l + w * 0.95, t, l + w, t + h * 0.25, l + w, t + h * 0.5);
  b.cubicTo(l + w, t + h * 0.82, l + w * 0.85, t + h, l + w / 2, t + h);
  b.cubicTo(l + w * 0.15, t + h, l, t + h * 0.82, l, t + h * 0.5);
  b.cubicTo(l, t + h * 0.25, l + w * 0.05, t, l + w / 2, t);
  b.closeSubpath();
  return b;
}

// The mouse of the buttons card. Its six button areas match main regions 138..143; in the
// over and down images every area is lit, so each region copies its own lit part.
void DrawMouse(QPainter& g, State s) {
  g.setRenderHint(QPainter::Antialiasing, true);
  // These are page coordinates, tied to the button rectangles in AddMainPage. The shapes lie
  // mostly about 2 inside their regions, such as the wheel at 280, 110 in a region that starts at
  // 278, 108.
  const QRectF body(238, 96, 96, 190);
  const QColor shell(0x2b, 0x31, 0x3a), shellEdge(0x45, 0x4e, 0x5b);
  const QColor lit = s == State::Down ? p::Accent : (s == State::Over ? p::AccentSoft : shell);
  const QColor litEdge = s == State::Normal ? shellEdge : p::Accent;

  // Side buttons stand out from the left edge.
  const QRectF side[2] = {{226, 160, 14, 22}, {226, 190, 14, 22}};
  // Painted before the body, which then covers their inner ends: they reach x 240 while the body
  // begins at 238, so no gap shows between them.
  for (const QRectF& r : side) {
    g.setPen(QPen(litEdge, 1.2));
    g.setBrush(s == State::Normal ? QColor(0x23, 0x28, 0x30) : lit);
    g.drawRoundedRect(r, 4, 4);
  }

  const QPainterPath bodyPath = MouseBody(body);
  g.setPen(QPen(shellEdge, 1.5));
  g.setBrush(shell);
  g.drawPath(bodyPath);

  // The two main buttons: the body's front, split at the middle, behind a seam.
  const qreal seamY = 176;
  // The middle is at 238 + 48 = 286, where the wheel column and the seam are centred.
  const qreal mid = body.center().x();
  QPainterPath front;
  front.addRect(QRectF(body.left() - 1, body.top() - 1, body.width() + 2, seamY - body.top() + 1));
  // Cutting the body's own outline keeps the buttons' outer edge on its curve. The front rectangle
  // is 1 larger at the top and sides, so only its lower edge, at the seam, cuts anything off.
  const QPainterPath buttons = bodyPath.intersected(front);
  // Each half stops 2 short of the middle, the left one at 284 and the right one starting at 288,
  // which leaves a strip of shell between them. The height of 200 only has to reach past the seam,
  // as the shape is already cut there.
  for (int side2 = 0; side2 < 2; ++side2) {
    QPainterPath half;
    if (side2 == 0)
      half.addRect(QRectF(body.left() - 1, body.top() - 1, mid - 2 - body.left() + 1, 200));
    else
      half.addRect(QRectF(mid + 2, body.top() - 1, body.right() - mid, 200));
    const QPainterPath button = buttons.intersected(half);
    g.setPen(Qt::NoPen);
    g.setBrush(s == State::Normal ? QColor(0x32, 0x39, 0x43) : lit);
    g.drawPath(button);
  }
  // The seams come after the button fills, which would otherwise cover them.
  g.setPen(QPen(QColor(0x14, 0x17, 0x1c), 2));
  g.drawLine(QPointF(body.left() + 4, seamY), QPointF(body.right() - 4, seamY));
  g.drawLine(QPointF(mid, body.top() + 2), QPointF(mid, seamY));

  // Wheel and DPI button in the middle column.
  g.setPen(QPen(litEdge, 1.2));
  g.setBrush(s == State::Normal ? QColor(0x1b, 0x1f, 0x26) : lit);
  g.drawRoundedRect(QRectF(280, 110, 12, 34), 5, 5);
  // The grooves, at y 116 to 136 in steps of 5, appear only on the unlit wheel; the lit one is a
  // plain fill.
  if (s == State::Normal) {
    g.setPen(QPen(QColor(0x4a, 0x54, 0x62), 1));
    for (int y = 116; y < 140; y += 5) g.drawLine(QPointF(282, y), QPointF(290, y));
  }
  // The pen is set again because the grooves may have replaced it.
  g.setPen(QPen(litEdge, 1.2));
  g.setBrush(s == State::Normal ? QColor(0x1b, 0x1f, 0x26) : lit);
  g.drawRoundedRect(QRectF(281, 152, 10, 15), 3, 3);

  // Logo light on the palm rest (decoration only).
  g.setPen(Qt::NoPen);
  g.setBrush(p::AccentSoft);
  g.drawRoundedRect(QRectF(mid - 9, 236, 18, 4), 2, 2);
}

void DrawCard(QPainter& g, const Card& c) {
  Rounded(g, c.rect, 10, p::Card, p::CardBorder);
  if (!c.header) return;
  QPainterPath band;
  // The band lies inside the 1 wide border, hence radius 9 against the card's 10. Intersecting it
  // with the top strip gives round upper corners and a straight lower edge.
  band.addRoundedRect(QRectF(c.rect).adjusted(1, 1, -1, -1), 9, 9);
  QPainterPath top;
  top.addRect(QRectF(c.rect.left(), c.rect.top(), c.rect.width(), kHeaderHeight));
  g.setPen(Qt::NoPen);
  g.setBrush(p::CardHeader);
  g.drawPath(band.intersected(top));
  g.setPen(QPen(p::CardBorder, 1));
  // The half moves the 1 wide line onto the middle of a pixel row; on a whole coordinate,
  // antialiasing would spread it over two rows. For a card at y 48 it fills row 82. QRect::right()
  // is left + width - 1, so the line stops at the inside of the right border.
  g.drawLine(QPointF(c.rect.left() + 1, c.rect.top() + kHeaderHeight + 0.5),
             QPointF(c.rect.right(), c.rect.top() + kHeaderHeight + 0.5));
  // Accent mark left of the centred title.
  g.setBrush(p::Accent);
  g.setPen(Qt::NoPen);
  // 13 + 8 / 2 = 17, half of the 34 high band, so the mark is centred in it.
  g.drawRoundedRect(QRectF(c.rect.left() + 14, c.rect.top() + 13, 8, 8), 2, 2);
}

void DrawLogo(QPainter& g, const QRectF& r) {
  g.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient grad(r.topLeft(), r.bottomRight());
  grad.setColorAt(0, p::Accent);
  grad.setColorAt(1, p::AccentSoft.darker(130));
  g.setPen(Qt::NoPen);
  g.setBrush(grad);
  g.drawRoundedRect(r, r.width() * 0.25, r.width() * 0.25);
  const QRectF m(r.left() + r.width() * 0.27, r.top() + r.height() * 0.15, r.width() * 0.46,
                 r.height() * 0.7);
  // The stroke shrinks with the logo but never below 1, so small icons keep visible lines: a 32
  // wide logo gets about 2.3, a 14 wide one exactly 1.
  const qreal pen = std::max(1.0, r.width() / 14);
  g.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
  g.setBrush(Qt::NoBrush);
  g.drawPath(MouseBody(m));
  g.drawLine(QPointF(m.left() + pen, m.top() + m.height() * 0.42),
             QPointF(m.right() - pen, m.top() + m.height() * 0.42));
  g.drawLine(QPointF(m.center().x(), m.top() + pen),
             QPointF(m.center().x(), m.top() + m.height() * 0.42));
}

void DrawChrome(QPainter& g) {
  // The sidebar ends at x 188, and cards begin at 204. The logo drawn next takes x 20 to 52, left
  // of the title region at 60.
  g.fillRect(QRect(0, 0, 188, kWindowHeight), p::Sidebar);
  g.fillRect(QRect(188, 0, 1, kWindowHeight), p::CardBorder);
  DrawLogo(g, QRectF(20, 19, 32, 32));
  g.setPen(QPen(p::CardBorder, 1));
  // The dividers fall in the gaps that AddCommon leaves below the title, the tabs, the profiles
  // and the reset button. They are fixed numbers and have to follow any move of those groups.
  for (int y : {64, 216, 434, 534}) g.drawLine(QPointF(14, y + 0.5), QPointF(174, y + 0.5));
}

void DrawPreviewSwatch(QPainter& g, const QRect& r, const QColor& colour) {
  g.setRenderHint(QPainter::Antialiasing, true);
  // The opaque panel comes first, so a swatch can be painted over an earlier one, as SwatchImage
  // does.
  Rounded(g, r, 12, QColor(0x10, 0x13, 0x18), p::CardBorder);
  const QPointF c = QRectF(r).center();
  QRadialGradient glow(c, r.width() * 0.5);
  // Both ends of the glow have the same colour and differ only in alpha, so it fades into the dark
  // panel. The ellipse ends at 0.47 of the width, a little before the gradient reaches full
  // transparency at 0.5.
  QColor inner = colour, outer = colour;
  inner.setAlpha(255);
  outer.setAlpha(0);
  glow.setColorAt(0, inner);
  glow.setColorAt(0.62, QColor(colour.red(), colour.green(), colour.blue(), 205));
  glow.setColorAt(1, outer);
  g.setPen(Qt::NoPen);
  g.setBrush(glow);
  g.drawEllipse(c, r.width() * 0.47, r.height() * 0.47);
  // A dark mouse silhouette with its light stripe in the colour.
  const QRectF m(c.x() - 38, c.y() - 72, 76, 144);
  // The silhouette has a fixed size of 76 x 144 while the panel and glow follow r. In the 236 wide
  // region it leaves 80 on either side; a much smaller region would not hold it.
  g.setBrush(QColor(0x15, 0x18, 0x1d));
  g.setPen(QPen(QColor(0x2f, 0x35, 0x3f), 1.5));
  g.drawPath(MouseBody(m));
  g.setPen(QPen(QColor(0x0b, 0x0d, 0x10), 2));
  g.drawLine(QPointF(m.left() + 4, m.top() + 62), QPointF(m.right() - 4, m.top() + 62));
  g.drawLine(QPointF(c.x(), m.top() + 2), QPointF(c.x(), m.top() + 62));
  g.setPen(Qt::NoPen);
  g.setBrush(colour);
  g.drawRoundedRect(QRectF(c.x() - 5, m.top() + 16, 10, 26), 4, 4);
  g.drawRoundedRect(QRectF(c.x() - 16, m.top() + 100, 32, 6), 3, 3);
}

// Paints one control without its label. For controls that can be on or off, Down doubles as the on
// picture: a ticked box, a filled radio dot, a switch with its knob to the right. The switch lists
// every Kind and has no default, so a compiler that checks enum switches can point out a new one.
void DrawRegion(QPainter& g, const Region& r, State s) {
  const QRectF rf(r.rect);
  const Look look = ControlLook(s);
  // Needed for each region, because a DPI cell painted just before has turned antialiasing off.
  g.setRenderHint(QPainter::Antialiasing, true);
  switch (r.kind) {
    case Kind::Text:
    case Kind::Spare:
    case Kind::MousePart:  // drawn with the mouse
      break;
    case Kind::ValueBox:
      // Takes no colour from s, so the box looks the same in each state picture.
      Rounded(g, rf, 6, QColor(0x10, 0x13, 0x18), p::CardBorder);
      break;
    case Kind::Button:
      Rounded(g, rf, 7, look.fill, look.border, look.width);
      break;
    case Kind::Primary: {
      const QColor fill = s == State::Over   ? QColor(0x18, 0x45, 0x6d)
                          : s == State::Down ? QColor(0x0b, 0x24, 0x3a)
                                             : QColor(0x13, 0x36, 0x56);
      Rounded(g, rf, 7, fill, s == State::Normal ? p::AccentSoft : p::Accent,
              s == State::Down ? 2.0 : 1.0);
      break;
    }
    case Kind::Nav:
    case Kind::Profile: {
      const QColor fill = s == State::Over   ? p::Hover
                          : s == State::Down ? p::Pressed
                                             : QColor(0x15, 0x19, 0x1f);
      // With width 0 the border colour is unused; fill is passed only to complete the call.
      Rounded(g, rf, 8, fill, fill, 0);
      if (s == State::Down) {
        g.setPen(Qt::NoPen);
        g.setBrush(p::Accent);
        // The marker keeps 8 free above and below, so it is 22 high on a tab and 20 on a profile
        // button.
        g.drawRoundedRect(QRectF(rf.left() + 3, rf.top() + 8, 3, rf.height() - 16), 1.5, 1.5);
      }
      if (r.kind == Kind::Profile) {  // state dot at the right end
        const QPointF c(rf.right() - 14, rf.center().y());
        g.setPen(QPen(s == State::Normal ? p::Faint : p::Accent, 1.5));
        // A transparent brush leaves just the ring, so the dot is hollow until the button is down.
        g.setBrush(s == State::Down ? p::Accent : Qt::transparent);
        g.drawEllipse(c, 4, 4);
      }
      break;
    }
    case Kind::Minimise:
    case Kind::Close: {
      const bool close = r.kind == Kind::Close;
      QColor fill = p::Window;
      // Normal uses the page's own background, so the button shows only its glyph until the
      // pointer is over it.
      if (s == State::Over) fill = close ? QColor(0x6b, 0x1e, 0x26) : p::Hover;
      if (s == State::Down) fill = close ? QColor(0x45, 0x12, 0x18) : p::Pressed;
      Rounded(g, rf, 7, fill, fill, 0);
      const QColor glyph = s == State::Normal ? QColor(0x9a, 0xa4, 0xb1) : Qt::white;
      g.setPen(QPen(glyph, 1.6, Qt::SolidLine, Qt::RoundCap));
      const QPointF c = rf.center();
      if (close) {
        g.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        g.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
      } else {
        g.drawLine(c + QPointF(-6, 4), c + QPointF(6, 4));
      }
      break;
    }
    case Kind::Slot: {
      Rounded(g, rf, 6, look.fill, look.border, look.width);
      const QPointF c(rf.right() - 14, rf.center().y());
      g.setPen(QPen(s == State::Normal ? p::Muted : p::Accent, 1.6, Qt::SolidLine, Qt::RoundCap,
                    Qt::RoundJoin));
      g.drawLine(c + QPointF(-4, -2), c + QPointF(0, 2));
      g.drawLine(c + QPointF(0, 2), c + QPointF(4, -2));
      break;
    }
    case Kind::Check: {
      Rounded(g, rf, 7, look.fill, look.border, look.width);
      // The box takes x 10 to 24 from the left edge, so a centred label has to be short enough to
      // clear it.
      const QRectF box(rf.left() + 10, rf.center().y() - 7, 14, 14);
      if (s == State::Down) {
        Rounded(g, box, 3, p::Accent, p::Accent, 0);
        CheckMark(g, box.center(), 10, Qt::white, 1.8);
      } else {
        Rounded(g, box, 3, p::Control, s == State::Over ? p::Accent : p::Muted, 1.2);
      }
      break;
    }
    case Kind::Radio: {
      Rounded(g, rf, 7, look.fill, look.border, look.width);
      // Centre 17 and radius 6.5 put the circle in the same column as the check box's square.
      const QPointF c(rf.left() + 17, rf.center().y());
      g.setPen(QPen(s == State::Normal ? p::Muted : p::Accent, 1.4));
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(c, 6.5, 6.5);
      if (s == State::Down) {
        g.setPen(Qt::NoPen);
        g.setBrush(p::Accent);
        g.drawEllipse(c, 3.5, 3.5);
      }
      break;
    }
    case Kind::Switch: {
      const QRectF track(rf.center().x() - 16, rf.center().y() - 8, 32, 16);
      const QColor trackFill = s == State::Down   ? p::Accent
                               : s == State::Over ? QColor(0x4a, 0x55, 0x63)
                                                  : p::Faint;
      Rounded(g, track, 8, trackFill, trackFill, 0);
      // The knob's radius is 6 and its centre lies 8 from the end of the 16 high track, which
      // leaves 2 around it. Over keeps it on the left: it shows a switch that is off.
      const QPointF knob(s == State::Down ? track.right() - 8 : track.left() + 8,
                         track.center().y());
      g.setPen(Qt::NoPen);
      g.setBrush(s == State::Normal ? QColor(0x9a, 0xa4, 0xb1) : Qt::white);
      g.drawEllipse(knob, 6, 6);
      break;
    }
    case Kind::StageButton: {
      const QPointF c = rf.center();
      g.setPen(QPen(s == State::Normal ? p::Faint : p::Accent, 1.5));
      g.setBrush(s == State::Down ? p::Accent : (s == State::Over ? p::Hover : p::Card));
      g.drawEllipse(c, 9, 9);
      g.setFont(DecorFont(11, true));
      g.setPen(s == State::Normal ? p::Muted : Qt::white);
      // The digit comes from arg and is the same in both languages, so it can be part of the
      // picture.
      g.drawText(rf, Qt::AlignCenter, QString::number(r.arg));
      break;
    }
    case Kind::Swatch:
      Rounded(g, rf, 4, look.fill, look.border, look.width);
      break;
    case Kind::DpiCell: {
      // Cells need sharp edges, so the frame is made by filling the whole cell with the edge
      // colour and then all but a 1 wide rim with the fill.
      g.setRenderHint(QPainter::Antialiasing, false);
      const QColor fill = s == State::Over   ? p::Hover
                          : s == State::Down ? p::Pressed
                                             : QColor(0x1f, 0x24, 0x2c);
      const QColor edge = s == State::Normal ? QColor(0x2c, 0x33, 0x3d) : p::Accent;
      g.fillRect(r.rect, edge);
      g.fillRect(r.rect.adjusted(1, 1, -1, -1), fill);
      break;
    }
    case Kind::Step:
      Rounded(g, rf, 5, look.fill, look.border, look.width);
      break;
    case Kind::Chip: {
      Rounded(g, rf, 7, look.fill, look.border, look.width);
      // Translucent black darkens the rim of the dot whatever its colour. The dot itself does not
      // change with the state.
      g.setPen(QPen(QColor(0, 0, 0, 90), 1));
      g.setBrush(CycleColour(r.arg));
      g.drawEllipse(QPointF(rf.left() + 12, rf.center().y()), 5, 5);
      break;
    }
    case Kind::Bar: {
      // Down is the filled bar without a frame; the other states show the empty trough.
      if (s == State::Down) {
        QLinearGradient grad(rf.topLeft(), rf.topRight());
        grad.setColorAt(0, p::AccentSoft);
        grad.setColorAt(1, p::Accent);
        g.setPen(Qt::NoPen);
        g.setBrush(grad);
        g.drawRoundedRect(rf, 5, 5);
      } else {
        Rounded(g, rf, 5, s == State::Over ? p::Hover : QColor(0x10, 0x13, 0x18),
                s == State::Over ? p::Accent : p::ControlBorder);
      }
      break;
    }
    case Kind::Plus:
    case Kind::Minus: {
      Rounded(g, rf, 6, look.fill, look.border, look.width);
      const QPointF c = rf.center();
      g.setPen(QPen(s == State::Normal ? QColor(0xc8, 0xd0, 0xda) : Qt::white, 1.8, Qt::SolidLine,
                    Qt::RoundCap));
      g.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
      // Plus is the minus stroke with an upright one added, so both glyphs keep the same size.
      if (r.kind == Kind::Plus) g.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
      break;
    }
    case Kind::Record: {
      Rounded(g, rf, 7, look.fill, look.border, look.width);
      const QPointF c(rf.left() + 11, rf.center().y());
      g.setPen(Qt::NoPen);
      g.setBrush(s == State::Normal ? QColor(0xa8, 0x3a, 0x3a) : QColor(0xff, 0x4d, 0x4d));
      g.drawEllipse(c, 3.5, 3.5);
      break;
    }
    case Kind::Preview: {
      // The three states carry three different swatches: grey, the first cycle colour and the
      // second. SwatchImage makes the same page in any other colour.
      const QColor c = s == State::Over   ? CycleColour(0)
                       : s == State::Down ? CycleColour(1)
                                          : PreviewGrey;
      DrawPreviewSwatch(g, r.rect, c);
      break;
    }
  }
}

void DrawPageDecor(QPainter& g, Page page) {
  // Has to run after the cards, whose fill would cover it. The colour page has no decoration of
  // this kind.
  const Skin& skin = DefaultSkin();
  if (page == Page::Main) {
    // DPI column heads.
    static const int dpi[12] = {200, 400, 600, 800, 1000, 1200, 1600, 2000, 2400, 3200, 4000, 4800};
    g.setFont(DecorFont(11, true));
    g.setPen(QColor(0x8c, 0x97, 0xa5));
    // Uses the column formula of the cells in AddMainPage: s = 4 puts 1000 at x 544, above the
    // cells with step 4. A change to the count, spacing or order of the steps has to be made in
    // both places.
    for (int s = 0; s < 12; ++s)
      g.drawText(QRect(352 + s * 48, 362, 46, 18), Qt::AlignCenter, QString::number(dpi[s]));
    // Scroll wheel illustration.
    g.setRenderHint(QPainter::Antialiasing, true);
    // Centred at x 830, the middle of the wheel card (716 + 228 / 2).
    const QRectF wheel(812, 192, 36, 72);
    Rounded(g, wheel, 14, QColor(0x20, 0x25, 0x2d), p::ControlBorder, 1.2);
    g.setPen(QPen(p::Faint, 2, Qt::SolidLine, Qt::RoundCap));
    // Gives six grooves, y 206 to 246; the next would be 254.
    for (int y = 206; y <= 250; y += 8) g.drawLine(QPointF(820, y), QPointF(840, y));
    g.setPen(QPen(p::AccentSoft, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arms lie 5 from the tip on the wheel's side: for -1 the tip is at 184 and the arms end
    // at 189, an arrow pointing up. For 1 the tip is at 272 and the arms at 267, pointing down.
    for (int dir : {-1, 1}) {
      const qreal y = dir < 0 ? 184 : 272;
      g.drawLine(QPointF(830 - 6, y - dir * 5), QPointF(830, y));
      g.drawLine(QPointF(830, y), QPointF(830 + 6, y - dir * 5));
    }
  } else if (page == Page::Advanced) {
    // Frames around the macro controls, which the program places inside them.
    for (const ControlBoxSpec& b : skin.boxes) {
      if (b.name == "spare") continue;
      // The frame is 2 larger than the box on each side, so it stays visible around a control that
      // fills the box's rectangle.
      Rounded(g, QRectF(b.rect).adjusted(-2, -2, 2, 2), 4, Qt::black, p::ControlBorder);
    }
  }
}

}  // namespace

// The value must be at least 1: it multiplies both sides in NewImage, and a QImage with a zero
// side is null and cannot be painted on.
void SetImageScale(int scale) {
  imageScale = scale;
}

// Black marks the window's shape and white the corners outside it. Antialiasing leaves grey pixels
// along the curves, so the mask is not strictly two-coloured.
QImage MainMask() {
  QImage img = NewImage(kWindowWidth, kWindowHeight, Qt::white);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(Qt::NoPen);
  g.setBrush(Qt::black);
  g.drawRoundedRect(QRectF(0, 0, kWindowWidth, kWindowHeight), kWindowRadius, kWindowRadius);
  return img;
}

QImage WarningMask() {
  QImage img = NewImage(kWarningWidth, kWarningHeight, Qt::white);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(Qt::NoPen);
  g.setBrush(Qt::black);
  // Uses the same size and radius as the panel in WarningImage, so the outline there follows the
  // mask; change them through the shared constants.
  g.drawRoundedRect(QRectF(0, 0, kWarningWidth, kWarningHeight), kWarningRadius, kWarningRadius);
  return img;
}

// Even rows are dark grey and odd rows stay black, so two neighbouring rows always differ. The
// height is exactly rows * 28, 280 for ten rows, without the extra border line that MenuImage
// adds.
QImage MenuMask(int rows) {
  QImage img = NewImage(kMenuWidth, rows * kMenuRowHeight, Qt::black);
  QPainter g(&img);
  for (int i = 0; i < rows; i += 2)
    g.fillRect(QRect(0, i * kMenuRowHeight, kMenuWidth, kMenuRowHeight), QColor(40, 40, 40));
  return img;
}

// Layers go from back to front: background, chrome, cards, decoration, then controls. Cards are
// opaque, so anything inside them has to be painted later.
QImage PageImage(Page page, State state) {
  const Skin& skin = DefaultSkin();
  QImage img = NewImage(kWindowWidth, kWindowHeight, p::Window);
  QPainter g(&img);
  DrawChrome(g);
  const std::vector<Card>& cards = page == Page::Main       ? skin.mainCards
                                   : page == Page::Advanced ? skin.advancedCards
                                                            : skin.colourCards;
  for (const Card& c : cards) DrawCard(g, c);
  DrawPageDecor(g, page);
  // Key 18 is the last one of the chrome. The chrome exists only in the main layout, so it is
  // taken from there whichever page is painted.
  for (const Region& r : skin.main.regions)
    if (r.key <= 18) DrawRegion(g, r, state);
  if (page == Page::Main) {
    // Drawn once for all six button areas, since their regions paint nothing in the loop that
    // follows.
    DrawMouse(g, state);
    for (const Region& r : skin.main.regions)
      if (r.key > 18) DrawRegion(g, r, state);
  } else {
    // These layouts number their own keys from 0, so no key is skipped here.
    const Layout& l = page == Page::Advanced ? skin.advanced : skin.colour;
    for (const Region& r : l.regions) DrawRegion(g, r, state);
  }
  return img;
}

// Returns a whole colour page in its normal state, in which only the preview differs. Region 32 of
// the colour layout must exist, as the pointer from find is used directly.
QImage SwatchImage(const QColor& colour) {
  QImage img = PageImage(Page::Colour, State::Normal);
  QPainter g(&img);
  DrawPreviewSwatch(g, DefaultSkin().colour.find(32)->rect, colour);
  return img;
}

QImage MenuImage(int rows, bool withSubmenuArrows, State state) {
  const int h = kMenuRowHeight;
  // One extra line holds the bottom border, so ten rows give a height of 281.
  QImage img = NewImage(kMenuWidth, rows * h + 1, p::Card);
  QPainter g(&img);
  for (int i = 0; i < rows; ++i) {
    // Row i fills the 27 lines below its own divider at i * 28, and the 1 wide side borders are
    // left free.
    const QRect row(1, i * h + 1, kMenuWidth - 2, h - 1);
    if (state != State::Normal) {
      g.fillRect(row, state == State::Over ? p::Hover : p::Pressed);
      g.fillRect(QRect(row.left() + 2, row.top() + 5, 3, row.height() - 10), p::Accent);
    }
    // Arrows begin at the seventh row, so a menu of ten has them on rows 6 to 9, and one with six
    // rows or fewer has none.
    if (withSubmenuArrows && i >= 6) {
      g.setRenderHint(QPainter::Antialiasing, true);
      // The half centres the arrow in the row below its divider: 1 + 27 / 2 = 14.5.
      const QPointF c(kMenuWidth - 16, i * h + h / 2.0 + 0.5);
      g.setPen(QPen(state == State::Normal ? p::Muted : p::Accent, 1.6, Qt::SolidLine, Qt::RoundCap,
                    Qt::RoundJoin));
      g.drawLine(c + QPointF(-2, -4), c + QPointF(2, 0));
      g.drawLine(c + QPointF(2, 0), c + QPointF(-2, 4));
      g.setRenderHint(QPainter::Antialiasing, false);
    }
  }
  // Row lines; the line below the last row is the bottom border.
  for (int i = 0; i <= rows; ++i) {
    // The divider above the first arrow row is lighter and sets the two groups apart.
    const bool group = withSubmenuArrows && i == 6;
    g.fillRect(QRect(0, i * h, kMenuWidth, 1),
               i == 0 || i == rows ? p::ControlBorder : (group ? p::Faint : p::CardBorder));
  }
  // The side borders come last and cover the ends of the row dividers.
  g.fillRect(QRect(0, 0, 1, rows * h + 1), p::ControlBorder);
  g.fillRect(QRect(kMenuWidth - 1, 0, 1, rows * h + 1), p::ControlBorder);
  return img;
}

QImage WarningImage(State state) {
  const Skin& skin = DefaultSkin();
  // White remains only outside the rounded panel, in the same corners that WarningMask leaves
  // white.
  QImage img = NewImage(kWarningWidth, kWarningHeight, Qt::white);
  QPainter g(&img);
  Rounded(g, QRectF(0, 0, kWarningWidth, kWarningHeight), kWarningRadius, p::CardHeader,
          QColor(0x4f, 0x5a, 0x68), 2.0);
  // Attention mark above the message.
  const QPointF c(kWarningWidth / 2.0, 26);
  // The disc spans y 15 to 37 and so stays clear of the message region, which starts at 48.
  g.setPen(Qt::NoPen);
  g.setBrush(p::Accent);
  g.drawEllipse(c, 11, 11);
  g.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(c + QPointF(0, -5), c + QPointF(0, 2));
  // With the round cap, a single point becomes a dot as wide as the pen, 2.2.
  g.drawPoint(c + QPointF(0, 6));
  for (const Region& r : skin.warning.regions) DrawRegion(g, r, state);
  return img;
}

QImage AppIcon(int size) {
  // Size is in real pixels and imageScale plays no part. Unlike the other pictures this one has an
  // alpha channel, and it must start out transparent because a new QImage holds undefined pixels.
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter g(&img);
  // A sixteenth of the size stays free on each side: an icon of 256 has a margin of 16 and a logo
  // of 224.
  const qreal m = size / 16.0;
  DrawLogo(g, QRectF(m, m, size - 2 * m, size - 2 * m));
  return img;
}

}  // namespace skingen
