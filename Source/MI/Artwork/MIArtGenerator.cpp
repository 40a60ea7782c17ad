// Draws every picture of the interface from simple geometry and writes them, with the Qt
// resource list that names them, into one folder: MIArtGenerator <folder>. The build runs
// it and compiles the list into the widgets library. Cursor pictures carry their hot spot
// as the PNG text "HotSpot" ("x,y" from the top left).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "Source/MI/Timeline/MIArtNames.h"

namespace {

// One picture to make. A hotX of zero or more marks a cursor: DrawArt then draws it as one, and
// main writes its hot spot. Plain pictures keep -1.
struct Art {
  std::string name;
  int width;
  int height;
  int hotX = -1;
  int hotY = -1;
};

std::vector<Art> AllArt() {
  std::vector<Art> all;
// Each list macro is handed a macro to apply to its entries, so the names and sizes stay in one
// header. The field argument is not needed here. Cursors give a hot spot instead of a size, since
// they share one square size.
#define MI_GEN_FIELD(field, name, w, h) all.push_back({name, w, h});
#define MI_GEN_NAMED(name, w, h) all.push_back({name, w, h});
#define MI_GEN_CURSOR(name, x, y) all.push_back({name, kMIArtCursorSize, kMIArtCursorSize, x, y});
  MI_ART_BUNDLE_IMAGES(MI_GEN_FIELD)
  MI_ART_NAMED_IMAGES(MI_GEN_NAMED)
  MI_ART_CURSOR_IMAGES(MI_GEN_CURSOR)
#undef MI_GEN_FIELD
#undef MI_GEN_NAMED
#undef MI_GEN_CURSOR
  return all;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const char* suffix) {
  const std::string x(suffix);
  // The size test comes first because the unsigned subtraction would wrap round for a name shorter
  // than the suffix.
  return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The colour of an object kind in the title bars.
QColor KindColor(const std::string& name) {
  if (Contains(name, "_audio_"))
    return QColor(86, 168, 96);
  if (Contains(name, "_midi_"))
    return QColor(222, 150, 60);
  if (Contains(name, "_txt_"))
    return QColor(150, 100, 190);
  if (Contains(name, "_video_"))
    return QColor(70, 120, 200);
  if (Contains(name, "_group_"))
    return QColor(140, 140, 150);
  return QColor(60, 160, 160);  // processors
}

// A filled shape with a white rim, readable on any background (cursors).
void Outlined(QPainter& p, const QPainterPath& path, const QColor& fill = Qt::black) {
  p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

// The last point is joined to the first, so callers list each corner once.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  path.closeSubpath();
  return path;
}

// An arrow from the centre of a 16-pixel square towards a direction (dx, dy).
QPainterPath Arrow(double dx, double dy) {
  const double c = 8.0;
  // Arrow(0, -1) has its tip at (8, 1), the base of its head at y 6 and its tail at y 15.
  const double tipX = c + dx * 7.0, tipY = c + dy * 7.0;
  const double baseX = c + dx * 2.0, baseY = c + dy * 2.0;
  const double tailX = c - dx * 7.0, tailY = c - dy * 7.0;
  // The direction turned by a quarter gives the sideways offsets: 2 to each side for the shaft, 5
  // for the head. For Arrow(0, -1) the head runs from x 3 to 13 and the shaft from 6 to 10.
  const double nx = -dy, ny = dx;
  return Polygon({{tipX, tipY},
                  {baseX + nx * 5.0, baseY + ny * 5.0},
                  {baseX + nx * 2.0, baseY + ny * 2.0},
                  {tailX + nx * 2.0, tailY + ny * 2.0},
                  {tailX - nx * 2.0, tailY - ny * 2.0},
                  {baseX - nx * 2.0, baseY - ny * 2.0},
                  {baseX - nx * 5.0, baseY - ny * 5.0}});
}

void DrawShadow(QPainter& p, const std::string& name, int w, int h) {
  // Darkest next to the object, fading outwards; the object lies towards (ox, oy).
  double ox = 0.0, oy = 0.0;
  // An axis left at zero does not fade, so side pieces fade across one axis only and corner pieces
  // across both.
  if (Contains(name, "gauche"))
    ox = 1.0;
  else if (Contains(name, "droite"))
    ox = -1.0;
  else if (Contains(name, "bas_"))
    oy = -1.0;
  else if (name == "ombr_ext_sup_g")
    ox = 1.0, oy = 1.0;
  else if (name == "ombr_ext_sup_d")
    ox = -1.0, oy = 1.0;
  else if (name == "ombr_ext_inf_g")
    ox = 1.0, oy = -1.0;
  else if (name == "ombr_ext_inf_d")
    ox = -1.0, oy = -1.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are sampled at their centres. With w 4 and ox 1 the values are 0.125, 0.375, 0.625
      // and 0.875; with ox -1 they run the other way.
      const double fx = ox > 0 ? (x + 0.5) / w : ox < 0 ? 1.0 - (x + 0.5) / w : 1.0;
      const double fy = oy > 0 ? (y + 0.5) / h : oy < 0 ? 1.0 - (y + 0.5) / h : 1.0;
      // The light comes from the upper left: the shadow falls to the lower right, so the
      // left pieces stay faint and the top-right one starts a little below the top.
      double strength = ox > 0 ? 0.3 : 1.0;
      if (name == "ombr_ext_sup_d")
        strength *= (y + 0.5) / h;
      // Squaring the product makes the shadow drop off faster than a straight fade: half way
      // across at full strength gives 110 * 0.25, cut to 27. The factors stay at or below 1, so
      // alpha never passes 110.
      const int alpha = static_cast<int>(110.0 * strength * fx * fy * fx * fy);
      p.fillRect(x, y, 1, 1, QColor(0, 0, 0, alpha));
    }
}

void DrawTitleBar(QPainter& p, const std::string& name, int w, int h) {
  QColor base = KindColor(name);
  // Off pieces keep the hue with a quarter of the saturation and a little more brightness, held to
  // 255. Negative pieces invert each channel: the audio green (86, 168, 96) becomes (169, 87,
  // 159).
  if (StartsWith(name, "bar_off_"))
    base = QColor::fromHsv(base.hue(), base.saturation() / 4, std::min(255, base.value() + 30));
  else if (StartsWith(name, "bar_neg_"))
    base = QColor(255 - base.red(), 255 - base.green(), 255 - base.blue());
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0.0, base.lighter(135));
  g.setColorAt(1.0, base.darker(115));
  QPainterPath path;
  const bool left = EndsWith(name, "_g");
  const bool right = EndsWith(name, "_d");
  // The outer pieces round their top corner; the centre piece is stretched between them.
  if (left) {
    path.moveTo(w, 0);
    path.lineTo(5, 0);
    // The control point is the corner itself, so the curve leaves along the top edge and meets the
    // side 5 pixels down. The bottom corner stays square.
    path.quadTo(0, 0, 0, 5);
    path.lineTo(0, h);
    path.lineTo(w, h);
  } else if (right) {
    path.moveTo(0, 0);
    path.lineTo(w - 5, 0);
    path.quadTo(w, 0, w, 5);
    path.lineTo(w, h);
    path.lineTo(0, h);
  } else {
    path.addRect(0, 0, w, h);
  }
  path.closeSubpath();
  p.fillPath(path, g);
  p.fillRect(QRect(0, h - 1, w, 1), base.darker(160));
  // The highlight on the second row starts or stops 4 pixels short of a rounded corner, so that it
  // does not paint outside the shape. A left piece 10 wide gets it from x 4 to 9.
  p.fillRect(QRect(left ? 4 : 0, 1, w - (left ? 4 : 0) - (right ? 4 : 0), 1), QColor(255, 255, 255, 90));
}

