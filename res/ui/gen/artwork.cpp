/*
 * Each picture is drawn with QPainter onto its own new image, and the images are returned with
 * their relative paths. icons() and skin_images() build their lists by calling the helpers in the
 * anonymous namespace. Those helpers share a small colour palette and the basic routines blank,
 * rounded_tile and draw_handset. Every helper opens a painter on its own image, so no painter
 * state passes from one picture to the next.
 */
#include "res/ui/gen/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace tvx::res::gen {

namespace {

const QColor kBlue(0x2f, 0x6f, 0xb3);
const QColor kDarkBlue(0x1d, 0x3f, 0x6e);
const QColor kGreen(0x2e, 0xa0, 0x43);
const QColor kRed(0xd0, 0x3a, 0x2f);
const QColor kGold(0xe8, 0xb0, 0x20);
const QColor kGrey(0x60, 0x68, 0x70);

// A new QImage's pixels are not initialised, so the fill gives every picture a fully transparent
// background. The premultiplied ARGB format keeps the alpha channel that antialiased edges need.
QImage blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A telephone handset lying across a square of side `size`, centred at `centre`,
// turned by `angle` degrees.
void draw_handset(QPainter& p, QPointF centre, double size, double angle, const QColor& colour) {
  // save and restore keep this translate and rotate from reaching the caller's later drawing. This
  // matters in banner, which draws text after the handset.
  p.save();
  p.translate(centre);
  p.rotate(angle);
  // The path is laid out from -s to s around the origin before rotation. For example, size 40
  // gives s 20, so the handle runs from (-20, -5) to (20, -5) and bows up to a control point at y
  // -15.
  const double s = size / 2.0;
  QPainterPath path;
  path.moveTo(-s, -s * 0.25);
  path.quadTo(0, -s * 0.75, s, -s * 0.25);  // the handle
  path.lineTo(s, s * 0.2);
  path.lineTo(s * 0.55, s * 0.35);
  path.lineTo(s * 0.5, s * 0.05);
  path.quadTo(0, -s * 0.15, -s * 0.5, s * 0.05);
  path.lineTo(-s * 0.55, s * 0.35);
  path.lineTo(-s, s * 0.2);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(path);
  p.restore();
}

void rounded_tile(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  // The outline is a 1-pixel pen in a darker shade of the bottom colour, which gives the tile a
  // visible edge against the background.
  p.setPen(QPen(bottom.darker(130), 1.0));
  p.setBrush(fill);
  // Each corner radius is 18% of its side, so a 59-pixel tile gets corners of about 10.6 pixels.
  p.drawRoundedRect(r, r.width() * 0.18, r.height() * 0.18);
}

QImage main_icon() {
  QImage image = blank(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The rectangle spans 2.5 to 61.5, which puts its 1-pixel outline on pixel centres. The edge
  // then covers whole pixels 2 to 61 inside the 64-pixel image.
  rounded_tile(p, QRectF(2.5, 2.5, 59, 59), kBlue.lighter(140), kDarkBlue);
  draw_handset(p, QPointF(32, 30), 40, -30, Qt::white);
  // Three waves of sound.
  p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double r = 8.0 + 6.0 * i;
    // Qt arc angles are in sixteenths of a degree. A start of 0 with a span of 90 draws the
    // upper-right quarter of each circle around (40, 46), at radii 8, 14 and 20.
    p.drawArc(QRectF(40 - r, 46 - r, 2 * r, 2 * r), 0 * 16, 90 * 16);
  }
  return image;
}

QImage extension_icon() {
  QImage image = blank(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawEllipse(QRectF(10, 3, 12, 12));
  QPainterPath body;
  body.moveTo(4, 30);
  // The cubic's control points rise to y 17, so the curve from (4, 30) to (28, 30) bulges upwards
  // into shoulders. closeSubpath then adds the flat base.
  body.cubicTo(4, 17, 28, 17, 28, 30);
  body.closeSubpath();
  p.drawPath(body);
  return image;
}

QImage hardware_icon() {
  QImage image = blank(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A microphone on a stand.
  p.setPen(Qt::NoPen);
  p.setBrush(kGrey);
  p.drawRoundedRect(QRectF(11, 2, 10, 17), 5, 5);
  p.setPen(QPen(kGrey, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // A start of 180 degrees with a span of 180 sweeps counter-clockwise from the left point through
  // the bottom to the right point. This draws the lower half-ring that cradles the capsule.
  p.drawArc(QRectF(7, 6, 18, 17), 180 * 16, 180 * 16);
  p.drawLine(QPointF(16, 23), QPointF(16, 28));
  p.drawLine(QPointF(10, 29), QPointF(22, 29));
  return image;
}

QImage gear(int size, const QColor& colour) {
  QImage image = blank(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double c = size / 2.0;
  const double outer = size * 0.47;
  const double inner = size * 0.36;
  QPainterPath teeth;
  constexpr int kTeeth = 8;
  // There are 16 arcs of pi/8 each. Even-numbered arcs lie at the outer radius (teeth) and
  // odd-numbered ones at the inner radius (gaps). Consecutive arcs share an angle but not a
  // radius, so each lineTo between them becomes a radial flank.
  for (int i = 0; i < kTeeth * 2; ++i) {
    // The half-step offset centres tooth 0 on the positive x axis, spanning -11.25 to 11.25
    // degrees.
    const double a0 = (i - 0.5) * std::numbers::pi / kTeeth;
    const double a1 = (i + 0.5) * std::numbers::pi / kTeeth;
    const double r = i % 2 == 0 ? outer : inner;
    const QPointF from(c + r * std::cos(a0), c + r * std::sin(a0));
    const QPointF to(c + r * std::cos(a1), c + r * std::sin(a1));
    if (i == 0) teeth.moveTo(from); else teeth.lineTo(from);
    teeth.lineTo(to);
  }
  teeth.closeSubpath();
  teeth.addEllipse(QPointF(c, c), size * 0.14, size * 0.14);
  // With odd-even filling, the centre ellipse (radius 4.48 at size 32) is cut out of the gear as a
  // hole.
  teeth.setFillRule(Qt::OddEvenFill);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(teeth);
  return image;
}

QImage configure_icon() {
  QImage image = gear(32, kBlue);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The gold gear is drawn at 32 pixels and scaled down into the 18-pixel square at the
  // lower-right corner, overlapping the blue gear.
  p.drawImage(QRectF(14, 14, 18, 18), gear(32, kGold));
  return image;
}

QImage banner() {
  // 120 x 30 dialog units at 96 dpi.
  QImage image(180, 49, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 180, 49);
  sky.setColorAt(0, QColor(0x23, 0x4d, 0x86));
  sky.setColorAt(1, QColor(0x4f, 0x8f, 0xcf));
  p.fillRect(image.rect(), sky);
  // A wave of sound running across.
  QPainterPath wave;
  for (int x = 0; x <= 180; ++x) {
    // The sine has a period of about 56.5 pixels and an amplitude of 6 around baseline 38. A
    // Gaussian envelope centred at x 120 scales it: at x 0 the factor is exp(-4), about 0.018, so
    // the left end is nearly flat.
    const double y = 38 + 6 * std::sin(x / 9.0) * std::exp(-std::pow((x - 120) / 60.0, 2));
    if (x == 0) wave.moveTo(x, y); else wave.lineTo(x, y);
  }
  p.setPen(QPen(QColor(255, 255, 255, 110), 2));
  p.drawPath(wave);
  draw_handset(p, QPointF(22, 22), 26, -30, QColor(255, 255, 255, 230));
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(17);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(42, 4, 136, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KDR Z28"));
  // The small font is copied from title so that it keeps the same family and changes only its size
  // and weight.
  QFont small = title;
  small.setPixelSize(9);
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRectF(43, 24, 136, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CORVANE Softphone"));
  return image;
}

QImage microphone_mark() {
  QImage image = blank(18, 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kDarkBlue);
  p.drawRoundedRect(QRectF(6, 1, 6, 10), 3, 3);
  p.setPen(QPen(kDarkBlue, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(3.5, 3, 11, 11), 180 * 16, 180 * 16);
  p.drawLine(QPointF(9, 14), QPointF(9, 16.5));
  p.drawLine(QPointF(6, 16.5), QPointF(12, 16.5));
  return image;
}

QImage speaker_mark() {
  QImage image = blank(18, 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath cone;
  cone.moveTo(2, 6.5);
  cone.lineTo(5.5, 6.5);
  cone.lineTo(10, 2.5);
  cone.lineTo(10, 15.5);
  cone.lineTo(5.5, 11.5);
  cone.lineTo(2, 11.5);
  cone.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kDarkBlue);
  p.drawPath(cone);
  p.setPen(QPen(kDarkBlue, 1.3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Each arc spans -50 to 50 degrees, a sector opening to the right of the cone. The two radii
  // give two sound waves.
  p.drawArc(QRectF(7, 5, 7, 8), -50 * 16, 100 * 16);
  p.drawArc(QRectF(6, 2.5, 11, 13), -50 * 16, 100 * 16);
  return image;
}

QImage plus_logo() {
  QImage image = blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGreen, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
  p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
  return image;
}

QImage cross_logo() {
  QImage image = blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kRed, 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  return image;
}

QImage star_logo() {
  QImage image = blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? 7.5 : 3.2;
    // The angle starts at -pi/2, straight up on the y-down canvas, and moves 36 degrees per step.
    // The ten points alternate between radii 7.5 and 3.2, so point 0 lies at (8, 1).
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    // The centre is placed at y 8.5 rather than 8 to move the star down half a pixel inside the
    // 16-pixel square.
    const QPointF point(8 + r * std::cos(a), 8.5 + r * std::sin(a));
    if (i == 0) star.moveTo(point); else star.lineTo(point);
  }
  star.closeSubpath();
  p.setPen(QPen(kGold.darker(140), 0.8));
  p.setBrush(kGold);
  p.drawPath(star);
  return image;
}

QImage disk_logo() {
  QImage image = blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4, 2, 8, 5));
  p.setBrush(kDarkBlue);
  p.drawRect(QRectF(4, 9.5, 8, 5));
  return image;
}

QImage play_logo() {
  QImage image = blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(4, 2.5);
  triangle.lineTo(13.5, 8);
  triangle.lineTo(4, 13.5);
  triangle.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawPath(triangle);
  return image;
}

QImage caption_shade() {
  // A soft band laid over the top of the window: white fading out downwards.
  QImage image = blank(8, 10);
  QPainter p(&image);
  // The alpha goes from 150 at the top row to 0 at the bottom row, so the band fades out over its
  // 10-pixel height.
  QLinearGradient fade(0, 0, 0, 10);
  fade.setColorAt(0, QColor(255, 255, 255, 150));
  fade.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(image.rect(), fade);
  return image;
}

QImage call_button(const QColor& colour, double handset_angle) {
  QImage image = blank(40, 24);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The dial button uses a handset angle of -30 and the hang-up button 150. These differ by 180
  // degrees, so the hang-up handset is the dial handset turned upside down.
  draw_handset(p, QPointF(20, 12), 24, handset_angle, colour);
  return image;
}

QImage indicator(const QColor& colour) {
  QImage image = blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient is centred at (6, 6), up and to the left of the lamp's centre at (8, 8). The
  // lighter colour there reads as a highlight.
  QRadialGradient lamp(QPointF(6, 6), 9);
  lamp.setColorAt(0, colour.lighter(170));
  lamp.setColorAt(1, colour);
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(lamp);
  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return image;
}

}  // namespace

// The number in each path matches an icon resource number in res/ui/strings.h: 128 is the main
// frame, and 200 to 203 are the tabs and the configure icon.
std::vector<Picture> icons() {
  return {
      {QStringLiteral("icon/128.png"), main_icon()},
      {QStringLiteral("icon/200.png"), extension_icon()},
      {QStringLiteral("icon/201.png"), hardware_icon()},
      {QStringLiteral("icon/202.png"), gear(32, kGrey)},
      {QStringLiteral("icon/203.png"), configure_icon()},
  };
}

// The status lamps follow a colour rule: st.reg is red and st.call is green. The dial button is
// green and the hang-up button red.
std::vector<Picture> skin_images() {
  return {
      {QStringLiteral("banner.bmp"), banner()},
      {QStringLiteral("mic.png"), microphone_mark()},
      {QStringLiteral("spk.png"), speaker_mark()},
      {QStringLiteral("add.png"), plus_logo()},
      {QStringLiteral("del.png"), cross_logo()},
      {QStringLiteral("default.png"), star_logo()},
      {QStringLiteral("save.png"), disk_logo()},
      {QStringLiteral("test.png"), play_logo()},
      {QStringLiteral("shader.png"), caption_shade()},
      {QStringLiteral("bt.dial.png"), call_button(kGreen, -30)},
      {QStringLiteral("bt.hang.png"), call_button(kRed, 150)},
      {QStringLiteral("st.reg.png"), indicator(kRed)},
      {QStringLiteral("st.call.png"), indicator(kGreen)},
  };
}

}  // namespace tvx::res::gen
