/*
 * Draws a dimmed layer over the window with a search field and a card of matching rows, and runs
 * the chosen row. The query lives in the shared UI state, not here: typing writes it there, and
 * the change observer calls queryChanged(), which rebuilds the sections, items and row widgets.
 * The open flag lives there too, and followOpen() turns it into opened() or startClosing(). Three
 * motion values drive the fade of the layer, the settling of the card and the glide of the list;
 * hiding the widget brings all three to rest. Selection is kept as an item id, so restate() can
 * mark the current row again after the rows change.
 */
#include "ui/library/command_palette.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "base/unicode.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/settings_router.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/palette_rows.h"
#include "ui/library/palette_services.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr double fieldTop = 92;
constexpr double fieldHeight = 30;
constexpr int cardRadius = static_cast<int>(Radius::xl) + 4;
constexpr int listPadding = static_cast<int>(Space::xs);
constexpr int rowSpacing = 2;
// How far above its place the card starts, to slide down as it fades in.
constexpr double cardLift = 8;

// What a chosen row reaches without the window's services: the window's model and state.
std::shared_ptr<PaletteTargets> windowTargets(const LibraryContext& context) {
  PaletteServices services;
  services.fillFrom(context.model);
  // A missing model counts as not being a demo.
  return std::make_shared<WindowPaletteTargets>(context, std::move(services),
                                                context.model && context.model->isDemo);
}

class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    // Clicks fall through to the card, which swallows them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

class SectionHeader final : public QWidget {
 public:
  SectionHeader(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFixedHeight(CommandPalette::headerHeight);
    setAccessibleName(text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(qFont(TextStep::caption.font(FontWeight::medium)));
    painter.setPen(qColor(TextLevel::tertiaryColor(Environment::of(this).highContrast())));
    painter.drawText(rect().adjusted(10, 0, -10, -4), Qt::AlignBottom | Qt::AlignLeft, text_);
  }

 private:
  QString text_;
};

// The round clear mark at the field's end; the field keeps the focus.
class ClearButton final : public QAbstractButton {
 public:
  explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(18, 18);
    setCursor(Qt::ArrowCursor);
    const QString title = qs(localized("Clear Search"));
    setAccessibleName(title);
    setToolTip(title);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, "xmark.circle.fill", QRectF(rect()), IconSize::bar);
  }
};

// The capsule behind the line edit, with the magnifier painted straight onto it. It accepts
// presses so that a click beside the text does not reach the palette, where it would close
// everything.
class QueryField final : public QWidget {
 public:
  explicit QueryField(QWidget* parent) : QWidget(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel outline lies wholly inside the widget and is
    // not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(
        QPen(qColor(Brand::creamColor, Environment::of(this).highContrast() ? 0.55 : 0.3), 1));
    painter.setBrush(qColor(Brand::raisedColor));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(qColor(Brand::creamColor));
    Symbols::draw(painter, "magnifyingglass",
                  QRectF(Space::s, 0, IconSize::bar.size() + 2, height()), IconSize::bar);
  }
};

class Card final : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) {}

 protected:
  // A click on the card between its rows must not reach the dimmed window behind it.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(qColor(Color::hairline(true, Environment::of(this).highContrast())), 1));
    painter.setBrush(qColor(Brand::raisedColor));
    // The radius shrinks by the same half pixel as the box, which keeps the outline concentric
    // with the card's edge.
    painter.drawRoundedRect(box, cardRadius - 0.5, cardRadius - 0.5);
  }
};

}  // namespace