void DrawButtonBase(QPainter& p, int w, int h, const QColor& color) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0.0, color.lighter(130));
  g.setColorAt(1.0, color.darker(120));
  p.setPen(QPen(color.darker(170), 1.0));
  p.setBrush(g);
  // The half-pixel inset keeps the whole one-pixel outline inside the picture. The corner radii
  // grow with the size: a width of 32 gives 6.4.
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), w / 5.0, h / 5.0);
}

// Glyphs have fixed coordinates laid out around (16, 16) and do not scale with the button. A word
// matched by no branch draws nothing, and the button is left blank without an error.
void DrawTransportGlyph(QPainter& p, const std::string& what, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  if (what == "play") {
    p.drawPath(Polygon({{11, 8}, {24, 16}, {11, 24}}));
  } else if (what == "pause") {
    p.drawRect(QRectF(10, 9, 4, 14));
    p.drawRect(QRectF(18, 9, 4, 14));
  } else if (what == "stop") {
    p.drawRect(QRectF(10, 10, 12, 12));
  } else if (what == "record") {
    // Recording is red in both states, so the ink is replaced here.
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(QPointF(16, 16), 7, 7);
  } else if (what == "back") {
    p.drawPath(Polygon({{16, 9}, {8, 16}, {16, 23}}));
    p.drawPath(Polygon({{24, 9}, {16, 16}, {24, 23}}));
  } else if (what == "forward") {
    p.drawPath(Polygon({{8, 9}, {16, 16}, {8, 23}}));
    p.drawPath(Polygon({{16, 9}, {24, 16}, {16, 23}}));
  } else if (what == "loop") {
    // The ring needs a pen and no fill, the arrowhead a fill and no pen, so both are switched
    // between the two.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.5));
    p.drawRoundedRect(QRectF(8, 10, 16, 12), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(Polygon({{18, 6}, {23, 10}, {18, 14}}));
  } else if (what == "mark") {
    p.drawRect(QRectF(10, 7, 2, 18));
    p.drawPath(Polygon({{12, 7}, {23, 11}, {12, 15}}));
  } else if (what == "micro") {
    p.drawRoundedRect(QRectF(13, 6, 6, 12), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.5));
    // Angles are in sixteenths of a degree, counted anticlockwise from the right. Half a turn from
    // 180 degrees gives the lower half of the circle, which ends at y 22 where the stem begins.
    p.drawArc(QRectF(10, 10, 12, 12), 180 * 16, 180 * 16);
    p.drawLine(QPointF(16, 22), QPointF(16, 26));
  } else if (what == "midi") {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.5));
    p.drawEllipse(QPointF(16, 16), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 5; ++i) {
      // The angles run from 0.15 to 0.85 of a half turn, which spreads the five dots evenly from
      // left to right over an arch. The middle one, i = 2, lies at (16, 13).
      const double a = std::numbers::pi * (0.15 + 0.175 * i);
      p.drawEllipse(QPointF(16 - 5 * std::cos(a), 16 - 5 * std::sin(a) + 2), 1.2, 1.2);
    }
  } else if (what == "camera") {
    p.drawRoundedRect(QRectF(7, 11, 14, 11), 2, 2);
    p.drawPath(Polygon({{21, 14}, {26, 11}, {26, 22}, {21, 19}}));
  } else if (what == "text") {
    p.drawRect(QRectF(9, 8, 14, 3));
    p.drawRect(QRectF(14.5, 8, 3, 16));
  }
}

