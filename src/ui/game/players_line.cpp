/*
 * Draws what players answered about a game as a line with a small bar, and a sparkline of average
 * frame rates. PlayersLine looks the game up on the shared board and hides itself when there is
 * nothing to say; otherwise it hands the entry and its text to PlayersBar, which splits the text
 * around the painted shape. A refresh may bring newer boards later and runs the same lookup again.
 * RunSparkline stands apart: it keeps the averages and works out its segments at each paint.
 */
#include "ui/game/players_line.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {
int px(double points) { return static_cast<int>(std::lround(points)); }
}  // namespace

QColor PlayersBarLook::color(PlayersBarCopy::Tint tint) {
  switch (tint) {
    case PlayersBarCopy::Tint::great: return qColor(Brand::vineColor);
    case PlayersBarCopy::Tint::playable: return qColor(Color::foil);
    case PlayersBarCopy::Tint::problems: return qColor(Brand::garnetLitColor);
  }
  return qColor(Brand::creamColor);
}

PlayersBarShape::PlayersBarShape(QWidget* parent) : QWidget(parent) {
  setFixedSize(px(PlayersBarCopy::barWidth), px(PlayersBarCopy::barHeight));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlayersBarShape::setEntry(const PlayerReportBoard::Game& entry) {
  parts_ = PlayersBarCopy::parts(entry);
  update();
}

void PlayersBarShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double height = PlayersBarCopy::barHeight;
  const QRectF track(0, (this->height() - height) / 2, PlayersBarCopy::barWidth, height);
  QPainterPath clip;
  clip.addRoundedRect(track, height / 2, height / 2);
  // Keeps the parts inside the track's rounded ends. The track itself is filled first, so it shows
  // through the gaps between parts.
  painter.setClipPath(clip);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::creamColor, 0.12));
  painter.drawRoundedRect(track, height / 2, height / 2);
  const std::vector<double> widths = PlayersBarCopy::widths(parts_, PlayersBarCopy::barWidth);
  double x = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    painter.setBrush(PlayersBarLook::color(parts_[i].tint));
    painter.drawRoundedRect(QRectF(x, track.top(), widths[i], height), height / 2, height / 2);
    x += widths[i] + PlayersBarCopy::gap;
  }
}

PlayersBar::PlayersBar(QWidget* parent)
    : QWidget(parent), lead_(new TextBlock({}, {}, this)), shape_(new PlayersBarShape(this)),
      counts_(new TextBlock({}, {}, this)) {
  setObjectName("playersBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(px(Space::xs));
  TextStyle style{TextStep::caption.font(FontWeight::medium), TextLevel::secondary};
  style.maxLines = 1;
  lead_->setStyle(style);
  // Set after the lead took its copy of the style, so only the counts get digits of equal width.
  style.monospacedDigits = true;
  counts_->setStyle(style);
  row->addWidget(lead_, 0, Qt::AlignVCenter);
  row->addWidget(shape_, 0, Qt::AlignVCenter);
  row->addWidget(counts_, 0, Qt::AlignVCenter);
  row->addStretch(1);
}

// `line` must be the text playersText made from this same entry, because the split searches it for
// the entry's great count.
void PlayersBar::apply(const PlayerReportBoard::Game& entry, const std::string& line) {
  words_ = PlayersBarCopy::words(line, entry);
  lead_->setVisible(words_.lead.has_value());
  lead_->setText(words_.lead.value_or(std::string()));
  counts_->setText(words_.counts);
  shape_->setEntry(entry);
  setAccessibleName(QString::fromStdString(words_.spoken));
}

PlayersLine::PlayersLine(QWidget* parent) : QWidget(parent), bar_(new PlayersBar(this)) {
  setObjectName("playersLine");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(bar_);
  bar_->hide();
  hide();
}

// isHidden tells whether the widget itself was hidden, so the bar is returned even while the page
// around it is off screen.
PlayersBar* PlayersLine::bar() const { return isHidden() || bar_->isHidden() ? nullptr : bar_; }

// Each call reads the board as it stands; a refresh is asked for only when the game's id changes.
// The id is stored even without a callback, so setRefresh has to come before the first apply for
// that game to be refreshed.
void PlayersLine::apply(const GameItem& game) {
  appID_ = game.steamAppID;
  show(appID_);
  if (game.id == gameID_) return;
  // Another game: the boards are asked again, and the line follows what they bring.
  gameID_ = game.id;
  if (!refresh_) return;
  QPointer<PlayersLine> self(this);
  // The answer may come after the widget is gone or shows another game, and is dropped then. The
  // app id is read when the answer comes, so a later apply for the same game counts.
  refresh_([self, id = game.id] {
    if (self && self->gameID_ == id) self->show(self->appID_);
  });
}

void PlayersLine::show(const std::optional<std::int64_t>& appID) {
  std::optional<PlayerReportBoard::Game> entry;
  if (appID) entry = PlayerReportBoard::shared()->game(*appID);
  const std::optional<std::string> line = entry ? PlayersBarCopy::playersText(*entry) : std::nullopt;
  setVisible(line.has_value());
  bar_->setVisible(line.has_value());
  if (!line) return;
  bar_->apply(*entry, *line);
  const QString summary = QString::fromStdString(PlayersBarCopy::summaryLines(*entry));
  // Escaped because a Qt tooltip can render its text as markup; the accessible description takes
  // the plain text.
  setToolTip(summary.toHtmlEscaped());
  bar_->setAccessibleDescription(summary);
}

RunSparkline::RunSparkline(QWidget* parent) : QWidget(parent) {
  setObjectName("runSparkline");
  setAccessibleName(QString::fromStdString(localized("Average FPS per run, oldest first.")));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RunSparkline::setAverages(std::vector<std::optional<double>> averages) {
  averages_ = std::move(averages);
  setAccessibleDescription(QString::fromStdString(SparkPath::spokenAverages(averages_)));
  update();
}

QColor RunSparkline::lineColor() const {
  const Environment environment = Environment::of(this);
  if (environment.highContrast()) return qColor(Brand::creamColor);
  return qColor(environment.artTint.value_or(Brand::garnetLitColor));
}

// The colour is worked out at each paint, so a changed environment needs only a repaint.
bool RunSparkline::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

void RunSparkline::paintEvent(QPaintEvent*) {
  // Inset by the dot's radius, so the dot on a last run at either end is drawn whole.
  const double inset = SparkPath::dotDiameter / 2;
  // A width of 100 puts the runs between 2.5 and 97.5. There is no inset in height, since the
  // scale already leaves at least a seventh of it above the highest value and two sevenths below
  // the lowest.
  const SparkPath::Layers layers =
      SparkPath::layers(averages_, inset, 0, std::max(0.0, width() - 2 * inset), height());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = lineColor();
  QColor faint = colour;
  faint.setAlphaF(colour.alphaF() * 0.5);
  QPen bridge(faint, 1, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
  // Dashes of 2 with gaps of 3, in units of the pen's width.
  bridge.setDashPattern({2, 3});
  painter.setPen(bridge);
  // Bridges go first, so the solid line and the dot are painted over their ends.
  for (const auto& segment : layers.bridges)
    painter.drawLine(QPointF(segment.from.x, segment.from.y), QPointF(segment.to.x, segment.to.y));
  painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const auto& segment : layers.line)
    painter.drawLine(QPointF(segment.from.x, segment.from.y), QPointF(segment.to.x, segment.to.y));
  if (layers.lastPoint) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double r = SparkPath::dotDiameter / 2;
    painter.drawEllipse(QPointF(layers.lastPoint->x, layers.lastPoint->y), r, r);
  }
}

}  // namespace ombrel