// Builds the widgets once; the rows come later from rebuild(). The layer and settle values start
// at 1, the resting state, so a palette that has not been animated is drawn in full.
CommandPalette::CommandPalette(LibraryContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      random_(Palette::systemRandom()),
      layer_(new MotionValue(1, this)),
      settle_(new MotionValue(1, this)),
      glide_(new MotionValue(0, this)) {
  state_ = context_.views ? context_.views->current() : std::make_shared<const ViewState>();
  targets_ = windowTargets(context_);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(qs(localized("Close")));

  fieldBox_ = new QueryField(this);
  edit_ = new QLineEdit(fieldBox_);
  edit_->setFrame(false);
  edit_->setFont(qFont(TextStep::bodyDense.font()));
  const QString title = qs(localized("Search games and actions"));
  edit_->setPlaceholderText(title);
  edit_->setAccessibleName(title);
  // A file dropped on the field goes to the window's drop target; it never becomes a query.
  edit_->setAcceptDrops(false);
  QPalette colours = edit_->palette();
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::PlaceholderText, qColor(Brand::stoneColor));
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Highlight, qColor(Brand::creamColor, 0.25));
  colours.setColor(QPalette::HighlightedText, qColor(Brand::creamColor));
  edit_->setPalette(colours);
  // The filter sees keys before the line edit does, which lets Up, Down, Return and Escape drive
  // the list while the caret stays in the text.
  edit_->installEventFilter(this);
  auto* clear = new ClearButton(fieldBox_);
  clear_ = clear;
  auto* fieldRow = new QHBoxLayout(fieldBox_);
  // The left margin keeps the text clear of the magnifier, which is painted by QueryField and so
  // takes no room in the layout.
  fieldRow->setContentsMargins(static_cast<int>(Space::s) + 15 + static_cast<int>(Space::xs), 0,
                               static_cast<int>(Space::s), 0);
  fieldRow->setSpacing(static_cast<int>(Space::xs));
  fieldRow->addWidget(edit_, 1);
  fieldRow->addWidget(clear_);
  // textEdited fires for the user's typing but not for setText(), so the text written back by
  // queryChanged() does not loop round to the store.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { queryEdited(text); });
  connect(clear, &QAbstractButton::clicked, this, [this] {
    // Only the stored query is cleared here; the search observer then empties the field and
    // rebuilds the rows.
    if (context_.ui) context_.ui->allGames().setQuery("");
    edit_->setFocus(Qt::OtherFocusReason);
  });

  card_ = new Card(this);
  card_->setAccessibleName(title);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  scroll_ = new QScrollArea(card_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  listContent_ = new QWidget;
  listContent_->setAutoFillBackground(false);
  listLayout_ = new QVBoxLayout(listContent_);
  listLayout_->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
  listLayout_->setSpacing(rowSpacing);
  listLayout_->setAlignment(Qt::AlignTop);
  scroll_->setWidget(listContent_);
  // The scroll area gives its content a filled background; the card shows through instead.
  listContent_->setAutoFillBackground(false);
  column->addWidget(scroll_);

  empty_ = new QWidget(card_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  const int emptyPadding = static_cast<int>(Space::l);
  emptyColumn->setContentsMargins(emptyPadding, emptyPadding, emptyPadding, emptyPadding);
  emptyColumn->setSpacing(static_cast<int>(Space::s));
  emptyText_ = new QLabel(empty_);
  // The message contains what the user typed, so markup in a query must show as plain characters.
  emptyText_->setTextFormat(Qt::PlainText);
  emptyText_->setWordWrap(true);
  emptyText_->setFont(qFont(TextStep::bodyDense.font()));
  QPalette muted = emptyText_->palette();
  muted.setColor(QPalette::WindowText, qColor(Brand::stoneColor));
  emptyText_->setPalette(muted);
  emptyColumn->addWidget(emptyText_);
  QuietButtonStyle quiet;
  quiet.height = 32;
  addGame_ = new QuietButton(QString(), quiet, empty_);
  // The keyboard focus stays in the field, where the event filter handles the palette's keys.
  addGame_->setFocusPolicy(Qt::NoFocus);
  emptyColumn->addWidget(addGame_, 0, Qt::AlignLeft);
  connect(addGame_, &QAbstractButton::clicked, this, [this] { addGameNamed(); });
  column->addWidget(empty_);

  pinnedDivider_ = new Divider(card_);
  column->addWidget(pinnedDivider_);
  pinned_ = new QWidget(card_);
  pinnedLayout_ = new QVBoxLayout(pinned_);
  pinnedLayout_->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
  pinnedLayout_->setSpacing(rowSpacing);
  column->addWidget(pinned_);
  footerDivider_ = new Divider(card_);
  column->addWidget(footerDivider_);
  footer_ = new KeyHintsBar(card_);
  column->addWidget(footer_);

  connect(layer_, &MotionValue::valueChanged, this, [this](double shown) {
    showLayer(shown);
    if (closing_ && shown <= 0) {
      // Cleared before hide(), because the hide event runs endMotion(), which sends this same
      // value back to 1.
      closing_ = false;
      hide();
    }
  });
  connect(settle_, &MotionValue::valueChanged, this, [this](double shown) {
    // One value drives both the card's opacity and its slide, as placeCard() reads it for the
    // lift.
    showCard(shown);
    placeCard();
  });
  connect(glide_, &MotionValue::valueChanged, this, [this](double value) {
    // The glide runs in fractions and the scroll bar in whole pixels, so the value is rounded, not
    // cut off.
    scroll_->verticalScrollBar()->setValue(static_cast<int>(std::lround(value)));
  });
  // Rows that move under a still pointer hear no leave: they let go of their hover here.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    const QPoint pointer = QCursor::pos();
    for (PaletteRow* row : rows()) row->followPointer(pointer);
  });

  if (context_.ui) {
    uiWatch_ = context_.ui->changes().observe([this](LibraryUIState::Field field) {
      if (field == LibraryUIState::Field::paletteOpen) followOpen();
    });
    searchWatch_ = context_.ui->allGames().changes().observe([this](AllGamesState::Field field) {
      if (field == AllGamesState::Field::query) queryChanged();
    });
  }
  // The flag may already be set when the palette is built, and no change would then announce it.
  followOpen();
}

