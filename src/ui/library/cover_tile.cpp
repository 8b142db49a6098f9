/*
 * Paints library cover tiles: a cached drop shadow, a generated label cover for games whose
 * picture isn't showing, and the badges and selection ring laid over either one. Cover::paintEvent
 * drives it all, back to front: shadow, glow, label art, picture, outline, ring, badge. Hover and
 * selection run as animated values whose changes only ask for a repaint, so the paint code works
 * out the tile's rise afresh from their current values. Painting also starts the loads: it asks
 * for the picture and, for a game without a store, the icon, and their callbacks ask for another
 * repaint.
 */
#include "ui/library/cover_pictures.h"
#include "ui/library/cover_tile.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "core/app_phrase.h"
#include "core/localizer.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace CoverLook {

// Grows the bounds about their own centre before lifting them, so the extra size spreads evenly to
// both sides. With reduced motion a selected cover neither grows nor lifts, and the bounds come
// back unchanged.
QRectF risenBounds(const QRectF& bounds, bool reduceMotion) {
  if (reduceMotion) return bounds;
  const QPointF centre = bounds.center();
  const QSizeF size = bounds.size() * selectedScale;
  QRectF out(QPointF(0, 0), size);
  out.moveCenter(centre);
  return out.translated(0, -selectedRise);
}

// Selection wins over hovering, so a cover that is both takes the selected scale and lift and the
// hover lift isn't added to them. The offset is negative because y grows downwards.
Rise rise(bool hovering, bool selected, bool reduceMotion) {
  if (reduceMotion) return {};
  if (selected) return {selectedScale, -selectedRise};
  if (hovering) return {1, -hoverRise};
  return {};
}

// An explicit value overrides hover and selection in both directions, but reduced motion is tested
// first and turns the glow off even when it was asked for.
bool glows(std::optional<bool> glows, bool hover, bool selected, bool reduceMotion) {
  if (reduceMotion) return false;
  return glows.value_or(hover || selected);
}

}  // namespace CoverLook

namespace CoverShadow {

namespace {

// Three box passes over one channel stand in for a Gaussian blur of that sigma.
void blur(std::vector<float>& values, int side, double sigma) {
  // The box is 2 * radius + 1 pixels wide, so a sigma of 4 averages 9 pixels per pass. The minimum
  // of 1 keeps a tiny sigma from turning the passes into plain copies.
  const int radius = std::max(1, static_cast<int>(std::lround(sigma)));
  std::vector<float> line(side);
  for (int pass = 0; pass < 3; ++pass) {
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
      for (int a = 0; a < side; ++a) {
        // One accessor serves both directions: b runs along row a when horizontal and down column
        // a otherwise. That works only because the buffer is square.
        const auto at = [&](int b) -> float& {
          return horizontal ? values[a * side + b] : values[b * side + a];
        };
        double sum = 0;
        // Fills the window for the first pixel. Places beyond the edge count as zero but still
        // count in the divisor, so the shadow fades towards the edge of the picture.
        for (int b = -radius; b <= radius; ++b)
          if (b >= 0 && b < side) sum += at(b);
        // The sum slides instead of being added up again, so the cost doesn't grow with the
        // radius. With radius 2 the window at b = 5 covers 3 to 7; dropping 3 and adding 8 readies
        // it for b = 6. Results go to a separate line because the pixel leaving the window must
        // still hold its old value.
        for (int b = 0; b < side; ++b) {
          line[b] = static_cast<float>(sum / (2 * radius + 1));
          const int out = b - radius;
          const int in = b + radius + 1;
          if (out >= 0) sum -= at(out);
          if (in < side) sum += at(in);
        }
        for (int b = 0; b < side; ++b) at(b) = line[b];
      }
    }
  }
}

// Renders the shadow of a small square of art, core points a side, with outset points of room
// around it. The picture is later cut into nine pieces and stretched to the real size, so its own
// size never depends on a cover.
QImage make() {
  const ShadowSpec spec = *Elevation::cover.shadow();
  constexpr int scale = 2;
  const int side = static_cast<int>((core + 2 * outset) * scale);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};

  // Only a negative spread has an effect here: a spread of -4 pulls the caster in by 4 points on
  // every side, while a positive one leaves it at the art's size.
  const double shrink = spec.spread <= 0 ? -spec.spread : 0;
  const QRectF caster =
      QRectF(outset, outset, core, core).adjusted(shrink, shrink, -shrink, -shrink);
  // The vertical offset is applied to the caster before blurring, whereas the hole cut later stays
  // at the art's own place. That is what leaves more shadow showing below than above for a
  // positive offset.
  const QRectF pixels(caster.x() * scale, (caster.y() + spec.y) * scale, caster.width() * scale,
                      caster.height() * scale);
  std::vector<float> alpha(static_cast<std::size_t>(side) * side, 0);
  // Pixel bounds are cut to whole numbers and held inside the image, so a caster pushed past the
  // edge by its offset can't write outside the buffer.
  for (int y = std::max(0, static_cast<int>(pixels.top()));
       y < std::min(side, static_cast<int>(pixels.bottom())); ++y)
    for (int x = std::max(0, static_cast<int>(pixels.left()));
         x < std::min(side, static_cast<int>(pixels.right())); ++x)
      alpha[y * side + x] = 1;
  // A blur value reads as twice the Gaussian's sigma.
  blur(alpha, side, spec.blur * scale / 2.0);

  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const int a = std::clamp(
          static_cast<int>(std::lround(alpha[y * side + x] * spec.opacity * 255)), 0, 255);
      // Black with any alpha is already in premultiplied form, so the value can go straight into
      // this image format without scaling the colour.
      row[x] = qRgba(0, 0, 0, a);
    }
  }
  // Nothing under the art, so a transparent or loading cover never shows it through.
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // In this mode covered pixels are erased whatever the brush colour, so the black passed to
  // fillPath is never seen. Antialiasing makes the erasure partial along the rounded edge.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  QPainterPath hole;
  hole.addRoundedRect(QRectF(outset * scale, outset * scale, core * scale, core * scale),
                      CoverLook::radius * scale, CoverLook::radius * scale);
  painter.fillPath(hole, Qt::black);
  painter.end();
  // Set only after painting: a painter opened on an image with a pixel ratio works in points, and
  // the coordinates above are already multiplied into pixels.
  image.setDevicePixelRatio(scale);
  return image;
}

}  // namespace

