#include "ui/kit/text_block.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/environment.h"

namespace ombrel {

namespace {

// Inter's digits differ in width and Qt 6.4 cannot ask for its tabular figures; Noto Sans
// draws every digit at one width and sits well beside Inter.
constexpr const char* kTabularDigitsFamily = "Noto Sans";

QFont fontOf(const TextStyle& style) {
  QFont font = qFont(style.font);
  if (style.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
  return font;
}

class TextBlockAccessible final : public QAccessibleWidget {
 public:
  explicit TextBlockAccessible(TextBlock* block)
      : QAccessibleWidget(block, QAccessible::StaticText) {}

  QAccessible::Role role() const override {
    return static_cast<const TextBlock*>(object())->style().heading ? QAccessible::Heading
                                                                    : QAccessible::StaticText;
  }

  QString text(QAccessible::Text kind) const override {
    auto* block = static_cast<const TextBlock*>(object());
    if (kind == QAccessible::Name) {
      QString name = block->accessibleName();
      return name.isEmpty() ? QString::fromStdString(block->text()) : name;
    }
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* textBlockAccessible(const QString&, QObject* object) {
  if (auto* block = dynamic_cast<TextBlock*>(object)) return new TextBlockAccessible(block);
  return nullptr;
}

void installAccessibleFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(textBlockAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace

struct TextBlock::Laid {
  struct Line {
    int start = 0;
    int length = 0;
    double y = 0;
    double ascent = 0;
    double height = 0;
  };
  std::vector<Line> lines;
  // Lines the whole text would take.
  int allLines = 0;
  double height = 0;
  double naturalWidth = 0;
};

TextBlock::TextBlock(std::string text, TextStyle style, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style) {
  installAccessibleFactory();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TranslucentBackground);
}

TextBlock::~TextBlock() = default;

void TextBlock::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed();
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void TextBlock::setStyle(TextStyle style) {
  if (style == style_) return;
  style_ = style;
  changed();
}

struct TextBlock::Painted {
  double width = 0;
  QTextLayout layout;
  // The lines drawn from the layout; the last of them is replaced by `elided` when cut.
  int kept = 0;
  bool cut = false;
  QString elided;
};

void TextBlock::changed() {
  laidAt_.clear();
  painted_.reset();
  updateGeometry();
  update();
}

QColor TextBlock::textColor() const {
  if (style_.color) return qColor(*style_.color);
  Environment environment = Environment::of(this);
  TextLevel level = style_.level;
  // Tertiary text on glass would sink into the panel; it reads as secondary there.
  if (environment.onGlass && level == TextLevel::tertiary) level = TextLevel::secondary;
  return qColor(level.color(environment.highContrast()));
}

namespace {

// Sets the text, font, wrapping and digit runs of a layout; the caller lays out the lines.
void prepare(QTextLayout& layout, const QString& text, const TextStyle& style) {
  layout.setText(text);
  layout.setFont(fontOf(style));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  if (!style.monospacedDigits) return;
  QList<QTextLayout::FormatRange> ranges;
  QTextCharFormat digits;
  digits.setFontFamilies({QString::fromLatin1(kTabularDigitsFamily)});
  for (int i = 0; i < text.size();) {
    if (!text[i].isDigit()) {
      ++i;
      continue;
    }
    int end = i;
    while (end < text.size() && text[end].isDigit()) ++end;
    ranges.append({i, end - i, digits});
    i = end;
  }
  layout.setFormats(ranges);
}

}  // namespace

TextBlock::Laid TextBlock::layOut(double width) const {
  for (const auto& [at, kept] : laidAt_)
    if (at == width) return *kept;
  Laid laid;
  QTextLayout layout;
  prepare(layout, QString::fromStdString(text_), style_);
  layout.beginLayout();
  double y = 0;
  const double lineWidth = std::max(1.0, width);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    laid.naturalWidth = std::max(laid.naturalWidth, line.naturalTextWidth());
    ++laid.allLines;
    if (style_.maxLines > 0 && laid.allLines > style_.maxLines) continue;
    if (!laid.lines.empty()) y += style_.lineSpacing;
    laid.lines.push_back({line.textStart(), line.textLength(), y, line.ascent(), line.height()});
    y += line.height();
  }
  layout.endLayout();
  if (laid.lines.empty()) y = QFontMetricsF(fontOf(style_)).height();
  laid.height = y;
  constexpr std::size_t keptWidths = 4;
  if (laidAt_.size() >= keptWidths) laidAt_.pop_back();
  laidAt_.emplace(laidAt_.begin(), width, std::make_shared<const Laid>(laid));
  return laid;
}

int TextBlock::lineCount(int width) const { return layOut(width).allLines; }

double TextBlock::firstBaseline() const {
  Laid laid = layOut(contentsRect().width());
  double ascent =
      laid.lines.empty() ? QFontMetricsF(fontOf(style_)).ascent() : laid.lines.front().ascent;
  return contentsMargins().top() + ascent;
}

QSize TextBlock::sizeHint() const {
  // One line wide, as long as that line fits a reading width.
  Laid single = layOut(1e6);
  QMargins margins = contentsMargins();
  int width = static_cast<int>(std::ceil(single.naturalWidth)) + margins.left() + margins.right();
  return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const {
  QMargins margins = contentsMargins();
  QFontMetricsF metrics(fontOf(style_));
  Laid single = layOut(1e6);
  // Room for a short word; anything longer wraps inside the word. The height is one line's:
  // the height at a given width comes from heightForWidth, and a minimum taken at the
  // narrowest width would make every window that holds the text needlessly tall.
  double narrow = std::min(metrics.horizontalAdvance(QStringLiteral("Wwwww")), single.naturalWidth);
  return {static_cast<int>(std::ceil(narrow)) + margins.left() + margins.right(),
          static_cast<int>(std::ceil(single.height)) + margins.top() + margins.bottom()};
}

int TextBlock::heightForWidth(int width) const {
  // Layouts ask at their own width; a block held narrower wraps at its own.
  width = std::min(width, maximumWidth());
  QMargins margins = contentsMargins();
  Laid laid = layOut(width - margins.left() - margins.right());
  return static_cast<int>(std::ceil(laid.height)) + margins.top() + margins.bottom();
}

const TextBlock::Painted& TextBlock::paintedAt(double width) {
  if (painted_ && painted_->width == width) return *painted_;
  auto made = std::make_unique<Painted>();
  made->width = width;
  const QString text = QString::fromStdString(text_);
  QTextLayout& layout = made->layout;
  prepare(layout, text, style_);
  // The shaped glyphs stay with the layout for the next paint.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  double y = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    // The text goes on past the limit: the last kept line ends in "…" instead.
    if (style_.maxLines > 0 && made->kept == style_.maxLines) break;
    if (made->kept > 0) y += style_.lineSpacing;
    line.setPosition({0, y});
    y += line.height();
    ++made->kept;
  }
  layout.endLayout();
  made->cut = style_.maxLines > 0 && layout.lineCount() > made->kept;
  if (made->cut) {
    const QString rest = text.mid(layout.lineAt(made->kept - 1).textStart()).simplified();
    made->elided = QFontMetricsF(fontOf(style_)).elidedText(rest, Qt::ElideRight, width);
  }
  painted_ = std::move(made);
  return *painted_;
}

void TextBlock::paintEvent(QPaintEvent*) {
  const QRectF area = contentsRect();
  const Painted& painted = paintedAt(area.width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(textColor());
  painter.setFont(fontOf(style_));
  for (int i = 0; i < painted.kept; ++i) {
    QTextLine line = painted.layout.lineAt(i);
    if (painted.cut && i == painted.kept - 1) {
      painter.drawText(QPointF(area.left(), area.top() + line.y() + line.ascent()), painted.elided);
    } else {
      line.draw(&painter, area.topLeft());
    }
  }
}

bool TextBlock::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) update();
  // Another screen may hint the same font differently.
  if (event->type() == QEvent::ScreenChangeInternal) painted_.reset();
  return QWidget::event(event);
}

void KeptLine::draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment,
                    const QString& text, bool elide) {
  const QFont& font = painter.font();
  const bool roomMatters = elide;
  if (!ready_ || text != text_ || font != font_ || elide != elide_ ||
      (roomMatters && box.width() != room_)) {
    text_ = text;
    font_ = font;
    elide_ = elide;
    room_ = box.width();
    const QFontMetricsF metrics(font);
    const QString shown = elide ? metrics.elidedText(text, Qt::ElideRight, box.width()) : text;
    line_.setTextFormat(Qt::PlainText);
    line_.setText(shown);
    line_.prepare(QTransform(), font);
    size_ = line_.size();
    height_ = metrics.height();
    ready_ = true;
  }
  double x = box.left();
  if (alignment & Qt::AlignHCenter) x = box.center().x() - size_.width() / 2;
  if (alignment & Qt::AlignRight) x = box.right() - size_.width();
  double y = box.top();
  if (alignment & Qt::AlignVCenter) y = box.center().y() - height_ / 2;
  if (alignment & Qt::AlignBottom) y = box.bottom() - height_;
  painter.drawStaticText(QPointF(x, y), line_);
}

}  // namespace ombrel