CommandPalette::~CommandPalette() = default;

// Takes a new snapshot of the view state. A hidden palette only stores it, since opened() gathers
// the context and rebuilds anyway.
void CommandPalette::apply(const ViewState& state) {
  if (*state_ == state) return;
  // When the argument is the store's own view, its shared snapshot is taken instead of making a
  // copy.
  if (context_.views && &context_.views->view() == &state)
    state_ = context_.views->current();
  else
    state_ = std::make_shared<const ViewState>(state);
  if (!isVisible()) return;
  // The facts are gathered again for a new snapshot, not at every keystroke.
  if (contextSource_) paletteContext_ = contextSource_(*state_);
  rebuild();
}

void CommandPalette::setAnchor(std::optional<QRectF> capsule) {
  if (capsule == anchor_) return;
  // The anchor affects placement alone, so the rows need no rebuild.
  anchor_ = capsule;
  placeCard();
}

void CommandPalette::setPaletteContext(Palette::Context context) {
  if (context == paletteContext_) return;
  paletteContext_ = std::move(context);
  if (isVisible()) rebuild();
}

void CommandPalette::setContextSource(std::function<Palette::Context(const ViewState&)> source) {
  contextSource_ = std::move(source);
  // While hidden the source is only kept; opened() asks it for a fresh context.
  if (isVisible()) setPaletteContext(contextSource_(*state_));
}

void CommandPalette::setTargets(std::shared_ptr<PaletteTargets> targets) {
  // A null argument goes back to the targets made from the window's own model and state.
  targets_ = targets ? std::move(targets) : windowTargets(context_);
}

void CommandPalette::setRandom(Palette::RandomSource random) { random_ = std::move(random); }

// Returns a pointer into items_, which the next rebuild() invalidates. An id that is no longer
// listed falls back to the first item, as does no selection at all; null means the list is empty.
const PaletteItem* CommandPalette::current() const {
  if (items_.empty()) return nullptr;
  if (selection_) {
    for (const PaletteItem& item : items_)
      if (item.id() == *selection_) return &item;
  }
  return &items_.front();
}