// Made on the first call and kept for the life of the program. A failed allocation is kept as
// well, as a null image, which is why paint tests for null before drawing.
const QImage& image() {
  static const QImage made = make();
  return made;
}

namespace {

// The nine pieces put together for one size of art: a grid's covers share one or two sizes,
// and one whole picture draws faster than nine stretched ones. `ratio` is the pixels per
// point it is made with.
void paintPieces(QPainter& painter, const QRectF& art);

struct Assembled {
  QImage picture;
  // The parts of the picture that hold any shadow, in its pixels: the shadow falls short of
  // the outset and nothing lies under the art, so copying only these changes the same pixels.
  std::vector<QRect> parts;
};

// Both edges of a QRect are inclusive, hence the <= in the loops. The area must lie inside the
// picture, as rows are read without a bounds check; shadedParts tests that before it calls.
bool clear(const QImage& picture, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = area.left(); x <= area.right(); ++x)
      if (qAlpha(row[x]) != 0) return false;
  }
  return true;
}

// Finds the box around all pixels with any alpha, then takes the empty middle out of it, leaving
// up to four strips that cover the shadow without overlapping.
std::vector<QRect> shadedParts(const QImage& picture, const QSizeF& art, double ratio) {
  // The bounds start inside out, so the first shaded pixel sets all four. If none is found, bottom
  // stays at -1 and the result is an empty list, which draws nothing.
  int top = picture.height(), bottom = -1, left = picture.width(), right = -1;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  }
  if (bottom < 0) return {};
  const QRect shaded(QPoint(left, top), QPoint(right, bottom));
  // The art's straight middle, clear of its rounded corners.
  const int corner = static_cast<int>(std::ceil(CoverLook::radius * ratio)) + 1;
  // Rounds inwards and leaves a further pixel on each side, so partly covered edge pixels stay in
  // the strips. If the art spans pixels 40 to 200 across, the hole takes columns 41 to 198, and 40
  // and 199 are still copied.
  const QRect hole(QPoint(static_cast<int>(std::ceil(outset * ratio)) + 1,
                          static_cast<int>(std::ceil(outset * ratio)) + corner),
                   QPoint(static_cast<int>(std::floor((outset + art.width()) * ratio)) - 2,
                          static_cast<int>(std::floor((outset + art.height()) * ratio)) - corner));
  // Small art may leave no straight middle, and rounding might leave shadow in it. The whole box
  // is then copied as one part, which is slower but gives the same picture.
  if (!hole.isValid() || !shaded.contains(hole) || !clear(picture, hole)) return {shaded};
  // The top and bottom strips take the full width and the side strips only the hole's height. No
  // pixel may belong to two parts, since translucent shadow drawn twice would come out darker.
  std::vector<QRect> parts{
      QRect(QPoint(shaded.left(), shaded.top()), QPoint(shaded.right(), hole.top() - 1)),
      QRect(QPoint(shaded.left(), hole.bottom() + 1), QPoint(shaded.right(), shaded.bottom())),
      QRect(QPoint(shaded.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())),
      QRect(QPoint(hole.right() + 1, hole.top()), QPoint(shaded.right(), hole.bottom()))};
  // Where the hole touches the edge of the shaded box a strip has no width or height, and its
  // QRect is invalid rather than merely empty to look at.
  std::erase_if(parts, [](const QRect& part) { return !part.isValid(); });
  return parts;
}

// Returns a picture from a cache keyed by the exact art size and pixel ratio. The reference holds
// only until a later call empties the cache, so callers should draw with it at once and not store
// it.
const Assembled& assembled(const QSizeF& art, double ratio) {
  static std::map<std::tuple<double, double, double>, Assembled> kept;
  const auto key = std::make_tuple(art.width(), art.height(), ratio);
  auto found = kept.find(key);
  if (found != kept.end()) return found->second;
  const QSizeF whole(art.width() + 2 * outset, art.height() + 2 * outset);
  // Rounded up so that a fractional size keeps its last partly covered row and column: 150.2
  // points at ratio 1.5 is 225.3 pixels and gets 226.
  QImage made(static_cast<int>(std::ceil(whole.width() * ratio)),
              static_cast<int>(std::ceil(whole.height() * ratio)),
              QImage::Format_ARGB32_Premultiplied);
  // Here the ratio is set before painting, so paintPieces can go on working in points.
  made.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, and paintPieces leaves the middle untouched, so without
  // this fill the middle would show garbage.
  made.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is scanned and moved into the cache; an
    // image must not be moved away under an active painter.
    QPainter pieces(&made);
    // Made at another scale than the shadow picture, each pixel averages the ones it covers.
    pieces.setRenderHint(QPainter::SmoothPixmapTransform, ratio != image().devicePixelRatio());
    paintPieces(pieces, QRectF(QPointF(outset, outset), art));
  }
  std::vector<QRect> parts = shadedParts(made, art, ratio);
  // A window shows a handful of cover sizes; a long resize must not keep every one.
  if (kept.size() >= 16) kept.clear();
  // Emptying the cache comes before this insert, so the entry whose reference is returned is not
  // among those dropped.
  return kept.emplace(key, Assembled{std::move(made), std::move(parts)}).first->second;
}

}  // namespace