void DrawLocator(QPainter& p, const std::string& name, int w, int h) {
  QColor color(100, 100, 100);
  // The first matching word decides the colour, and a name with none of them stays grey.
  if (Contains(name, "play") || Contains(name, "bleu"))
    color = QColor(0, 0, 255);
  else if (Contains(name, "start") || Contains(name, "vert"))
    color = QColor(0, 160, 0);
  else if (Contains(name, "end") || Contains(name, "rouge"))
    color = QColor(220, 0, 0);
  else if (Contains(name, "noir"))
    color = Qt::black;
  p.setPen(QPen(color.darker(150), 1.0));
  p.setBrush(color);
  // Triangles end here; the house shape and its white mark are for the other locators.
  if (StartsWith(name, "triangle_")) {
    p.drawPath(Polygon({{0.5, h - 0.5}, {w / 2.0, 0.5}, {w - 0.5, h - 0.5}}));
    return;
  }
  // A house shape pointing up at the position; the left and right locators carry a flag
  // on their own side.
  p.drawPath(Polygon({{w / 2.0, 0.5}, {w - 0.5, 4.5}, {w - 0.5, h - 0.5}, {0.5, h - 0.5}, {0.5, 4.5}}));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // These are whole names, so any other locator is drawn without a mark.
  if (name == "locatstart")
    p.drawRect(QRectF(w / 2.0, 5, 3, 4));
  else if (name == "locatend")
    p.drawRect(QRectF(w / 2.0 - 3, 5, 3, 4));
  else if (name == "locatplay")
    p.drawEllipse(QPointF(w / 2.0, 7), 1.8, 1.8);
}