std::vector<PaletteRow*> CommandPalette::rows() const {
  std::vector<PaletteRow*> all = listRows_;
  all.insert(all.end(), pinnedRows_.begin(), pinnedRows_.end());
  return all;
}

std::vector<QString> CommandPalette::headings() const {
  std::vector<QString> texts;
  // The cast holds because rebuild() puts nothing but SectionHeader widgets into headers_.
  for (QWidget* header : headers_) texts.push_back(static_cast<SectionHeader*>(header)->text());
  return texts;
}

QWidget* CommandPalette::clearButton() const { return clear_; }

QString CommandPalette::emptyMessage() const {
  // Visibility is asked relative to the card, so the answer is right even while the whole palette
  // is hidden.
  return empty_->isVisibleTo(card_) ? emptyText_->text() : QString();
}

// With an anchor the field covers the anchor's place, widened to searchFieldWidth if the anchor is
// narrower. Without one it is centred near the top: a field 600 wide in a layer 1000 wide starts
// at x = 200.
QRectF CommandPalette::fieldFrame(const std::optional<QRectF>& anchor, double layerWidth) {
  if (anchor)
    return QRectF(anchor->x(), anchor->y(), std::max(anchor->width(), searchFieldWidth),
                  anchor->height());
  const double width = std::min(layerWidth - 2 * Space::l, maxCardWidth);
  return QRectF((layerWidth - width) / 2, fieldTop, width, fieldHeight);
}

double CommandPalette::cardWidth(const QRectF& field, double layerWidth) {
  // The card runs from the field's left edge to a margin before the layer's right edge. It is at
  // least as wide as the field, but maxCardWidth wins over both.
  return std::min(std::max(field.width(), layerWidth - field.x() - Space::l), maxCardWidth);
}

int CommandPalette::listHeight(int sections, int rows) {
  // Headers and rows share one column, so the gaps number one less than both together: 2 headers
  // and 5 rows have 6 gaps, or 12 pixels of spacing. Beyond maxListHeight the list scrolls.
  const int height = headerHeight * sections + PaletteRow::height * rows +
                     rowSpacing * (sections + rows - 1) + 2 * listPadding;
  return std::min(height, maxListHeight);
}

QString CommandPalette::shownQuery(const QString& trimmed) {
  // Counted in the characters a reader sees, so an accent or an emoji is never cut in two.
  const std::vector<std::string> characters = Unicode::graphemes(trimmed.toStdString());
  if (characters.size() <= static_cast<std::size_t>(shownQueryLength)) return trimmed;
  std::string head;
  // Stops one character short of the limit to leave room for the ellipsis: a limit of 10 would
  // keep 9 characters and the mark.
  for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(shownQueryLength); ++i)
    head += characters[i];
  // Trimmed again, as the cut may fall right after a space and leave a gap before the ellipsis.
  return qs(Unicode::trimmedWhitespace(head)) + QStringLiteral("…");
}

void CommandPalette::choose(const PaletteItem* item, bool play) {
  if (!item) return;
  // Choosing closes the palette, which rebuilds the rows; work on copies.
  const PaletteItem chosen = *item;
  // The shared pointers keep this snapshot and these targets alive through the call, even if the
  // choice replaces the members.
  const std::shared_ptr<const ViewState> state = state_;
  const std::shared_ptr<PaletteTargets> targets = targets_;
  Palette::choose(chosen, play ? Palette::Choice::alternate : Palette::Choice::primary, *state,
                  *targets, random_);
}

void CommandPalette::move(int step) {
  if (items_.empty()) return;
  selection_ = movedSelection(selection_, step, items_);
  // The rows stay in place and only their marks change, so scrollToCurrent() can rely on their
  // geometry.
  restate();
  scrollToCurrent();
}