// Draws the shadow for art given in the painter's own units. It falls outside the art, so the
// caller must not have clipped to the art's shape yet.
void paint(QPainter& painter, const QRectF& art) {
  if (image().isNull() || art.isEmpty()) return;
  const QPointF corner = art.topLeft() - QPointF(outset, outset);
  const QTransform& device = painter.deviceTransform();
  const double ratio = device.m11();
  // The pixel copy is right only when the painter does no more than move, the device scales both
  // axes alike, and the ratio is no finer than the shadow picture's own. A cover growing on
  // selection fails the first test and takes the general path below.
  if (painter.worldTransform().type() <= QTransform::TxTranslate &&
      device.type() <= QTransform::TxScale && ratio == device.m22() && ratio > 0 &&
      ratio <= image().devicePixelRatio()) {
    // Where the painter only moves, a picture made at the device's own scale is copied pixel
    // for pixel at the nearest whole pixel, and only where it holds any shadow.
    const QPointF mapped = device.map(corner);
    const QPointF snapped(std::round(mapped.x()), std::round(mapped.y()));
    // Turns the rounding back into painter units. At ratio 1.5 a corner mapped to 100.4 snaps to
    // 100, so the drawing moves by -0.4 / 1.5, about -0.27 points.
    const QPointF at = corner + (snapped - mapped) / ratio;
    const Assembled& shadow = assembled(art.size(), ratio);
    for (const QRect& part : shadow.parts)
      painter.drawImage(at + QPointF(part.topLeft()) / ratio, shadow.picture, QRectF(part));
    return;
  }
  // The key uses the art's size before the painter's scaling, so one cached picture serves every
  // frame of a growing cover instead of a new one being made for each step.
  painter.drawImage(corner, assembled(art.size(), image().devicePixelRatio()).picture);
}

namespace {

// Draws the shadow picture around the art, with all target positions in the painter's units. The
// target is the art widened by outset, the same room the shadow picture has around its square.
void paintPieces(QPainter& painter, const QRectF& art) {
  const QImage& picture = image();
  const double cap = core;
  const double px = picture.devicePixelRatio();
  const double sourceSide = picture.width();
  const QRectF target = art.adjusted(-outset, -outset, outset, outset);
  // Nine pieces: the corners keep their size and the middle band stretches.
  const double xs[4] = {target.left(), target.left() + cap, target.right() - cap, target.right()};
  const double ys[4] = {target.top(), target.top() + cap, target.bottom() - cap, target.bottom()};
  // Source cuts are in the picture's pixels, unlike the target cuts, so the cap is multiplied by
  // the pixel ratio. The middle source band is what remains between the two caps.
  const double ss[4] = {0, cap * px, sourceSide - cap * px, sourceSide};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
      // Art too small to leave room between the caps gives a middle band of zero or negative size,
      // which is skipped.
      if (to.width() <= 0 || to.height() <= 0) continue;
      // The middle is cleared: nothing to draw under the art.
      if (row == 1 && column == 1) continue;
      const QRectF from(QPointF(ss[column], ss[row]), QPointF(ss[column + 1], ss[row + 1]));
      painter.drawImage(to, picture, from);
    }
  }
}

}  // namespace

}  // namespace CoverShadow