void DrawZoomButton(QPainter& p, const std::string& name, int w, int h) {
  // The colour word in the name selects the pressed look, which also turns the sign white.
  const bool pressed = Contains(name, "bleu");
  DrawButtonBase(p, w, h, pressed ? QColor(80, 130, 220) : QColor(190, 190, 190));
  const QColor ink = pressed ? Qt::white : QColor(40, 40, 40);
  const double cx = w / 2.0, cy = h / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRect(QRectF(cx - 3, cy - 0.75, 6, 1.5));
  // The level bar drawn above serves both signs; the plus adds an upright one through the same
  // centre.
  if (StartsWith(name, "bt+"))
    p.drawRect(QRectF(cx - 0.75, cy - 3, 1.5, 6));
}

void DrawHand(QPainter& p, const std::string& name) {
  QPainterPath palm;
  palm.addRoundedRect(QRectF(4, 5, 9, 9), 3, 3);
  if (StartsWith(name, "curhndpoint")) {
    // A palm and one finger towards the hot spot.
    const std::string dir = name.substr(std::string("curhndpoint").size());
    QPainterPath finger;
    if (dir == "down")
      finger.addRoundedRect(QRectF(10.5, 10, 3, 6), 1.5, 1.5);
    else if (dir == "up")
      finger.addRoundedRect(QRectF(2.5, 0, 3, 7), 1.5, 1.5);
    else if (dir == "right")
      finger.addRoundedRect(QRectF(10, 10.5, 6, 3), 1.5, 1.5);
    else if (dir == "left")
      finger.addRoundedRect(QRectF(0, 10.5, 6, 3), 1.5, 1.5);
    else if (dir == "rightup")
      finger.addPolygon(QPolygonF({QPointF(15.5, 0.5), QPointF(12, 8), QPointF(8, 5)}));
    else
      finger.addPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(8, 5), QPointF(4, 8)}));
    // Palm and finger are merged first so that no line is drawn where they meet. The white rim is
    // 1.5 wide and the black line over it 1.0, which leaves a thin light edge on the outside.
    Outlined(p, palm.united(finger), Qt::white);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(palm.united(finger));
    return;
  }
  // Every other hand that reaches this point is drawn closed.
  const bool open = name == "curhndopen";
  QPainterPath hand = palm;
  for (int i = 0; i < 4; ++i) {
    QPainterPath f;
    // The fingers start at x 4.2, 6.5, 8.8 and 11.1. Open ones run from y 1 and closed ones from
    // 3.5, but both end at 7, inside the palm that begins at 5, so the merged outline has no gap.
    f.addRoundedRect(QRectF(4.2 + 2.3 * i, open ? 1 : 3.5, 2.2, open ? 6 : 3.5), 1.1, 1.1);
    hand = hand.united(f);
  }
  p.setPen(QPen(Qt::black, 1.0));
  p.setBrush(Qt::white);
  p.drawPath(hand);
  if (name == "curhndclosedplus") {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(11, 13, 5, 1.5));
    p.drawRect(QRectF(12.75, 11.25, 1.5, 5));
  }
}