// Brings the widget in line with the stored open flag. It may be called again without harm: an
// open palette stays as it is and a fade under way carries on, while opening during a fade turns
// it back.
void CommandPalette::followOpen() {
  const bool open = context_.ui && context_.ui->paletteOpen();
  if (open) {
    if (isVisible() && built_ && !closing_) return;
    opened();
    return;
  }
  if (closing_) return;
  // Never shown yet, or a picture: gone at once. Otherwise it fades out.
  if (!isVisible() || !built_ || Environment::of(this).demoScene()) {
    hide();
    return;
  }
  startClosing();
}

double CommandPalette::shownFraction() const { return layer_->value(); }

double CommandPalette::cardShown() const { return settle_->value(); }

// Puts all three motions at the same moment, so that layer, card and list agree.
void CommandPalette::seekMotion(double seconds) {
  for (MotionValue* value : {layer_, settle_, glide_}) value->seek(seconds);
}

Motion::Animation CommandPalette::layerAnimation() const {
  return Environment::of(this).reduceMotion() ? Motion::standard : Motion::gentle;
}

void CommandPalette::startOpening() {
  // Remembered before the flag is cleared, since it decides where the fade starts.
  const bool reopening = closing_;
  closing_ = false;
  // Undoes the click-through set by startClosing(), which would otherwise outlast a fade that was
  // turned back.
  releasePointer();
  if (Environment::of(this).demoScene()) {
    endMotion();
    return;
  }
  // Opened again while it fades out: it comes back from where it is.
  if (!reopening) layer_->jumpTo(0);
  // A palette reopened at 0.4 fades from 0.4 to 1, while the card settles again from 0. The widget
  // must be visible by now, because showLayer() puts no effect on a hidden one.
  showLayer(layer_->value());
  layer_->animateTo(1, layerAnimation(), false);
  settle_->jumpTo(0);
  showCard(0);
  placeCard();
  settle_->animateTo(1, layerAnimation(), false);
}

void CommandPalette::startClosing() {
  closing_ = true;
  // While it fades, clicks reach what lies behind and keys go back to the window.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (edit_->hasFocus()) edit_->clearFocus();
  layer_->animateTo(0, layerAnimation(), false);
  // Covers a fade that already stands at 0 when animateTo() returns. If the value's handler has
  // hidden the palette, closing_ is false by now and nothing happens twice.
  if (closing_ && layer_->value() <= 0) {
    closing_ = false;
    hide();
  }
}

void CommandPalette::releasePointer() { setAttribute(Qt::WA_TransparentForMouseEvents, false); }

// Fades the whole palette through an opacity effect that exists only while it is partly
// transparent, so at rest the widgets paint directly.
void CommandPalette::showLayer(double shown) {
  if (shown >= 1 || !isVisible()) {
    if (layerEffect_) {
      // Qt deletes the installed effect when it is replaced, so the pointer has to be cleared
      // along with it.
      setGraphicsEffect(nullptr);
      layerEffect_ = nullptr;
    }
    return;
  }
  if (!layerEffect_) {
    layerEffect_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(layerEffect_);
  }
  layerEffect_->setOpacity(shown);
}

void CommandPalette::showCard(double shown) {
  if (shown >= 1) {
    if (cardEffect_) {
      card_->setGraphicsEffect(nullptr);
      cardEffect_ = nullptr;
    }
    // The shadow is painted by the palette, not the card, so the palette needs a repaint here as
    // well.
    update();
    return;
  }
  if (!cardEffect_) {
    cardEffect_ = new QGraphicsOpacityEffect(card_);
    card_->setGraphicsEffect(cardEffect_);
  }
  cardEffect_->setOpacity(shown);
  // The card's shadow fades with it.
  update();
}

// Everything at rest: no fade, no slide, no glide under way.
void CommandPalette::endMotion() {
  layer_->jumpTo(1);
  settle_->jumpTo(1);
  glide_->stop();
  showLayer(1);
  showCard(1);
  placeCard();
}

