/*
 * Draws the run card and turns it into PNG data. One paint routine works in a fixed 640 by 360
 * space, and the live widget, the sheet's preview and the image renderer each scale the painter
 * around it, so they share one layout. The header, title and numbers are laid out from the top
 * down, the footer and detail rows from the bottom up. PNG encoding renders its own image, sets
 * the density and strips the metadata last.
 */
#include "ui/game/run_card_view.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString word(std::string_view english) { return qs(localized(english)); }

constexpr double kWidth = RunCardImage::width;
constexpr double kHeight = RunCardImage::height;

// The font at its size, shrunk down to `least` of it until the text fits `width`.
QFont fitted(FontToken token, const QString& text, double width, double least) {
  QFont font = qFont(token);
  const double full = token.size;
  // Tries half-point steps and keeps the last size tried, even if the text is still too wide. With
  // a 28-point font and a least of 0.6, the floor is 16.8, so the last try is 17. Callers
  // therefore also cut the text with an ellipsis.
  for (double size = full; size >= full * least; size -= 0.5) {
    token.size = size;
    font = qFont(token);
    if (QFontMetricsF(font).horizontalAdvance(text) <= width) break;
  }
  return font;
}

QString siteHost() {
  // A text without a scheme is parsed as a path and has no host; it is then shown as it stands.
  const QString host = QUrl(QString::fromUtf8(Brand::site)).host();
  return host.isEmpty() ? QString::fromUtf8(Brand::site) : host;
}

}  // namespace

RunCardView::RunCardView(RunCardContent content, double scale, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), scale_(scale) {
  setObjectName("runCardView");
  setFixedSize(int(std::round(kWidth * scale_)), int(std::round(kHeight * scale_)));
  // The corners outside the rounded shape are never painted, so they must let the background
  // through.
  setAttribute(Qt::WA_TranslucentBackground);
}

void RunCardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.scale(scale_, scale_);
  paint(painter, content_);
}