namespace LabelCover {

namespace {

// The table must keep eight entries, because paletteIndex takes the hash modulo 8 and tint() masks
// with 7. Reordering it changes the colours of existing covers.
constexpr Tint tints[] = {
    {"wine", 0x3E1C28, 0x22101A},  {"plum", 0x35213D, 0x1D1222},   {"ink teal", 0x17343A, 0x0D1D21},
    {"olive", 0x31331A, 0x1B1C0E}, {"ochre", 0x402F16, 0x23190B},  {"slate", 0x242D3D, 0x141A24},
    {"forest", 0x1B3324, 0x0E1C13}, {"rust", 0x42231A, 0x25130E},
};

// Whitespace other than line breaks: the space separators and the tab.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Unlike QString::trimmed, this leaves line breaks at the ends in place. Text made only of blanks
// comes back empty, which splitTitle relies on to refuse a split.
QString trimmed(QString text) {
  qsizetype first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

// Reads the value as red, green, blue from the high byte down: 0x3E1C28 becomes 62, 28, 40.
QColor hexColor(std::uint32_t hex) {
  return QColor(static_cast<int>(hex >> 16 & 0xff), static_cast<int>(hex >> 8 & 0xff),
                static_cast<int>(hex & 0xff));
}

// The style hint steers Qt to a similar serif or sans-serif face if the named family isn't
// installed. Sizes are in pixels, not points, so text follows the cover's own scale.
QFont textFont(FontDesign design, bool bold, double size) {
  QFont font{QString::fromLatin1(fontFamily(design))};
  font.setStyleHint(design == FontDesign::serif ? QFont::Serif : QFont::SansSerif);
  font.setBold(bold);
  font.setPixelSize(fontPixelSize(size));
  return font;
}

// Lines of `text` broken to `width` in `font`.
std::vector<QString> brokenLines(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  QTextOption option;
  // A word wider than the line is broken inside instead of running past the edge, so narrow covers
  // still get lines that fit.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  std::vector<QString> lines;
  layout.beginLayout();
  // The width has to be set on a line before the next is created, because it decides where the
  // next one starts. An invalid line marks the end of the text.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // A wrapped line keeps the space it broke at, which would count in its measured width;
    // trimming removes it.
    lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

// Draws the text from `top` in at most `most` lines, shrinking it down to 0.7 of its size
// before the last line is elided; the height it took.
double paintText(QPainter& painter, const QString& text, FontDesign design, bool bold, double size,
                 double left, double top, double width, int most) {
  if (text.isEmpty()) return 0;
  QFont font = textFont(design, bold, size);
  std::vector<QString> lines;
  // A size of 17 is tried as 17, 16.5 and so on down to 12, since 0.7 of it is 11.9. The small
  // tolerance keeps floating-point error from losing the last step. If nothing fits, font and
  // lines are left as the smallest size tried.
  for (double step = size; step >= size * 0.7 - 1e-9; step -= 0.5) {
    font = textFont(design, bold, step);
    lines = brokenLines(text, font, width);
    const QFontMetricsF metrics(font);
    const bool wordsFit = std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
      return metrics.horizontalAdvance(line) <= width + 0.5;
    });
    if (static_cast<int>(lines.size()) <= most && wordsFit) break;
  }
  const QFontMetricsF metrics(font);
  if (static_cast<int>(lines.size()) > most) {
    QString rest;
    for (std::size_t i = static_cast<std::size_t>(most - 1); i < lines.size(); ++i)
      rest += (rest.isEmpty() ? QString() : QStringLiteral(" ")) + lines[i];
    lines.resize(static_cast<std::size_t>(most));
    lines.back() = metrics.elidedText(rest, Qt::ElideRight, width);
  }
  painter.setFont(font);
  double y = top;
  for (const QString& line : lines) {
    painter.drawText(QRectF(left, y, width, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                     metrics.horizontalAdvance(line) > width
                         ? metrics.elidedText(line, Qt::ElideRight, width)
                         : line);
    y += metrics.lineSpacing();
  }
  // Line count times line spacing; the label cover uses it to place the subtitle right below
  // however many lines the title took.
  return y - top;
}

}  // namespace

std::span<const Tint> palette() { return tints; }

// Hashes the title's bytes with 32-bit FNV-1a, so a title gets the same tint on every run, which
// std::hash doesn't promise. An empty title leaves the starting value, whose remainder by 8 is 5,
// slate.
int paletteIndex(std::string_view title) {
  std::uint32_t hash = 2166136261u;
  for (const char c : title) {
    // Without the cast, a signed char would sign-extend bytes above 127, and titles with accented
    // letters would get different colours on different platforms.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<int>(hash % 8);
}

// The mask brings any int into range, so a caller's own index needs no check: 9 gives entry 1 and
// -1 gives entry 7.
const Tint& tint(int index) { return tints[static_cast<unsigned>(index) & 7u]; }

// Collects the first place of every separator and splits at the leftmost. "Alpha - Beta: Gamma"
// has a dash at 5 and a colon at 12, so the head is "Alpha" and the tail "Beta: Gamma".
std::optional<Split> splitTitle(std::string_view title) {
  const QString text = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  struct Candidate {
    qsizetype at = -1;
    qsizetype headEnd = 0;
    qsizetype tailStart = 0;
    const char* separator = "";
  };
  std::vector<Candidate> found;
  if (const qsizetype at = text.indexOf(QStringLiteral(": ")); at >= 0)
    found.push_back({at, at, at + 2, ":"});
  for (const auto& [dash, separator] :
       {std::pair{QStringLiteral(" \u2014 "), " \u2014"}, std::pair{QStringLiteral(" \u2013 "), " \u2013"},
        std::pair{QStringLiteral(" - "), " -"}}) {
    // The patterns are three characters long, a space on both sides of the dash, so a hyphen
    // inside a word doesn't split the title. The separator handed back keeps the space before the
    // dash.
    if (const qsizetype at = text.indexOf(dash); at >= 0) found.push_back({at, at, at + 3, separator});
  }
  // A colon with no space after it counts only before a capital: "Alpha:Beta" splits and "12:30"
  // doesn't. Only the first colon in the title is looked at.
  if (const qsizetype at = text.indexOf(u':'); at >= 0 && at + 1 < text.size() && text[at + 1].isUpper())
    found.push_back({at, at, at + 1, ":"});
  if (found.empty()) return std::nullopt;
  // The earliest; the table's order settles a tie, and stable ordering keeps it.
  const Candidate best = *std::min_element(
      found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.at < b.at; });
  const QString head = trimmed(text.left(best.headEnd));
  const QString tail = trimmed(text.mid(best.tailStart));
  // A separator at the very start or end gives no split at all; later candidates aren't tried
  // instead.
  if (head.isEmpty() || tail.isEmpty()) return std::nullopt;
  return Split{head.toStdString(), best.separator, tail.toStdString()};
}

// Picks a size at which the widest unbreakable piece of the title fits on one line, so paintText
// seldom has to break inside a word. A width of zero or less returns the base size.
double titleSize(std::string_view text, double base, double width, const Measure& measure) {
  if (width <= 0) return base;
  const Measure measured = measure ? measure : [](std::string_view token, double size) {
    // Measured large and scaled, so fractional sizes measure true.
    static const QFont font = textFont(FontDesign::serif, true, 100);
    return QFontMetricsF(font).horizontalAdvance(
               QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size()))) *
           size / 100;
  };
  double widest = 0;
  const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (const QString& word : whole.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    qsizetype from = 0;
    while (from < word.size()) {
      // Text may wrap after a hyphen, so the hyphen stays with the part before it: "Half-Light" is
      // measured as "Half-" and "Light", not as one long word.
      const qsizetype hyphen = word.indexOf(u'-', from);
      const qsizetype end = hyphen < 0 ? word.size() : hyphen + 1;
      const std::string token = word.mid(from, end - from).toStdString();
      widest = std::max(widest, measured(token, base));
      from = end;
    }
  }
  const double needed = widest + 2;
  if (width >= needed) return base;
  // With base 17, width 94 and a widest piece of 120, 122 is needed and 17 * 94 / 122 is about
  // 13.1, so 13 is returned. The result can't go below 0.6 of the base, here 10.2, even if the
  // piece still doesn't fit.
  return std::max(std::floor(base * width / needed), 0.6 * base);
}