// Prepares and shows the palette; followOpen() calls it only when the UI state exists, which is
// why that is not checked here. The rows are built before show(), so the first frame has the right
// content, and the animation starts after it, because the fade needs a visible widget.
void CommandPalette::opened() {
  // Every opening starts afresh: the first row current, the caret after the text.
  selection_.reset();
  const QString text = qs(context_.ui->allGames().query());
  if (edit_->text() != text) edit_->setText(text);
  if (contextSource_) paletteContext_ = contextSource_(*state_);
  rebuild();
  show();
  raise();
  startOpening();
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->deselect();
  edit_->setCursorPosition(static_cast<int>(edit_->text().size()));
  // Taking the focus may select the whole text once the event loop turns; undo that.
  QTimer::singleShot(0, edit_, [edit = edit_] {
    edit->deselect();
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
  });
}

void CommandPalette::queryEdited(const QString& text) {
  // The rows are not touched here; the change comes back through queryChanged(), the same way as a
  // query set elsewhere.
  if (context_.ui) context_.ui->allGames().setQuery(text.toStdString());
}

void CommandPalette::queryChanged() {
  const QString text = qs(context_.ui->allGames().query());
  // After typing, the texts already match and the caret stays put. They differ when the query was
  // set from elsewhere, and then the caret goes to the end.
  if (edit_->text() != text) {
    edit_->setText(text);
    edit_->setCursorPosition(static_cast<int>(text.size()));
  }
  // Rows already built for this query are kept, and the user's selection with them.
  if (context_.ui->allGames().query() == builtQuery_ && built_) return;
  selection_.reset();
  if (isVisible() || context_.ui->paletteOpen()) rebuild();
}

// Computes the sections for the current query and fits the widgets to them. Rows are matched by
// item id and reused, while headers are made anew. The selection is left alone, so callers that
// want the first row current reset it beforehand.
void CommandPalette::rebuild() {
  const std::string query = context_.ui ? context_.ui->allGames().query() : std::string();
  sections_ = Palette::sections(query, *state_, paletteContext_);
  items_ = Palette::flatItems(sections_);
  builtQuery_ = query;
  built_ = true;

  // Starts with all the existing rows; what is still in it after the new lists are filled is no
  // longer needed.
  std::map<std::string, PaletteRow*> spare;
  for (PaletteRow* row : rows()) spare.emplace(row->item().id(), row);
  listRows_.clear();
  pinnedRows_.clear();
  for (QWidget* header : headers_) {
    listLayout_->removeWidget(header);
    header->hide();
    header->deleteLater();
  }
  // The two loops below delete only the layout items. The row widgets survive them and wait in the
  // spare map.
  headers_.clear();
  while (listLayout_->count() > 0) delete listLayout_->takeAt(0);
  while (pinnedLayout_->count() > 0) delete pinnedLayout_->takeAt(0);

  // Hands out the row for an item and takes it off the spare map. The parent is set again because
  // a row may move between the scrolled list and the pinned part.
  const auto rowFor = [&](const PaletteItem& item, QWidget* parent) {
    PaletteRow* row = nullptr;
    if (const auto found = spare.find(item.id()); found != spare.end()) {
      row = found->second;
      spare.erase(found);
      row->setParent(parent);
    } else {
      row = new PaletteRow(parent);
      // Connected only when the row is created, or a reused row would run its choice once for each
      // rebuild. The handler reads the item at the time of the click, so it follows whatever the
      // row shows by then.
      connect(row, &QAbstractButton::clicked, this, [this, row] {
        const PaletteItem clicked = row->item();
        choose(&clicked, false);
      });
    }
    row->setItem(item, query, false);
    // setParent() hides a widget, so a reused row must be shown again.
    row->show();
    return row;
  };

  const PaletteSection* pinnedSection = nullptr;
  for (const PaletteSection& section : sections_) {
    // The allMatches section has no header and sits below the scrolled list, so it stays in sight
    // however far the list is scrolled.
    if (section.kind == PaletteSection::Kind::allMatches) {
      if (!pinnedSection) pinnedSection = &section;
      continue;
    }
    auto* header = new SectionHeader(qs(section.heading()), listContent_);
    headers_.push_back(header);
    header->show();
    listLayout_->addWidget(header);
    for (const PaletteItem& item : section.items) {
      PaletteRow* row = rowFor(item, listContent_);
      listRows_.push_back(row);
      listLayout_->addWidget(row);
    }
  }
  if (pinnedSection) {
    for (const PaletteItem& item : pinnedSection->items) {
      PaletteRow* row = rowFor(item, pinned_);
      pinnedRows_.push_back(row);
      pinnedLayout_->addWidget(row);
    }
  }
  const QPoint pointer = QCursor::pos();
  for (auto& [id, row] : spare) {
    row->hide();
    row->followPointer(pointer);
    // Deleted later, not at once, because this rebuild may be running inside the click of one of
    // these rows.
    row->deleteLater();
  }

  const bool listed = !headers_.empty();
  scroll_->setVisible(listed);
  // Worked out from the counts alone, so no layout pass is needed first.
  scroll_->setFixedHeight(
      listHeight(static_cast<int>(headers_.size()), static_cast<int>(listRows_.size())));
  empty_->setVisible(items_.empty());
  pinned_->setVisible(!pinnedRows_.empty());
  // The line separates the list from the pinned rows, so it shows only when both are there.
  pinnedDivider_->setVisible(!pinnedRows_.empty() && listed);
  if (items_.empty()) {
    const QString shown =
        shownQuery(qs(context_.ui ? context_.ui->allGames().trimmedQuery() : std::string()));
    emptyText_->setText(qs(localized("No games or actions match “%1”.")).arg(shown));
    addGame_->setText(qs(localized("Add a Game Called “%1”…")).arg(shown));
    addGame_->setAccessibleName(addGame_->text());
  }
  // The marks, hints and texts come before the placing, because the card's height depends on them.
  restate();
  placeCard();
  glide_->jumpTo(0);
  // The bar is set as well as the glide, since the wheel can move the bar while the glide rests at
  // 0.
  scroll_->verticalScrollBar()->setValue(0);
  // Done last, when the rows have their new places and the list is back at the top.
  for (PaletteRow* row : rows()) row->followPointer(pointer);
}

