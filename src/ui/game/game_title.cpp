/*
 * Shows a game's title as its logo picture or, failing that, as bold text drawn on at most two
 * lines. The layout functions choose the text's break and font size by measuring it. For a new
 * game or new art, apply hides the title, then starts a short wait and a logo load; whichever
 * answers first reveals it, and a usable logo arriving later replaces the text. Both answers carry
 * the game's id, so one that comes after a switch to another game is dropped. The size hint and
 * the painting read the same state, so each change of it must update both geometry and pixels.
 */
#include "ui/game/game_title.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_tile.h"

namespace ombrel {

namespace GameTitleLayout {

// The font family is looked up once per process, so a font installed later isn't noticed. Letter
// spacing scales with the size: -1.2 pixels at 54, -0.6 at 27.
QFont font(double size) {
  static const bool serif = QFontDatabase::families().contains(QStringLiteral("Noto Serif"));
  QFont font{QString::fromLatin1(fontFamily(serif ? FontDesign::serif : FontDesign::standard))};
  font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
  font.setBold(true);
  font.setPixelSize(fontPixelSize(size));
  font.setLetterSpacing(QFont::AbsoluteSpacing, size * -1.2 / 54);
  return font;
}

namespace {

// The height of the text laid out in lines of the width.
double laidOutHeight(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace

// The 2 pixels taken off absorb rounding: with lines of 60, a height of 121 gives 119 / 60, so 2
// lines, where 121 / 60 would round up to 3. Empty text still counts as one line.
int lineCount(const QString& text, double size, double width) {
  const QFont shown = font(size);
  const double h = laidOutHeight(text, shown, width);
  const QFontMetricsF metrics(shown);
  const double line = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
  if (line <= 0) return 1;
  return std::max(1, static_cast<int>(std::ceil((h - 2) / line)));
}

// Takes the first ladder size that needs at most two lines. The fallback isn't measured, so it may
// need more; painting then elides the second line.
double fontSize(const QString& text, double width, const LineCounter& count) {
  for (double size : ladder)
    if (count(text, size, width) < 3) return size;
  return smallest;
}

// Keeps a short first word of the tail on the same line as the word after it, by a no-break space.
// With the tail "The Lost Isle" the first space is 3 characters in, so "The" is bound to "Lost";
// "Into the Deep" has it at 4 and stays as it is.
QString bindingShortWord(const QString& tail, const QString& title) {
  if (tail.isEmpty()) return title;
  const qsizetype start = title.lastIndexOf(tail);
  if (start < 0) return title;
  const qsizetype space = title.indexOf(u' ', start);
  if (space < 0) return title;
  if (space - start > 3) return title;
  QString bound = title;
  bound[space] = QChar(0x00A0);
  return bound;
}

// A title that fits one line at the first ladder size is never split. Otherwise a break between
// head and tail is tried at every size, and only if none fits is the whole title left to wrap by
// width.
Result layout(const QString& title, double width, const LineCounter& given) {
  const LineCounter count = given ? given : LineCounter(lineCount);
  if (count(title, ladder[0], width) >= 2) {
    if (const auto split = LabelCover::splitTitle(title.toStdString())) {
      const QString candidate = QString::fromStdString(split->head + split->separator) +
                                u'\n' + QString::fromStdString(split->tail);
      for (double size : ladder)
        if (count(candidate, size, width) < 3) return {candidate, size};
      const QString bound = bindingShortWord(QString::fromStdString(split->tail), title);
      return {bound, fontSize(bound, width, count)};
    }
  }
  return {title, fontSize(title, width, count)};
}

// Both bounds are strict: a logo with an aspect of exactly 1.8 is turned down, and the text title
// shows instead.
bool logoReads(const CoverPictures::Logo& logo) {
  return !logo.image.isNull() && logo.aspect > 1.8 && logo.brightness > 0.42;
}

// Fills the height unless that makes it too wide. In 400 by 80, an aspect of 4 gives 320 by 80,
// and an aspect of 8 gives 400 by 50. The early return also keeps zero out of the division.
QSizeF logoFrame(double aspect, double maxWidth, double maxHeight) {
  if (aspect <= 0) return {};
  const double width = std::min(aspect * maxHeight, maxWidth);
  return {width, width / aspect};
}

}  // namespace GameTitleLayout

namespace {

class GameTitleAccessible final : public QAccessibleWidget {
 public:
  explicit GameTitleAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

// Qt offers the factory other objects too; null leaves those to the other factories.
QAccessibleInterface* gameTitleAccessible(const QString&, QObject* object) {
  if (auto* title = dynamic_cast<GameTitle*>(object)) return new GameTitleAccessible(title);
  return nullptr;
}

constexpr double fadeSeconds = 0.3;

}  // namespace

GameTitle::GameTitle(QWidget* parent, Wait wait)
    : QWidget(parent), wait_(std::move(wait)), opacity_(new MotionValue(0, this)) {
  static const bool installed = [] {
    QAccessible::installFactory(gameTitleAccessible);
    return true;
  }();
  (void)installed;
  setObjectName("gameTitle");
  if (!wait_) {
    wait_ = [this](std::function<void()> then) {
      // Passing this as the context cancels the timer when the widget is destroyed.
      QTimer::singleShot(400, this, std::move(then));
    };
  }
  // The height is fixed to the size hint, which is why changes of content call updateGeometry.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(opacity_, &MotionValue::valueChanged, this, [this] { update(); });
}

GameTitle::~GameTitle() = default;

void GameTitle::apply(const GameItem& game, double maxWidth, double maxHeight) {
  const bool sizeChanged = maxWidth != maxWidth_ || maxHeight != maxHeight_;
  maxWidth_ = maxWidth;
  maxHeight_ = maxHeight;
  if (game.title != title_ || sizeChanged) {
    title_ = game.title;
    layout_ = GameTitleLayout::layout(QString::fromStdString(title_), maxWidth_);
  }
  setAccessibleName(QString::fromStdString(game.title));
  // Applying the same game and art again keeps the logo and the fade as they are; only the layout
  // may have changed.
  if (game.id == gameID_ && game.art == art_) {
    updateGeometry();
    update();
    return;
  }
  // Another game: its title waits for its own logo or the short wait.
  gameID_ = game.id;
  art_ = game.art;
  logo_.reset();
  opacity_->jumpTo(0);
  const std::string id = game.id;
  QPointer<GameTitle> self(this);
  // Set before either callback can run: one that answers inside this call makes reveal jump to
  // full opacity instead of fading in.
  applying_ = true;
  // A demo scene renders the page at rest: no wait.
  if (Environment::of(this).demoScene()) {
    waitedID_ = id;
    reveal();
  } else {
    wait_([self, id] {
      if (!self || self->gameID_ != id) return;
      self->waitedID_ = id;
      self->reveal();
    });
  }
  CoverPictures::shared().get()->loadLogo(
      game.art, [self, id](std::optional<CoverPictures::Logo> logo) {
        if (!self || self->gameID_ != id) return;
        self->logo_ = std::move(logo);
        // Set even when no logo came, so a failed load shows the text without sitting out the
        // wait.
        self->loadedID_ = id;
        self->reveal();
      });
  applying_ = false;
  updateGeometry();
  update();
}

// May run twice for one game, after the wait and after the load. The second run can swap text for
// a logo of another size, hence the new geometry.
void GameTitle::reveal() {
  if (applying_) {
    opacity_->jumpTo(1);
  } else {
    opacity_->animateTo(1, Motion::curve(fadeSeconds), Environment::of(this).reduceMotion());
  }
  updateGeometry();
  update();
}

bool GameTitle::showsLogo() const {
  return loadedID_ == gameID_ && logo_ && GameTitleLayout::logoReads(*logo_);
}

// False along with showsLogo while neither the wait nor the load has answered for this game.
bool GameTitle::showsText() const {
  return !showsLogo() && (loadedID_ == gameID_ || waitedID_ == gameID_);
}

QSizeF GameTitle::logoSize() const {
  if (!showsLogo()) return {};
  return GameTitleLayout::logoFrame(logo_->aspect, maxWidth_, maxHeight_);
}

// Must count the same lines that paintEvent draws, at most two over all parts, or the text would
// sit wrongly in the widget.
int GameTitle::textHeight() const {
  const QFont shown = GameTitleLayout::font(layout_.size);
  double height = 0;
  // Each line as broken for drawing: the hard break first, then the width.
  int lines = 0;
  for (const QString& part : layout_.text.split(u'\n')) {
    if (lines >= 2) break;
    QTextLayout text(part, shown);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    text.setTextOption(option);
    text.beginLayout();
    for (QTextLine line = text.createLine(); line.isValid() && lines < 2; line = text.createLine()) {
      line.setLineWidth(maxWidth_);
      height += line.height();
      ++lines;
    }
    text.endLayout();
  }
  return static_cast<int>(std::ceil(height));
}

// Before the logo is known this gives the text's size, so room is already held while the title is
// invisible.
QSize GameTitle::sizeHint() const {
  if (showsLogo()) {
    const QSizeF frame = logoSize();
    return {static_cast<int>(std::ceil(frame.width())), static_cast<int>(std::ceil(frame.height()))};
  }
  return {static_cast<int>(std::ceil(maxWidth_)), textHeight()};
}

bool GameTitle::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

void GameTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Until reveal runs the opacity is 0, so the text branch below paints nothing visible.
  painter.setOpacity(opacity_->value());
  if (showsLogo()) {
    const QSizeF frame = logoSize();
    // Bottom leading.
    painter.drawImage(QRectF(QPointF(0, height() - frame.height()), frame), logo_->image);
    return;
  }
  const QFont shown = GameTitleLayout::font(layout_.size);
  painter.setFont(shown);
  painter.setPen(qColor(Brand::creamColor));
  const QFontMetricsF metrics(shown);
  // Aligns the text to the bottom: a height of 130 with 120 of text starts at 10. In a shorter
  // widget it starts at the top.
  double y = std::max(0, height() - textHeight());
  int lines = 0;
  const QStringList parts = layout_.text.split(u'\n');
  for (qsizetype p = 0; p < parts.size() && lines < 2; ++p) {
    const QString& part = parts[p];
    QTextLayout text(part, shown);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    text.setTextOption(option);
    text.beginLayout();
    std::vector<std::pair<int, int>> spans;
    std::vector<double> heights;
    // Lays out every line, even past the second, so that the drawing loop can tell whether text is
    // left over.
    for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
      line.setLineWidth(maxWidth_);
      spans.emplace_back(line.textStart(), line.textLength());
      heights.push_back(line.height());
    }
    text.endLayout();
    for (std::size_t i = 0; i < spans.size() && lines < 2; ++i, ++lines) {
      // The second line takes the rest, elided.
      const bool last = lines == 1 && i + 1 < spans.size();
      const QString drawn = last ? metrics.elidedText(part.mid(spans[i].first).simplified(),
                                                      Qt::ElideRight, maxWidth_)
                                 : part.mid(spans[i].first, spans[i].second).trimmed();
      // drawText takes the baseline, so the ascent is added to the line's top.
      painter.drawText(QPointF(0, y + metrics.ascent()), drawn);
      y += heights[i];
    }
  }
}

}  // namespace ombrel