std::string storeLine(const GameItem& game) {
  return game.store ? ombrel::store::title(*game.store)
                    : localized("Added by you", "A cover's line for a game without a store");
}

// Measures follow the cover's width: at 118 wide the scale is 1, the padding 12 and the title 17,
// and at 236 all of these double.
Layout layout(const QRectF& cover, const LabelCoverBadgeRoom& room) {
  Layout result;
  const double w = cover.width();
  // The floor of 0.6 is reached below a width of 70.8; from there down, text and padding stop
  // shrinking with the cover.
  result.scale = std::max(w / 118, 0.6);
  const double s = result.scale;
  result.padding = 12 * s;
  const double p = result.padding;
  // Room needed by a badge replaces the padding only where it is larger, so text moves clear of a
  // badge without the usual margin being added on top.
  result.column = QRectF(QPointF(cover.left() + p, cover.top() + std::max(p, room.top)),
                         QPointF(cover.right() - p, cover.bottom() - std::max(p, room.bottom)));
  result.titleBase = 17 * s;
  result.subtitleSize = 11 * s;
  result.storeSize = 10.5 * s;
  result.iconSide = 24 * s;
  const double markSide = 0.46 * w;
  // The mark hangs over the lower right corner on purpose. For a cover 100 wide it is 46 a side
  // and runs 16 past the right edge and 10 past the bottom, and the clip in paint cuts it there.
  result.mark = QRectF(cover.right() + 0.16 * w - markSide, cover.bottom() + 0.1 * w - markSide,
                       markSide, markSide);
  return result;
}

// Fills the cover, lays the title and subtitle down from the top, then places the store line and
// icon up from the bottom. The painter's state is saved and restored, so the caller's clip and pen
// survive.
void paint(QPainter& painter, const QRectF& cover, const GameItem& game, const Look& look) {
  if (cover.isEmpty()) return;
  const Layout at = layout(cover, look.room);
  const Tint& colours = tint(look.tint.value_or(paletteIndex(game.title)));
  painter.save();
  // Intersecting keeps a clip the caller already set. Cover clips to rounded corners first, and
  // replacing that clip would paint square ones.
  painter.setClipRect(cover, Qt::IntersectClip);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient ground(cover.topLeft(), cover.bottomRight());
  ground.setColorAt(0, hexColor(colours.topHex));
  ground.setColorAt(1, hexColor(colours.bottomHex));
  painter.fillRect(cover, ground);
  paintDodMark(painter, at.mark, true, qColor(Brand::creamColor, 0.08));

  // The separator isn't drawn; the change of line and colour between head and tail takes its
  // place. With a subtitle the title may use three lines, without one four.
  const auto split = splitTitle(game.title);
  const QString title = QString::fromStdString(split ? split->head : game.title);
  const QRectF& column = at.column;
  painter.setPen(qColor(Brand::creamColor));
  const double titleHeight =
      paintText(painter, title, FontDesign::serif, true,
                titleSize(title.toStdString(), at.titleBase, cover.width() - 2 * at.padding),
                column.left(), column.top(), column.width(), split ? 3 : 4);
  if (split) {
    painter.setPen(qColor(Brand::stoneColor));
    paintText(painter, QString::fromStdString(split->tail), FontDesign::serif, false, at.subtitleSize,
              column.left(), column.top() + titleHeight + 4 * at.scale, column.width(), 3);
  }
  // From the bottom up: the store line, then the icon above it.
  const QFont storeFont = textFont(FontDesign::standard, false, at.storeSize);
  const QFontMetricsF storeMetrics(storeFont);
  QFont shrunk = storeFont;
  const QString line = QString::fromStdString(storeLine(game));
  // At scale 1 this goes from 10.5 down to 7.5, as 0.7 of it is 7.35. A line still too wide at the
  // last size is elided when drawn.
  for (double size = at.storeSize; size >= at.storeSize * 0.7 - 1e-9; size -= 0.5) {
    shrunk = textFont(FontDesign::standard, false, size);
    if (QFontMetricsF(shrunk).horizontalAdvance(line) <= column.width()) break;
  }
  const QFontMetricsF shrunkMetrics(shrunk);
  // Measured with the font finally chosen, so a shrunken line still rests on the bottom of the
  // column and the icon above moves down with it.
  const double lineTop = column.bottom() - shrunkMetrics.height();
  painter.setFont(shrunk);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(column.left(), lineTop, column.width(), shrunkMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   shrunkMetrics.elidedText(line, Qt::ElideRight, column.width()));
  if (!look.icon.isNull()) {
    const QRectF frame(column.left(), lineTop - 8 * at.scale - at.iconSide, at.iconSide, at.iconSide);
    // Fits the icon without distorting it: 64 by 32 in a 24 frame becomes 24 by 12, drawn from the
    // frame's top left corner.
    const QSizeF fitted = QSizeF(look.icon.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(frame.topLeft(), fitted), look.icon);
  }
  painter.restore();
}

}  // namespace LabelCover