// Marks the current row and refreshes the key hints and the clear button without building any
// widgets. Each row gets its own item back, with just the query and the mark renewed.
void CommandPalette::restate() {
  const PaletteItem* now = current();
  const std::string currentID = now ? now->id() : std::string();
  for (PaletteRow* row : rows())
    row->setItem(row->item(), builtQuery_, now && row->item().id() == currentID);
  footer_->setHints(keyHints(now));
  clear_->setVisible(!builtQuery_.empty());
}

// Places the field and hangs the card below it, as tall as its content asks for. It runs on each
// step of the settling motion as well as after changes of size, anchor or content.
void CommandPalette::placeCard() {
  const QRectF field = fieldFrame(anchor_, width());
  fieldBox_->setGeometry(field.toRect());
  const int cardWidthNow = static_cast<int>(cardWidth(field, width()));
  // The column may still hold sizes from before the last rebuild, and the height read next would
  // be out of date.
  card_->layout()->activate();
  QLayout* column = card_->layout();
  // The empty message wraps, so the height can depend on the width the card is about to get.
  const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(cardWidthNow)
                                                 : column->totalSizeHint().height();
  // Lifted while it settles, unless Reduce Motion keeps it still.
  const double lift = Environment::of(this).reduceMotion() ? 0 : cardLift * (1 - settle_->value());
  card_->setGeometry(static_cast<int>(field.x()),
                     static_cast<int>(std::lround(field.bottom() + Space::xs - lift)), cardWidthNow,
                     height);
  // Lay the card out now, so a click right after a keystroke lands on what is drawn.
  card_->layout()->activate();
  empty_->layout()->activate();
  pinnedLayout_->activate();
  update();
}