// Shapes are laid out for a 16-pixel square. A cursor name matched by no branch ends as the plain
// text beam, so it does not reach the error in DrawArt.
void DrawCursor(QPainter& p, const std::string& name) {
  if (StartsWith(name, "curhnd")) {
    DrawHand(p, name);
    return;
  }
  if (name == "uparrow")
    return Outlined(p, Arrow(0, -1));
  if (name == "downarrow")
    return Outlined(p, Arrow(0, 1));
  if (name == "leftarrow")
    return Outlined(p, Arrow(-1, 0));
  if (name == "rightarrow")
    return Outlined(p, Arrow(1, 0));
  // Merging the four arrows gives one outline, so the white rim does not cross the middle.
  if (name == "move")
    return Outlined(p, Arrow(1, 0).united(Arrow(-1, 0)).united(Arrow(0, 1)).united(Arrow(0, -1)));
  QPainterPath beam;
  beam.addRect(QRectF(7.25, 2, 1.5, 12));
  beam.addRect(QRectF(5, 1, 6, 1.5));
  beam.addRect(QRectF(5, 13.5, 6, 1.5));
  if (name == "cursorstretchleft" || name == "cursorstretchright") {
    // The right form mirrors the left about x 8: the tip moves from 3 to 13 and the bar from 0 to
    // 14. The arrow points at the bar.
    const bool left = name == "cursorstretchleft";
    QPainterPath bar;
    bar.addRect(QRectF(left ? 0 : 14, 2, 2, 12));
    QPainterPath arrow = left ? Polygon({{3, 8}, {8, 4}, {8, 6.5}, {13, 6.5}, {13, 9.5}, {8, 9.5}, {8, 12}})
                              : Polygon({{13, 8}, {8, 4}, {8, 6.5}, {3, 6.5}, {3, 9.5}, {8, 9.5}, {8, 12}});
    return Outlined(p, bar.united(arrow));
  }
  if (name == "cursortrimleft" || name == "cursortrimright") {
    const bool left = name == "cursortrimleft";
    QPainterPath bracket;
    bracket.addRect(QRectF(7.25, 1, 1.5, 14));
    // Both forms include the upright from 7.25 to 8.75. The short arms reach to 12.25 on the left
    // form and back to 3.75 on the right one, away from the arrow.
    bracket.addRect(QRectF(left ? 7.25 : 3.75, 1, 5, 1.5));
    bracket.addRect(QRectF(left ? 7.25 : 3.75, 13.5, 5, 1.5));
    QPainterPath arrow = left ? Polygon({{1, 8}, {5, 5}, {5, 11}}) : Polygon({{15, 8}, {11, 5}, {11, 11}});
    return Outlined(p, bracket.united(arrow));
  }
  // The triangles are added to the beam's own outline, one on the side named or one on each side
  // for the extending caret.
  if (name == "cursorleftcarret")
    beam = beam.united(Polygon({{1, 8}, {5, 5.5}, {5, 10.5}}));
  else if (name == "cursorrightcarret")
    beam = beam.united(Polygon({{15, 8}, {11, 5.5}, {11, 10.5}}));
  else if (name == "cursorextendcarret")
    beam = beam.united(Polygon({{1, 8}, {5, 5.5}, {5, 10.5}})).united(Polygon({{15, 8}, {11, 5.5}, {11, 10.5}}));
  Outlined(p, beam);
}

