/*
 * Matches typed text against titles, works out key hints and selection moves, and paints the
 * palette's key caps, footer and rows. The free functions keep no state, while the widgets hold
 * copies of what they draw and repaint when a setter sees a change. A row's setItem() stores the
 * item, query and selection; paintEvent() then works inward from both edges, gives the title what
 * the mark, shortcut and detail leave, and asks titleMatch() which stretch to set in bold. Footer
 * and rows share KeyCap's static measuring and painting, so their caps look alike.
 */
#include "ui/library/palette_rows.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>
#include <memory>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_pictures.h"

namespace ombrel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Both string types hold UTF-16, so the units are taken over unconverted and the offsets ICU
// reports can index the QString directly.
icu::UnicodeString icuText(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                            static_cast<int32_t>(text.size()));
}

// A pen of width 1 is centred on its path, so the rectangle moves in by half a unit to keep the
// whole stroke inside. The radius shrinks by the same half to keep the corners parallel: 4 becomes
// 3.5.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1));
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

constexpr double hintSpacing = 5;
constexpr double hintGap = Space::m;

}  // namespace

std::optional<TitleMatch> titleMatch(const QString& title, const QString& query) {
  const QString needle = query.trimmed();
  if (needle.isEmpty() || title.isEmpty()) return std::nullopt;
  // The root collator at primary strength ignores case, accents and width alike, with no
  // language's rules.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return std::nullopt;
  collator->setStrength(icu::Collator::PRIMARY);
  const icu::UnicodeString pattern = icuText(needle);
  const icu::UnicodeString text = icuText(title);
  // The search borrows the collator, which must outlive it; as the later local, the search is
  // destroyed first. The null break iterator lets a match begin in the middle of a word.
  icu::StringSearch search(pattern, text, static_cast<icu::RuleBasedCollator*>(collator.get()),
                           nullptr, status);
  if (U_FAILURE(status)) return std::nullopt;
  const int32_t start = search.first(status);
  if (U_FAILURE(status) || start == USEARCH_DONE) return std::nullopt;
  // The length comes from the search because it can differ from the query's: "strasse" has 7 units
  // but matches "Straße" as start 0, length 6.
  return TitleMatch{start, search.getMatchedLength()};
}

// The order here is the order the footer draws. A playable game gives four hints, another game or
// an action three, and no current row just one.
std::vector<KeyHint> keyHints(const PaletteItem* current) {
  std::vector<KeyHint> hints;
  if (current) {
    hints.push_back({QStringLiteral("↑↓"), qs(localized("Move"))});
    if (const GameItem* game = current->gameItem()) {
      hints.push_back({QStringLiteral("↩"), qs(localized("Go to page"))});
      if (Palette::isPlayable(*game))
        hints.push_back({QStringLiteral("Ctrl+↩"), qs(localized("Play"))});
    } else {
      hints.push_back({QStringLiteral("↩"), qs(localized("Choose"))});
    }
  }
  hints.push_back({QStringLiteral("esc"), qs(localized("Close"))});
  return hints;
}

std::optional<std::string> movedSelection(const std::optional<std::string>& selection, int step,
                                          const std::vector<PaletteItem>& items) {
  if (items.empty()) return selection;
  std::ptrdiff_t index = 0;
  if (selection) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const PaletteItem& item) {
      return item.id() == *selection;
    });
    // A selected id that is no longer among the items falls back to the first row, like no
    // selection. The step still applies: with three rows and nothing selected, a step of 1 gives
    // the second row.
    if (found != items.end()) index = found - items.begin();
  }
  // The index is signed, so a step of -1 from the first row gives -1 and is held at 0 instead of
  // wrapping to a huge value. The upper bound is valid because empty lists returned above.
  index =
      std::clamp<std::ptrdiff_t>(index + step, 0, static_cast<std::ptrdiff_t>(items.size()) - 1);
  return items[static_cast<std::size_t>(index)].id();
}

// Key caps.