void CommandPalette::scrollToCurrent() {
  const PaletteItem* now = current();
  if (!now) return;
  // Only the scrolled rows are searched: a pinned row is in sight already, so the loop ends
  // without moving anything.
  for (PaletteRow* row : listRows_) {
    if (row->item().id() != now->id()) continue;
    listContent_->layout()->activate();
    // The least scroll that shows the whole row, reached on the list's glide.
    QScrollBar* bar = scroll_->verticalScrollBar();
    // While a glide is under way its target counts, not the bar's passing position, so quick key
    // presses add up correctly.
    const int from =
        glide_->animating() ? static_cast<int>(std::lround(glide_->target())) : bar->value();
    const int viewHeight = scroll_->viewport()->height();
    // With the list at 100 and a view 300 high, rows between 100 and 400 are in sight. A row
    // ending at 430 moves the list to 130, and one starting at 60 moves it to 60.
    int to = from;
    if (row->y() < from)
      to = row->y();
    else if (row->geometry().bottom() + 1 > from + viewHeight)
      to = row->geometry().bottom() + 1 - viewHeight;
    to = std::clamp(to, bar->minimum(), bar->maximum());
    if (to == from) return;
    // The list may have been scrolled by hand since the last glide, so the motion starts from
    // where the bar really is.
    if (!glide_->animating()) glide_->jumpTo(bar->value());
    const Environment environment = Environment::of(this);
    glide_->animateTo(to, Motion::quick, environment.reduceMotion() || environment.demoScene());
    return;
  }
}

void CommandPalette::addGameNamed() {
  if (!context_.ui) return;
  // Copied before the palette closes, because closing it this way may clear the query.
  const std::string title = context_.ui->allGames().trimmedQuery();
  context_.ui->closePaletteClearingSearch();
  context_.ui->show(
      LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{AddGameStart::named(title)}});
}

// Takes five keys from the line edit and leaves all other events to it. Each of these keys can
// arrive twice, first as a shortcut override and then as the key press that acts.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return QWidget::eventFilter(watched, event);
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const int code = key->key();
  const bool ours = code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Up ||
                    code == Qt::Key_Down || code == Qt::Key_Escape;
  if (!ours) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::ShortcutOverride) {
    // The palette's keys win over the window's shortcuts while the field has the focus.
    event->accept();
    // Accepting the override makes Qt deliver the key as an ordinary press, which comes back
    // through this filter.
    return true;
  }
  switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Ctrl with Return makes the alternate choice. With no items current() is null, and choose()
      // ignores it.
      choose(current(), key->modifiers().testFlag(Qt::ControlModifier));
      break;
    case Qt::Key_Down:
      move(+1);
      break;
    case Qt::Key_Up:
      move(-1);
      break;
    case Qt::Key_Escape:
      if (context_.ui) context_.ui->closePalette();
      break;
  }
  // The line edit does not see these keys, so Up and Down leave its caret alone.
  return true;
}

void CommandPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), qColor(Brand::canvasColor, 0.55));
  const KitShape shape = KitShape::rounded(QRectF(card_->geometry()), cardRadius);
  // Set after the dimming is filled in, so only the shadow follows the card's settling. The shadow
  // ends up behind the card, as child widgets are painted over their parent.
  painter.setOpacity(settle_->value());
  paintSoftShadow(painter, shape, ShadowSpec{18, 64, 0, 0.5});
}

void CommandPalette::mousePressEvent(QMouseEvent* event) {
  // A click on the dimmed window closes the palette.
  if (context_.ui) context_.ui->closePalette();
  event->accept();
}

void CommandPalette::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The widths of field and card depend on the width of this layer.
  placeCard();
}

void CommandPalette::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden by the window (couch mode, onboarding) or at the end of its fade: at rest.
  if (!event->spontaneous()) {
    closing_ = false;
    releasePointer();
    endMotion();
  }
}

bool CommandPalette::event(QEvent* event) {
  // Contrast is read at paint time, so a repaint is enough to pick up a change.
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

}  // namespace ombrel