// Coordinates are card units; the caller sets the scale beforehand. The painter's state is saved
// and restored around the drawing, so fonts, pens and clipping don't leak back to the caller.
void RunCardView::paint(QPainter& painter, const RunCardContent& content) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF card(0, 0, kWidth, kHeight);
  QPainterPath shape;
  shape.addRoundedRect(card, 18, 18);
  // Keeps the three full-rectangle fills inside the rounded corners.
  painter.setClipPath(shape);
  painter.fillRect(card, qColor(Brand::canvasColor));
  // Centred on the top right corner, the glow fades out over 420 units, so along the top edge it
  // ends at x = 220.
  QRadialGradient glow(QPointF(kWidth, 0), 420, QPointF(kWidth, 0), 10);
  glow.setColorAt(0, qColor(Brand::garnetColor, 0.55));
  glow.setColorAt(1, qColor(Brand::garnetColor, 0));
  painter.fillRect(card, glow);
  QLinearGradient shade(0, 0, 0, kHeight);
  shade.setColorAt(0, Qt::transparent);
  shade.setColorAt(1, qColor(Brand::panelColor, 0.9));
  painter.fillRect(card, shade);
  painter.setClipping(false);
  QPainterPath edge;
  // A pen 1 wide straddles its path. Moving the path in by 0.5, with the radius cut from 18 to
  // 17.5, keeps the whole stroke within the card.
  edge.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);
  painter.setPen(QPen(qColor(Brand::creamColor, 0.14), 1));
  painter.drawPath(edge);

  const double left = 32;
  const double right = kWidth - 32;
  const double inner = right - left;
  double y = 26;

  // Header: the mark, the product, the day.
  const QFont nameFont = qFont(TextStep::dialogTitle.font());
  const QFontMetricsF nameMetrics(nameFont);
  // At least as tall as the 20-unit mark. If the name is 24 high, the mark moves down by 2 to stay
  // centred beside it.
  const double headerHeight = std::max(20.0, nameMetrics.height());
  paintDodMark(painter, QRectF(left, y + (headerHeight - 20) / 2, 20, 20), false, QColor());
  painter.setFont(nameFont);
  painter.setPen(qColor(Brand::creamColor));
  painter.drawText(QRectF(left + 28, y, inner, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(Brand::name));
  painter.setFont(qFont(FontToken{12.5, FontWeight::medium, FontDesign::standard}));
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(left, y, inner, headerHeight), Qt::AlignRight | Qt::AlignVCenter,
                   qs(content.date));
  y += headerHeight + 22;

  // The title on one line, shrinking to 60 % before it is cut.
  const QString game = qs(content.game);
  // The shrunken font's own height then moves everything below, so a long title takes less height
  // as well.
  const QFont titleFont = fitted(TextStep::title1.font(), game, inner, 0.6);
  const QFontMetricsF titleMetrics(titleFont);
  painter.setFont(titleFont);
  painter.setPen(qColor(Brand::creamColor));
  painter.drawText(QRectF(left, y, inner, titleMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                   titleMetrics.elidedText(game, Qt::ElideRight, inner));
  y += titleMetrics.height() + 14;

  // Up to three number blocks, their labels on one baseline.
  struct Block {
    QString value;
    QString label;
    // The full-size font; it is shrunk per block when the value is too wide.
    FontToken font;
    double opacity;
  };
  std::vector<Block> blocks;
  // An absent value adds no block, so the ones after it move left and the shares below grow.
  if (content.average)
    blocks.push_back({QString::number(*content.average), word("FPS on average"),
                      TextStep::display.font(), 1});
  if (content.low)
    blocks.push_back({QString::number(*content.low), word("1% low"), TextStep::statValue.font(), 0.9});
  if (content.resolution)
    blocks.push_back({qs(*content.resolution), word("Drawn at"), TextStep::statValue.font(), 0.9});
  const QFont labelFont = qFont(FontToken{12.5, FontWeight::medium, FontDesign::standard});
  const QFontMetricsF labelMetrics(labelFont);
  // Digits reach no lower than the baseline: the blocks take the display font's ascent.
  const double tallest = QFontMetricsF(qFont(TextStep::display.font())).ascent();
  double x = left;
  // The inner width is 576. Three blocks with two gaps of 34 get (576 - 68) / 3, about 169 each;
  // two get 271. The empty case is split off because it would divide by zero.
  const double blockWidth = blocks.empty() ? inner : (inner - 34 * (blocks.size() - 1)) / blocks.size();
  for (const Block& block : blocks) {
    const QFont valueFont = fitted(block.font, block.value, blockWidth, 0.7);
    const QFontMetricsF valueMetrics(valueFont);
    painter.setFont(valueFont);
    painter.setPen(qColor(Brand::creamColor, block.opacity));
    painter.drawText(QPointF(x, y + tallest),
                     valueMetrics.elidedText(block.value, Qt::ElideRight, blockWidth));
    painter.setFont(labelFont);
    painter.setPen(qColor(Brand::stoneColor));
    painter.drawText(QRectF(x, y + tallest + 2, blockWidth, labelMetrics.height()), Qt::AlignLeft,
                     block.label);
    // The next block follows the wider of value and label, not the equal share, so short numbers
    // sit close together. A value 80 wide over a label 95 wide moves x by 95 + 34 = 129.
    x += std::max(valueMetrics.horizontalAdvance(block.value),
                  labelMetrics.horizontalAdvance(block.label)) +
         34;
  }

  // From the bottom up: footer, divider, details.
  const QFont noteFont = qFont(TextStep::caption.font());
  const QFontMetricsF noteMetrics(noteFont);
  const QFont siteFont = qFont(FontToken{12.5, FontWeight::semibold, FontDesign::standard});
  const double footerHeight = std::max(noteMetrics.height(), QFontMetricsF(siteFont).height());
  // Leaves a margin of 20 below the footer. With a footer 16 high, it starts at 360 - 20 - 16 =
  // 324 and the divider lies at 313.
  const double footerTop = kHeight - 20 - footerHeight;
  painter.setFont(noteFont);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(left, footerTop, inner, footerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   word("Measured on my computer while I played."));
  painter.setFont(siteFont);
  painter.setPen(qColor(Color::foil));
  painter.drawText(QRectF(left, footerTop, inner, footerHeight), Qt::AlignRight | Qt::AlignVCenter,
                   siteHost());
  const double dividerY = footerTop - 10 - 1;
  painter.fillRect(QRectF(left, dividerY, inner, 1), qColor(Brand::creamColor, 0.12));

  // These two rows are always there; the engine and settings rows join only when known, and the
  // block then grows upwards.
  std::vector<std::pair<QString, QString>> rows{{word("Computer"), qs(content.macText())},
                                                {word("System"), qs(content.macOS)}};
  if (content.engine) rows.push_back({word("Engine"), qs(*content.engine)});
  if (const auto settings = content.settingsText()) rows.push_back({word("Settings"), qs(*settings)});
  const QFont rowLabel = qFont(FontToken{11.5, FontWeight::medium, FontDesign::standard});
  const QFont rowValue = qFont(FontToken{12.5, FontWeight::regular, FontDesign::standard});
  const QFontMetricsF rowMetrics(rowValue);
  double labelWidth = 0;
  // The widest label sets one column for all values, whatever the language's words measure.
  for (const auto& row : rows)
    labelWidth = std::max(labelWidth, QFontMetricsF(rowLabel).horizontalAdvance(row.first));
  const double rowHeight = rowMetrics.height();
  // Finds the first row's top so that the last row ends 14 above the divider. Four rows 15 high,
  // with the divider at 313, start at 313 - 14 - 60 - 15 = 224.
  double rowTop = dividerY - 14 - rows.size() * rowHeight - (rows.size() - 1) * 5;
  for (const auto& row : rows) {
    painter.setFont(rowLabel);
    painter.setPen(qColor(Brand::stoneColor));
    painter.drawText(QRectF(left, rowTop, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     row.first);
    painter.setFont(rowValue);
    painter.setPen(qColor(Brand::creamColor, 0.92));
    const double valueLeft = left + labelWidth + 14;
    // Values keep their font size and are cut at the right margin, unlike the title and numbers,
    // which shrink first.
    painter.drawText(QRectF(valueLeft, rowTop, right - valueLeft, rowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     rowMetrics.elidedText(row.second, Qt::ElideRight, right - valueLeft));
    rowTop += rowHeight + 5;
  }
  painter.restore();
}

namespace RunCardImage {

QImage render(const RunCardContent& content) {
  QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // A new image's memory is uninitialised, and the card leaves its corners unpainted, so they
  // would show garbage without this.
  image.fill(Qt::transparent);
  // With a ratio of 2, the painter's 640 by 360 units cover all 1280 by 720 pixels, and no
  // explicit scaling is needed.
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  if (!painter.isActive()) return QImage();
  RunCardView::paint(painter, content);
  // The painter has to let go of the image before it is handed out.
  painter.end();
  return image;
}

// Gives nothing if the image can't be made or encoded, so a caller must check before writing.
std::optional<std::string> png(const RunCardContent& content) {
  QImage image = render(content);
  if (image.isNull()) return std::nullopt;
  // 144 dots per inch: the picture's two pixels a point.
  image.setDotsPerMeterX(5669);
  // 144 / 0.0254 is about 5669.3, kept as a whole number of dots per metre and equal on both axes.
  image.setDotsPerMeterY(5669);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) return std::nullopt;
  // Stripping works on the finished bytes, so it also covers chunks the image writer adds by
  // itself.
  return stripMetadata(bytes.toStdString());
}

}  // namespace RunCardImage

}  // namespace ombrel