KeyCap::KeyCap(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyCap::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

double KeyCap::widthFor(const QString& text) {
  const QFontMetricsF metrics(qFont(IconSize::small.font()));
  // An advance of 12.3 rounds up to 13 and gives 23 with padding; an advance of 7 gives 17, which
  // is raised to the minimum of 20.
  return std::max(minWidth, std::ceil(metrics.horizontalAdvance(text)) + 2 * padding);
}

QSize KeyCap::sizeHint() const {
  return QSize(static_cast<int>(widthFor(text_)), static_cast<int>(height));
}

void KeyCap::paint(QPainter& painter, const QRectF& box, const QString& text, bool highContrast) {
  // Callers go on using the same painter, so the pen, brush and font set here must not leak into
  // their drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::creamColor, 0.07));
  painter.drawRoundedRect(box, 4, 4);
  strokeInside(painter, box, 4, qColor(Color::hairline(true, highContrast)));
  painter.setFont(qFont(IconSize::small.font()));
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(box, Qt::AlignCenter, text);
  painter.restore();
}

void KeyCap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QSizeF size = sizeHint();
  // The cap keeps its hinted size even in a larger widget, at the leading edge and centred
  // vertically. QWidget::height() is spelled out because the class constant `height` hides it.
  paint(painter, QRectF(QPointF(0, (QWidget::height() - size.height()) / 2), size), text_,
        Environment::of(this).highContrast());
}

// The footer.

KeyHintsBar::KeyHintsBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyHintsBar::setHints(std::vector<KeyHint> hints) {
  if (hints == hints_) return;
  hints_ = std::move(hints);
  QStringList labels;
  for (const KeyHint& hint : hints_) labels << hint.label;
  // The caps are hidden from screen readers; the labels say it all.
  setAccessibleName(labels.join(QStringLiteral(", ")));
  update();
}

// The sum repeats the steps of paintEvent(), so the two must change together. It counts a gap
// after each hint, the last one included.
QSize KeyHintsBar::sizeHint() const {
  const QFontMetricsF metrics(qFont(TextStep::caption.font()));
  double width = 2 * Space::m;
  for (const KeyHint& hint : hints_)
    width +=
        KeyCap::widthFor(hint.key) + hintSpacing + metrics.horizontalAdvance(hint.label) + hintGap;
  return QSize(static_cast<int>(std::ceil(width)), height);
}

void KeyHintsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const bool highContrast = Environment::of(this).highContrast();
  const QFont font = qFont(TextStep::caption.font());
  const QFontMetricsF metrics(font);
  double x = Space::m;
  for (const KeyHint& hint : hints_) {
    // The footer measures with the same function as the cap itself, so the label starts just past
    // the painted box.
    const double capWidth = KeyCap::widthFor(hint.key);
    KeyCap::paint(painter, QRectF(x, (height - KeyCap::height) / 2, capWidth, KeyCap::height),
                  hint.key, highContrast);
    x += capWidth + hintSpacing;
    const double labelWidth = metrics.horizontalAdvance(hint.label);
    painter.setFont(font);
    painter.setPen(qColor(TextLevel::tertiaryColor(highContrast)));
    painter.drawText(QRectF(x, 0, labelWidth + 1, height), Qt::AlignVCenter | Qt::AlignLeft,
                     hint.label);
    x += labelWidth + hintGap;
  }
}

// Rows.

PaletteRow::PaletteRow(QWidget* parent)
    : QAbstractButton(parent), cover_(std::make_unique<CoverArt>()) {
  setFocusPolicy(Qt::NoFocus);
  // Without this attribute Qt doesn't send the hover events that event() relies on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteRow::setItem(const PaletteItem& item, const std::string& query, bool selected) {
  if (item == item_ && query == query_ && selected == selected_) return;
  item_ = item;
  query_ = query;
  selected_ = selected;
  QString name = qs(item_.title);
  if (item_.detail) name += QStringLiteral(", ") + qs(*item_.detail);
  setAccessibleName(name);
  update();
}

void PaletteRow::followPointer(const QPoint& global) {
  // This can only end a hover; starting one is left to HoverEnter in event(). A row that is no
  // longer visible lets go too, wherever the pointer is.
  if (!hovering_) return;
  if (isVisible() && rect().contains(mapFromGlobal(global))) return;
  hovering_ = false;
  update();
}