namespace CoverPainter {

namespace {

QFont captionFont(FontWeight weight) { return qFont(TextStep::caption.font(weight)); }

QColor lineColor(CoverStatus::Tone tone) {
  switch (tone) {
    case CoverStatus::Tone::playing:
      return qColor(Brand::vineColor);
    case CoverStatus::Tone::quiet:
      return qColor(Brand::creamColor);
    case CoverStatus::Tone::attention:
      return qColor(Color::danger);
  }
  return qColor(Brand::creamColor);
}

void paintPlate(QPainter& painter, const QRectF& rect, bool attention,
                const Environment& environment) {
  // Attention makes the plate opaque whatever the settings, so a warning stays readable over any
  // picture.
  const bool solid = attention || environment.highContrast() || environment.solidGlass();
  // The rim lies inside the edge.
  paintShape(painter, KitShape::rounded(rect, 10),
             ShapeLook::of(qColor(Brand::canvasColor, solid ? 1 : Glass::fillOpacity),
                           qColor(Brand::creamColor,
                                  environment.highContrast() ? 0.25 : Glass::strokeOpacity)));
}

// The text at 12, 11 or 10 pixels, whichever first fits in `lines` lines; elided at 10.
struct FittedText {
  QFont font;
  QString text;
  // How many lines the text takes, not how many it was allowed; paintBadge sets the plate's height
  // and the wrapping by it.
  int lines = 1;
};

FittedText fit(const QString& text, double width, int lines) {
  lines = std::max(lines, 1);
  QFont font = captionFont(FontWeight::medium);
  const int full = font.pixelSize();
  // A 12 pixel caption is tried at 12, 11 and 10, since 0.8 of it is 9.6 and rounds to 10.
  for (int size = full; size >= std::lround(full * 0.8); --size) {
    font.setPixelSize(size);
    const QFontMetricsF metrics(font);
    const double needed = metrics.horizontalAdvance(text);
    // A quick lower estimate: text 150 wide in a width of 100 needs at least 2 lines. Word
    // wrapping may need more, so the real height is measured before the size is accepted. Holding
    // the width at 1 or more avoids dividing by zero.
    const int used = std::max(1, static_cast<int>(std::ceil(needed / std::max(width, 1.0))));
    if (needed <= width) return {font, text, 1};
    if (lines > 1 && used <= lines) {
      // Words wrap; check the wrapped height with the metrics' own word breaking.
      const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, text);
      if (bounds.height() <= metrics.lineSpacing() * lines + 0.5)
        return {font, text, static_cast<int>(std::lround(bounds.height() / metrics.lineSpacing()))};
    }
  }
  const QFontMetricsF metrics(font);
  return {font, metrics.elidedText(text, Qt::ElideRight, width * lines), 1};
}

// Measures the widest percentage instead of the current one, so the layout chosen for a tile
// doesn't change as progress goes from 9% to 10% or to 100%.
double percentWidth(const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance(QStringLiteral("100%"));
}

}  // namespace

void paintLabelArt(QPainter& painter, const QRectF& art, const GameItem& game,
                   const LabelCoverBadgeRoom& room, const QImage& icon, std::optional<int> tint) {
  LabelCover::paint(painter, art, game, {.room = room, .tint = tint, .icon = icon});
}

QImage labelIcon(const GameItem& game) {
  if (game.store) return {};
  return CoverPictures::shared().get()->icon(game.id);
}

// Returns 0 for word, bar and percentage, 1 for a symbol in place of the word, and 2 for symbol
// and percentage with no bar. It measures the longest of the progress words, so covers of one
// width share a layout whatever they are doing.
int progressLayout(double artWidth) {
  const QFont font = captionFont(FontWeight::medium);
  const QFontMetricsF metrics(font);
  const double inner = artWidth - 12 - 2 * Space::xs;
  double word = 0;
  for (const std::string& each : CoverStatus::progressWords())
    word = std::max(word, metrics.horizontalAdvance(QString::fromStdString(each)));
  const double percent = percentWidth(font);
  const double symbol = IconSize::small.size();
  // The 20 is the shortest bar worth drawing and matches the minimum track width in paintBadge;
  // the two have to change together.
  if (word + Space::xs + 20 + Space::xs + percent <= inner) return 0;
  if (symbol + Space::xs + 20 + Space::xs + percent <= inner) return 1;
  return 2;
}

// Draws either a pill at the top left or a progress plate along the bottom; without a badge
// nothing is drawn. The caller should clip to the art, as the attention stripe runs the full
// height into the rounded corners.
void paintBadge(QPainter& painter, const QRectF& art, const std::optional<CoverBadge>& badge,
                int lines, const Environment& environment) {
  if (!badge) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (const auto* pill = badge->asPill()) {
    const bool attention = pill->line.tone == CoverStatus::Tone::attention;
    const bool dot = pill->line.tone == CoverStatus::Tone::playing;
    const double lead = dot ? 6 + 5 : 0;
    // Takes off 6 outside the plate and 7 inside it on both sides, plus the dot's lead. Art 118
    // wide leaves 92 for the text, or 81 with the dot.
    const double room = art.width() - 12 - 14 - lead;
    const FittedText shown = fit(QString::fromStdString(pill->line.text), room, lines);
    const QFontMetricsF metrics(shown.font);
    const double textWidth =
        shown.lines > 1 ? room : std::min(room, metrics.horizontalAdvance(shown.text));
    const double height = std::max(20.0, metrics.lineSpacing() * shown.lines + 6);
    const QRectF plate(art.left() + 6, art.top() + 6, textWidth + lead + 14, height);
    paintPlate(painter, plate, attention, environment);
    // Undoes the sums above, so the text rect is exactly textWidth wide. With a dot, text starts
    // 18 in from the plate's edge: 7 of padding, the 6 wide dot and a gap of 5.
    const QRectF text = plate.adjusted(7 + lead, 3, -7, -3);
    if (dot) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::vineColor));
      painter.drawEllipse(QRectF(plate.left() + 7, plate.center().y() - 3, 6, 6));
    }
    painter.setFont(shown.font);
    painter.setPen(lineColor(pill->line.tone));
    // One fitted line is drawn unwrapped: its rect is exactly as wide as the text, and a
    // rounding in the layout would otherwise break it onto a second line the plate can't hold.
    painter.drawText(text,
                     Qt::AlignLeft | Qt::AlignVCenter | (shown.lines > 1 ? Qt::TextWordWrap : 0),
                     shown.text);
    if (attention)
      painter.fillRect(QRectF(art.left(), art.top(), 3, art.height()),
                       qColor(Brand::garnetLitColor));
  } else if (const auto* progress = badge->asProgress()) {
    const QRectF plate(art.left() + 6, art.bottom() - 6 - 22, art.width() - 12, 22);
    paintPlate(painter, plate, false, environment);
    const QFont font = captionFont(FontWeight::medium);
    const QFontMetricsF metrics(font);
    const QString percent = QString::fromStdString(Percent::text(progress->fraction));
    QRectF inner = plate.adjusted(Space::xs, 0, -Space::xs, 0);
    const int layout = progressLayout(art.width());
    painter.setPen(qColor(Brand::creamColor));
    painter.setFont(font);
    // Uses the current percentage's own width, so shorter figures give the bar a little more room
    // than progressLayout counted on.
    const double percentSlot = metrics.horizontalAdvance(percent);
    painter.drawText(QRectF(inner.right() - percentSlot, inner.top(), percentSlot, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, percent);
    double left = inner.left();
    if (layout == 0) {
      // The word's slot is as wide as the longest word, so the bar starts at the same place when
      // the word changes.
      double word = 0;
      for (const std::string& each : CoverStatus::progressWords())
        word = std::max(word, metrics.horizontalAdvance(QString::fromStdString(each)));
      painter.drawText(QRectF(left, inner.top(), word, inner.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(progress->word));
      left += word + Space::xs;
    } else {
      const double symbol = IconSize::small.size();
      Symbols::draw(painter, progress->symbol, QRectF(left, inner.top(), symbol, inner.height()),
                    IconSize::small);
      left += symbol + Space::xs;
    }
    if (layout < 2) {
      const double right = inner.right() - percentSlot - Space::xs;
      const QRectF track(left, inner.center().y() - 1, std::max(20.0, right - left), 2);
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::creamColor, 0.2));
      painter.drawRoundedRect(track, 1, 1);
      QRectF fill = track;
      // Clamped so that a fraction outside 0 to 1 can't draw the fill beyond its track or give it
      // a negative width.
      fill.setWidth(track.width() * std::clamp(progress->fraction, 0.0, 1.0));
      painter.setBrush(qColor(Brand::creamColor));
      painter.drawRoundedRect(fill, 1, 1);
    }
  }
  painter.restore();
}