// Chooses the drawing by name, the first match winning, so a longer prefix has to be tested before
// a shorter one that it contains. Each picture gets a fresh painter from main, so pens and brushes
// set here do not leak into the next.
void DrawArt(QPainter& p, const Art& art) {
  const std::string& n = art.name;
  const int w = art.width, h = art.height;
  if (art.hotX >= 0) {
    DrawCursor(p, n);
  } else if (StartsWith(n, "ombr_ext_")) {
    DrawShadow(p, n, w, h);
  } else if (StartsWith(n, "ombr_int_")) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, QColor(0, 0, 0, 0));
    g.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.fillRect(QRect(0, 0, w, h), g);
  } else if (StartsWith(n, "handle_")) {
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(QColor(120, 120, 120));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 2, 2);
    p.setPen(QPen(QColor(220, 220, 220), 1.0));
    // Grip lines cross the handle at every third pixel along its longer side; a square one counts
    // as tall. For a width of 12 they stand at 4 and 7. The added half centres the one-pixel pen
    // on a pixel.
    if (w > h)
      for (int x = 4; x < w - 3; x += 3)
        p.drawLine(QPointF(x + 0.5, 1.5), QPointF(x + 0.5, h - 1.5));
    else
      for (int y = 4; y < h - 3; y += 3)
        p.drawLine(QPointF(1.5, y + 0.5), QPointF(w - 1.5, y + 0.5));
  } else if (n == "lock") {
    p.setPen(QPen(QColor(60, 60, 60), 2.0));
    p.setBrush(Qt::NoBrush);
    // The arc is the upper half of its ellipse and ends at y 5.5, where the two straight sides
    // take over. The body is drawn last and covers their lower ends.
    p.drawArc(QRectF(2.5, 1, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(2.5, 5.5), QPointF(2.5, 7));
    p.drawLine(QPointF(9.5, 5.5), QPointF(9.5, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 160, 40));
    p.drawRoundedRect(QRectF(0.5, 6.5, 11, 7), 1.5, 1.5);
  } else if (StartsWith(n, "bar_resizing_")) {
    // This prefix is tested ahead of "bar_", which would match these names too and draw them as
    // title bars.
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, QColor(200, 200, 200));
    g.setColorAt(1.0, QColor(130, 130, 130));
    p.fillRect(QRect(0, 0, w, h), g);
    p.fillRect(QRect(0, h / 2, w, 1), QColor(90, 90, 90));
  } else if (StartsWith(n, "bar_")) {
    DrawTitleBar(p, n, w, h);
  } else if (n == "bt_right_expan" || n == "bt_down_expan") {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawPath(n == "bt_right_expan" ? Polygon({{4, 2.5}, {11, 7}, {4, 11.5}}) : Polygon({{2.5, 4}, {11.5, 4}, {7, 11}}));
  } else if (StartsWith(n, "bt_on") || StartsWith(n, "bt_off")) {
    const bool on = StartsWith(n, "bt_on");
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(on ? QColor(70, 200, 70) : QColor(150, 150, 150));
    p.drawEllipse(QRectF(1.5, 1.5, w - 3.0, h - 3.0));
    if (EndsWith(n, "_reglage")) {
      p.setPen(QPen(Qt::white, 1.5));
      p.drawLine(QPointF(4.5, 5), QPointF(9.5, 5));
      p.drawLine(QPointF(4.5, 7), QPointF(9.5, 7));
      p.drawLine(QPointF(4.5, 9), QPointF(9.5, 9));
    }
  } else if (StartsWith(n, "playbar_button_")) {
    const bool on = EndsWith(n, "_on");
    // The prefix is 15 characters long and the state follows the last underscore. In
    // "playbar_button_play_on" that underscore is at 19, so 4 characters are taken: "play".
    const std::string what = n.substr(15, n.rfind('_') - 15);
    DrawButtonBase(p, w, h, on ? QColor(90, 140, 230) : QColor(200, 200, 200));
    DrawTransportGlyph(p, what, on ? Qt::white : QColor(40, 40, 40));
  } else if (n == "RVbackground") {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, QColor(70, 72, 80));
    g.setColorAt(1.0, QColor(40, 42, 48));
    p.fillRect(QRect(0, 0, w, h), g);
  } else if (StartsWith(n, "RVboite_txt_")) {
    p.fillRect(QRect(0, 0, w, h), QColor(20, 30, 25));
    p.fillRect(QRect(0, 0, w, 1), QColor(150, 150, 150));
    p.fillRect(QRect(0, h - 1, w, 1), QColor(150, 150, 150));
    // Only the end pieces get a side edge, so that pieces set next to each other show one unbroken
    // frame.
    if (EndsWith(n, "_g"))
      p.fillRect(QRect(0, 0, 1, h), QColor(150, 150, 150));
    if (EndsWith(n, "_d"))
      p.fillRect(QRect(w - 1, 0, 1, h), QColor(150, 150, 150));
  } else if (n == "RVlogo_zarp") {
    p.setPen(QPen(QColor(230, 180, 40), 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, w - 8.0, h - 8.0));
    QPainterPath wave;
    wave.moveTo(10, h / 2.0);
    // The control points lie near the top and then near the bottom, which bends the line up first
    // and down after.
    wave.cubicTo(18, 8, 30, h - 8.0, w - 10.0, h / 2.0);
    p.drawPath(wave);
  } else if (n == "Vexlorin") {
    DrawButtonBase(p, w, h, QColor(60, 90, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    // Odd bars start 4 lower and are 8 shorter, so all of them share the same middle: even ones
    // run from 8 to h - 8, odd ones from 12 to h - 12.
    for (int i = 0; i < 6; ++i)
      p.drawRect(QRectF(12 + 12 * i, 8 + (i % 2) * 4, 6, h - 16.0 - (i % 2) * 8));
  } else if (n == "RulerDottedLine") {
    for (int y = 0; y < h; y += 2)
      p.fillRect(QRect(w / 2, y, 1, 1), Qt::black);
  } else if (StartsWith(n, "locat") || StartsWith(n, "triangle_")) {
    DrawLocator(p, n, w, h);
  } else if (StartsWith(n, "bt+_") || StartsWith(n, "bt-_")) {
    DrawZoomButton(p, n, w, h);
  } else {
    // A name listed without a drawing ends the run with a failure, before its picture or the
    // resource list is written.
    std::fprintf(stderr, "MIArtGenerator: no drawing for %s\n", n.c_str());
    std::exit(1);
  }
}

}  // namespace