void PaletteRow::setForceHover(bool force) {
  if (force == forceHover_) return;
  forceHover_ = force;
  update();
}

std::optional<std::string> PaletteRow::markSymbol() const {
  if (item_.gameItem()) return std::nullopt;
  if (item_.symbol && Symbols::codepoint(*item_.symbol)) return item_.symbol;
  // An action without a symbol, or with one the icon font lacks, still gets its mark.
  return std::string("circle");
}

double PaletteRow::fillOpacity() const {
  // Selection wins over hover and the two don't add up: a row that is both gets 0.10, not 0.15.
  if (selected_) return 0.10;
  if (hovering_ || forceHover_) return 0.05;
  return 0;
}

bool PaletteRow::showsBorder() const { return selected_ && highContrast(); }

// Defined here because the header only declares CoverArt, and unique_ptr needs the complete type
// to delete it.
PaletteRow::~PaletteRow() = default;

bool PaletteRow::highContrast() const { return Environment::of(this).highContrast(); }

QSize PaletteRow::sizeHint() const { return QSize(320, height); }

bool PaletteRow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
      hovering_ = true;
      update();
      break;
    case QEvent::HoverLeave:
      hovering_ = false;
      update();
      break;
    default:
      break;
  }
  // Contrast and reduced motion are read afresh during painting, so a repaint is enough to pick up
  // a change. The base class still receives the event below, which keeps presses and clicks
  // working.
  if (event->type() == Environment::changedEvent()) update();
  return QAbstractButton::event(event);
}

void PaletteRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const bool contrast = highContrast();
  const QRectF bounds = rect();

  if (const double fill = fillOpacity(); fill > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor, fill));
    painter.drawRoundedRect(bounds, Radius::m, Radius::m);
  }
  if (showsBorder()) strokeInside(painter, bounds, Radius::m, qColor(Brand::creamColor, 0.5));

  double x = sidePadding;
  const QRectF markBox(x, (height - 40) / 2.0, markWidth, 40);
  // Cleared on each paint, so a row that passes from a game to an action doesn't keep reporting a
  // cover.
  showsCoverPicture_ = false;
  if (const GameItem* game = item_.gameItem()) {
    // The game's cover picture; until there is one, the title's first letter on a tint.
    const QRectF cover(markBox.center().x() - 13, markBox.center().y() - 19.5, 26, 39);
    // The tint and the picture are drawn as plain rectangles, and this clip rounds their corners.
    // The save and restore around the branch keep the clip and the fade's opacity away from the
    // title and the trailing parts.
    QPainterPath clip;
    clip.addRoundedRect(cover, 3, 3);
    painter.save();
    painter.setClipPath(clip);
    // The callback may arrive after the row has gone, hence the guarded pointer. It only asks for
    // a repaint, and that paint requests the picture again.
    const QImage picture =
        cover_->picture(game->art, cover.size(), devicePixelRatioF(),
                        Environment::of(this).reduceMotion(), [self = QPointer<PaletteRow>(this)] {
                          if (self) self->update();
                        });
    showsCoverPicture_ = !picture.isNull();
    // A missing picture counts as opacity 0, so the letter shows alone. During a fade, at 0.4 for
    // example, the tint and letter are painted in full and the picture goes over them at 0.4; at 1
    // they are skipped.
    const double shown = showsCoverPicture_ ? cover_->opacity() : 0;
    if (shown < 1) {
      painter.fillRect(cover, qColor(Brand::garnetColor, 0.55));
      painter.fillRect(cover, qColor(Brand::canvasColor, 0.25));
      const QString title = qs(game->title).trimmed();
      const QString letter = title.isEmpty() ? QString() : title.left(1).toUpper();
      painter.setFont(qFont(FontToken{15, FontWeight::semibold, FontDesign::serif}));
      painter.setPen(qColor(Brand::creamColor, 0.9));
      painter.drawText(cover, Qt::AlignCenter, letter);
    }
    if (shown > 0) {
      painter.setOpacity(shown);
      CoverPicture::paintFilled(painter, cover, picture);
    }
    painter.restore();
  } else if (const std::optional<std::string> symbol = markSymbol()) {
    const QRectF square(markBox.center().x() - 14, markBox.center().y() - 14, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor, 0.06));
    painter.drawRoundedRect(square, 6, 6);
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, *symbol, square, IconSize::bar);
  }
  // Games and actions use the same mark column, so titles always start at 10 + 28 + 12 = 50.
  x += markWidth + gap;

  // From the trailing edge: the return mark, the shortcut, the detail.
  double right = bounds.width() - sidePadding;
  const double returnWidth = 12;
  if (selected_) {
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, "return", QRectF(right - returnWidth, 0, returnWidth, height),
                  IconSize::small);
  }
  // The room is taken off for unselected rows too, so nothing shifts sideways as the selection
  // moves.
  right -= returnWidth;
  if (item_.shortcut) {
    const QString text = qs(*item_.shortcut);
    const double width = KeyCap::widthFor(text);
    right -= gap + width;
    KeyCap::paint(painter, QRectF(right, (height - KeyCap::height) / 2, width, KeyCap::height),
                  text, contrast);
  }
  if (item_.detail) {
    const QFont font = qFont(TextStep::caption.font());
    const QFontMetricsF metrics(font);
    // The two gaps part the detail from its right neighbour and from the title. In a row 400 wide
    // with a shortcut 20 wide, `right` is 346 and x is 50, so the detail may use (346 - 12 - 50 -
    // 12) * 0.45 = 122.4, and the title keeps the larger share. A very narrow row gives 0, not a
    // negative width.
    const double room = std::max(0.0, (right - gap - x - gap) * 0.45);
    const QString detail = metrics.elidedText(qs(*item_.detail), Qt::ElideRight, room);
    const double width = metrics.horizontalAdvance(detail);
    right -= gap + width;
    painter.setFont(font);
    painter.setPen(qColor(selected_ ? Brand::stoneColor : TextLevel::tertiaryColor(contrast)));
    painter.drawText(QRectF(right, 0, width + 1, height), Qt::AlignVCenter | Qt::AlignLeft, detail);
  }

  // The title, with the typed text's match set in semibold.
  const double titleRoom = std::max(0.0, right - gap - x);
  const QFont titleFont = qFont(TextStep::body.font());
  const QFontMetricsF metrics(titleFont);
  const QString title = qs(item_.title);
  const QString shown = metrics.elidedText(title, Qt::ElideRight, titleRoom);
  QTextLayout layout(shown, titleFont);
  QList<QTextLayout::FormatRange> formats;
  // The match is sought in the full title, so shortening doesn't change what is found. Its offsets
  // still fit the shown text, because eliding on the right keeps the beginning.
  if (const std::optional<TitleMatch> match = titleMatch(title, qs(query_))) {
    // An elided title keeps its bold only as far as it is shown.
    const int limit = shown == title ? shown.size() : std::max<int>(0, shown.size() - 1);
    // The ellipsis is left out of the limit. "Long Title" shown as "Long Ti…" has 8 units and a
    // limit of 7, so the query "title", at 5 with length 5, gets 2 bold units. A match starting
    // past the limit gives a negative length and no bold.
    const int length = std::min(match->length, limit - match->start);
    if (length > 0) {
      QTextLayout::FormatRange range;
      range.start = match->start;
      range.length = length;
      range.format.setFontWeight(QFont::DemiBold);
      formats.append(range);
    }
  }
  layout.setFormats(formats);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // The room was measured in the regular weight and the bold stretch can run wider. Only one line
  // is created, so words that wrapped would vanish; the extra 40 prevents that, and the clip below
  // trims what sticks out.
  line.setLineWidth(titleRoom + 40);
  layout.endLayout();
  painter.setPen(qColor(Brand::creamColor));
  painter.save();
  painter.setClipRect(QRectF(x, 0, titleRoom + 1, height));
  layout.draw(&painter, QPointF(x, (height - line.height()) / 2));
  painter.restore();
}

}  // namespace ombrel