// The ring stands off from the art: its outer edge is 5 beyond it and its inner edge 3, leaving a
// gap of 3. It must be drawn without the art's clip, which would hide it entirely.
void paintRing(QPainter& painter, const QRectF& art, double scale, bool highContrast) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring = art.adjusted(-5, -5, 5, 5);
  const double radius = scale * CoverLook::radius + 5;
  QPainterPath path;
  // A stroke is centred on its path, so moving the path in by half the 2 wide pen keeps the ring's
  // outer edge at 5. The radius shrinks by the same 1 to stay concentric with the art's corners.
  path.addRoundedRect(ring.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  painter.strokePath(path, QPen(qColor(Brand::creamColor, highContrast ? 1 : 0.9), 2));
  painter.restore();
}

}  // namespace CoverPainter

// Both animated values start at their end state, so a tile created selected or with hover forced
// appears that way at once instead of animating into it.
Cover::Cover(GameItem game, Options options, QWidget* parent)
    : QWidget(parent),
      game_(std::move(game)),
      options_(options),
      hover_(new MotionValue(options.forceHover ? 1 : 0, this)),
      select_(new MotionValue(options.selected ? 1 : 0, this)),
      art_(std::make_unique<CoverArt>()) {
  // Makes Qt send the HoverEnter and HoverLeave events that event() depends on.
  setAttribute(Qt::WA_Hover);
  setToolTip(QString::fromStdString(game_.title).toHtmlEscaped());
  connect(hover_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
  connect(select_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

Cover::~Cover() = default;

double Cover::pictureOpacity() const { return art_->opacity(); }

void Cover::seek(double seconds) {
  if (art_->fade()) art_->fade()->seek(seconds);
}

// Swaps the game shown. The icon counters are reset only when the id changes, so an edited title
// doesn't start the icon requests over, while a new game can ask again from paintEvent.
void Cover::setGame(GameItem game) {
  if (game == game_) return;
  // Another game's icon is asked for afresh.
  if (game.id != game_.id) {
    iconAttempts_ = 0;
    iconAsking_ = false;
  }
  game_ = std::move(game);
  setToolTip(QString::fromStdString(game_.title).toHtmlEscaped());
  update();
}

// Asks for the icon up to three times. Between tries iconAsking_ stays true, and afterwards
// iconAttempts_ stays above zero; either keeps repaints from starting a second chain of requests.
void Cover::askIcon() {
  iconAsking_ = true;
  ++iconAttempts_;
  CoverPictures::shared().get()->loadIcon(
      game_.id, [self = QPointer<Cover>(this), id = game_.id](bool found) {
        // The answer may come after the tile is gone or shows another game. The QPointer turns
        // null in the first case, and the id captured with the request tells the second, so a late
        // answer can't disturb the new game's counters.
        if (!self || self->game_.id != id) return;
        if (found || self->iconAttempts_ >= 3) {
          self->iconAsking_ = false;
          self->update();
          return;
        }
        // The icon may still be being made: asked again after 3 s, then after 10 more.
        QTimer::singleShot(self->iconAttempts_ == 1 ? 3000 : 10000, self, [self, id] {
          // Checked again because the game may have changed during the wait.
          if (self && self->game_.id == id) self->askIcon();
        });
      });
}

void Cover::setOptions(Options options) {
  // Compared before options_ is overwritten; afterwards the old width is lost. Only the width
  // affects sizeHint, so other changes don't cause a new layout.
  const bool resized = options.width != options_.width;
  options_ = options;
  const bool reduceMotion = Environment::of(this).reduceMotion();
  // Real hover counts as well as forced hover, so switching the forced one off under the pointer
  // doesn't drop the cover.
  hover_->animateTo(hovering_ || options_.forceHover ? 1 : 0, Motion::hover, reduceMotion);
  select_->animateTo(options_.selected ? 1 : 0, Motion::select, reduceMotion);
  if (resized) updateGeometry();
  update();
}

// Art is two wide to three high, so 118 gives 177. It sits inside a margin because the shadow,
// ring and lift all reach outside it, and a widget can't paint beyond its own bounds.
QRectF Cover::artRect() const { return {margin, margin, options_.width, options_.width * 1.5}; }

// Below the art come a gap, one caption line and 4 more, with no second margin. Rounding up keeps
// a fractional size from cutting off the last pixel.
QSize Cover::sizeHint() const {
  const double caption = QFontMetricsF(qFont(TextStep::caption.font())).lineSpacing();
  return QSize(
      static_cast<int>(std::ceil(options_.width + 2 * margin)),
      static_cast<int>(std::ceil(margin + options_.width * 1.5 + Space::xs + caption + 4)));
}

bool Cover::event(QEvent* event) {
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
    // Stored as well as animated, since the glow follows the flag at once while the lift follows
    // the animated value. The event still goes on to QWidget afterwards.
    hovering_ = event->type() == QEvent::HoverEnter;
    hover_->animateTo(hovering_ || options_.forceHover ? 1 : 0, Motion::hover,
                      Environment::of(this).reduceMotion());
  }
  return QWidget::event(event);
}

void Cover::paintEvent(QPaintEvent*) {
  const Environment environment = Environment::of(this);
  const bool reduceMotion = environment.reduceMotion();
  const bool hover = hovering_ || options_.forceHover;
  const QRectF art = artRect();
  const auto badge = CoverBadge::badge(game_, options_.pick);
  const double hovered = hover_->value();
  const double selected = select_->value();
  // Mixes the two lifts so that a change from hover to selection has no jump. Fully selected, the
  // hover part is gone, as in CoverLook::rise; half selected while hovered, the lift is half of
  // each.
  const CoverLook::Rise rise{reduceMotion ? 1 : 1 + (CoverLook::selectedScale - 1) * selected,
                             reduceMotion ? 0
                                          : -(CoverLook::selectedRise * selected +
                                              CoverLook::hoverRise * hovered * (1 - selected))};

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.save();
  painter.setOpacity(options_.stepBack ? LaunchStepBack::dim : 1);
  // Scaling works from the origin, so the art's centre is moved there first and back afterwards;
  // otherwise the cover would grow away from its top left corner.
  painter.translate(art.center().x(), art.center().y() + rise.offset);
  painter.scale(rise.scale, rise.scale);
  painter.translate(-art.center());
  CoverShadow::paint(painter, art);
  const KitShape shape = KitShape::rounded(art, CoverLook::radius);
  if (CoverLook::glows(options_.glows, hover, options_.selected, reduceMotion)) {
    if (const auto tint = tintGlowColor(true, std::nullopt, environment))
      paintTintGlow(painter, shape, Glow::cover, *tint);
  }
  painter.save();
  // Set only after the shadow and glow, which lie outside the art and would be cut away by it.
  painter.setClipPath(shape.path());
  painter.fillRect(art, qColor(Brand::raisedColor));
  // The callback holds a QPointer because a picture may arrive after the tile has been destroyed.
  const QImage picture = art_->picture(game_.art, art.size(), devicePixelRatioF(), reduceMotion,
                                       [self = QPointer<Cover>(this)] {
                                         if (self) self->update();
                                       });
  showsPicture_ = !picture.isNull();
  const double shown = showsPicture_ ? art_->opacity() : 0;
  // The label art stays under a picture until it has faded in.
  if (shown < 1) {
    const QImage icon = CoverPainter::labelIcon(game_);
    // Asked for only when the label art is really drawn and the game has no store. Testing for
    // zero attempts stops a loop, since a finished request calls update() and brings control back
    // here.
    if (icon.isNull() && !game_.store && !iconAsking_ && iconAttempts_ == 0) askIcon();
    CoverPainter::paintLabelArt(painter, art, game_, CoverBadgeRoom::room(badge, 1), icon,
                                options_.labelTint);
  }
  if (shown > 0) {
    painter.save();
    // Multiplied with the opacity already set, so a cover that is stepped back stays dimmed during
    // the fade instead of jumping to full strength.
    painter.setOpacity(painter.opacity() * shown);
    CoverPicture::paintFilled(painter, art, picture);
    painter.restore();
  }
  // Drops the art's clip, which the ring needs because it lies outside the art.
  painter.restore();
  if (environment.highContrast())
    painter.strokePath(shape.inset(0.5).path(), QPen(qColor(Brand::creamColor, 0.35), 1));
  if (options_.selected && options_.drawsOutline)
    CoverPainter::paintRing(painter, art, 1, environment.highContrast());
  // The badge is drawn at full opacity even on a dimmed cover, so it stays readable. It still
  // follows the scale and lift, because that transform is in force until the restore below.
  painter.setOpacity(1);
  painter.setClipPath(shape.path());
  CoverPainter::paintBadge(painter, art, badge, 1, environment);
  painter.restore();

  // Until a picture is drawn the label cover shows the title, and no picture is drawn yet.
  const bool titleHidden = true;
  if (titleHidden) return;
  const QFont font = qFont(TextStep::caption.font());
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(
      textLevelColor(options_.selected ? TextLevel::primary : TextLevel::secondary, environment));
  const QRectF caption(art.left(), art.bottom() + Space::xs, art.width(), metrics.lineSpacing());
  painter.drawText(
      caption, Qt::AlignLeft | Qt::AlignVCenter,
      metrics.elidedText(QString::fromStdString(game_.title), Qt::ElideRight, art.width()));
}

}  // namespace ombrel