// Returns 2 for wrong arguments, 1 when something cannot be made or written, and 0 on success,
// also when the list was already up to date.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MIArtGenerator <output folder>\n");
    return 2;
  }
  // Qt picks its platform when the application object is built, so this has to come first. The
  // offscreen one needs no display, and the last argument overrides a value already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // An existing folder counts as success, so repeated runs into the same place work.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "MIArtGenerator: cannot make %s\n", argv[1]);
    return 1;
  }
  QString list = QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/art\">\n");
  for (const Art& art : AllArt()) {
    QImage image(art.width, art.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and whatever the drawing leaves untouched must be
    // clear.
    image.fill(Qt::transparent);
    {
      // The painter lives in its own block so that it has finished with the image before text is
      // set and the file is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      DrawArt(painter, art);
    }
    if (art.hotX >= 0)
      image.setText(QStringLiteral("HotSpot"), QStringLiteral("%1,%2").arg(art.hotX).arg(art.hotY));
    const QString file = QString::fromStdString(art.name) + QStringLiteral(".png");
    // Stopping here leaves the earlier list in place, so it never names a picture from a run that
    // failed.
    if (!image.save(folder + QLatin1Char('/') + file, "PNG")) {
      std::fprintf(stderr, "MIArtGenerator: cannot write %s\n", art.name.c_str());
      return 1;
    }
    list += QStringLiteral("  <file>") + file + QStringLiteral("</file>\n");
  }
  list += QStringLiteral("</qresource>\n</RCC>\n");
  // The list is replaced only when it changes, so that rcc and the library rebuild only then.
  const QString listPath = folder + QStringLiteral("/MIArt.qrc");
  QFile old(listPath);
  // A missing list fails to open and falls through to be written. The pictures themselves have
  // been saved again by now in either case.
  if (old.open(QIODevice::ReadOnly) && QString::fromUtf8(old.readAll()) == list)
    return 0;
  old.close();
  QFile out(listPath);
  // Truncating drops the old text, which may be longer than the new. A failed write returns -1.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(list.toUtf8()) < 0) {
    std::fprintf(stderr, "MIArtGenerator: cannot write the resource list\n");
    return 1;
  }
  return 0;
}
