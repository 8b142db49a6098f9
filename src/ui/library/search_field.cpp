/*
 * Draws the search capsule and turns keys typed on it into edits of the search text, which lives
 * in the shared AllGamesState and not in the widget. Edits go out through setQuery(); the observer
 * set up in the constructor answers a query change by refreshing the clear button and the
 * painting, so an edit made elsewhere shows in the same way. A click, Return or Enter goes through
 * the button's clicked signal and opens the palette. Moves and resizes pass the capsule's bounds
 * to the reporter, which keeps the palette's field aligned with it.
 */
#include "ui/library/search_field.h"

#include <QAction>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "core/localizer.h"
#include "model/library_command.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/top_bar.h"

namespace ombrel {

namespace {

constexpr double padding = Space::s;
constexpr double gap = Space::xs;
const FontToken textFont = TextStep::bodyDense.font();
const FontToken hintFont = TextStep::mono.font();

QString longPrompt() {
  return QString::fromStdString(
      localized("Search games and actions", "The search capsule's prompt"));
}
QString shortPrompt() {
  return QString::fromStdString(localized("Search", "The search capsule's prompt when narrow"));
}
// The command palette's shortcut, in the desktop's own spelling.
QString paletteHint() {
  return QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText);
}

// Measures with the same font conversion that paintEvent() draws with, so the fit computed in
// promptFor() agrees with what is painted.
double advance(const FontToken& font, const QString& text) {
  return QFontMetricsF(qFont(font)).horizontalAdvance(text);
}

// The round button at the end of a capsule with a search text.
class ClearButton : public QAbstractButton {
 public:
  explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
    // Without a focus policy a click here leaves the keyboard focus where it was, so typing on the
    // capsule can go on after clearing.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    const QString title = QString::fromStdString(localized("Clear Search", "Empties the search"));
    setToolTip(title);
    setAccessibleName(title);
    setFixedSize(static_cast<int>(SearchField::clearSize),
                 static_cast<int>(SearchField::clearSize));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, "xmark.circle.fill", QRectF(rect()), IconSize::bar);
  }
};

}  // namespace

// The context's ui has to be set at this point, because the initializer list takes a reference to
// its AllGamesState. That state must outlive the capsule.
SearchField::SearchField(LibraryContext& context, QWidget* parent)
    : KitButton(parent), context_(context), state_(context.ui->allGames()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(longPrompt());
  clear_ = new ClearButton(this);
  // Changes the state alone; the button hides itself when the observer reports the empty query.
  connect(clear_, &QAbstractButton::clicked, this, [this] { state_.setQuery(""); });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (context_.ui != nullptr) context_.ui->openPalette();
  });
  find_ =
      new QAction(QString::fromStdString(localized("Search", "The Find shortcut's name")), this);
  find_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  // The window context lets the shortcut work while some other widget of the window has the focus.
  // The action takes part because it is added to this widget below.
  find_->setShortcutContext(Qt::WindowShortcut);
  connect(find_, &QAction::triggered, this, [this] { find(); });
  addAction(find_);
  observing_ = state_.changes().observe([this](AllGamesState::Field field) {
    if (field == AllGamesState::Field::query) queryChanged();
  });
  // The state may already hold a search text, and the observer reports later changes, so the first
  // look is set by hand.
  queryChanged();
}

SearchField::~SearchField() = default;

// With a sheet open, couch mode and focus stay as they are, yet the find command is still sent on.
// Without a ui nothing happens.
void SearchField::find() {
  LibraryUIState* ui = context_.ui;
  if (ui == nullptr) return;
  if (!ui->sheetShown()) {
    // Couch mode hides the bar; it goes first so the capsule can take the focus.
    ui->exitCouchMode();
    setFocus(Qt::ShortcutFocusReason);
  }
  handleLibraryCommand(*ui, LibraryCommand::of(LibraryCommand::Kind::find));
}

void SearchField::queryChanged() {
  const bool searching = !state_.query().empty();
  clear_->setVisible(searching);
  setAccessibleDescription(query());
  update();
}

QString SearchField::query() const { return QString::fromStdString(state_.query()); }

// Subtracts the paddings, icon, shortcut hint and three gaps from the width. paintEvent() spends
// two gaps around the text, so a long prompt that passes this test has one gap to spare.
QString SearchField::promptFor(double width) {
  const double room =
      width - 2 * padding - IconSize::bar.size() - 3 * gap - advance(hintFont, paletteHint());
  return advance(textFont, longPrompt()) <= room ? longPrompt() : shortPrompt();
}

QString SearchField::shownPrompt() const {
  return state_.query().empty() ? promptFor(width()) : QString();
}

QString SearchField::shownHint() const {
  return state_.query().empty() ? paletteHint() : QString();
}

// Reports at once, so the receiver has bounds before the first move or resize. An empty function
// turns reporting off.
void SearchField::setBoundsReporter(std::function<void(const QRect&)> reporter) {
  report_ = std::move(reporter);
  report();
}

QRect SearchField::windowBounds() const { return QRect(mapTo(window(), QPoint(0, 0)), size()); }

void SearchField::report() {
  if (report_) report_(windowBounds());
}

QSize SearchField::sizeHint() const {
  return {static_cast<int>(fieldWidth), static_cast<int>(TopBar::itemHeight)};
}

QSize SearchField::minimumSizeHint() const {
  return {static_cast<int>(fieldMinWidth), static_cast<int>(TopBar::itemHeight)};
}

KitShape SearchField::focusShape() const { return KitShape::capsule(QRectF(rect())); }

bool SearchField::hoverTarget(const ButtonState& state) const {
  return state.hover || state.pressed;
}

void SearchField::paintEvent(QPaintEvent*) {
  const Environment environment = this->environment();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const KitShape shape = focusShape();
  paintGlass(painter, shape, false, environment);
  // In high contrast the border stays at 0.55. Otherwise it follows the hover: 0.1 at half hover,
  // and 0 at rest, when no outline is drawn.
  const double border = environment.highContrast() ? 0.55 : 0.2 * hoverAmount();
  if (border > 0) {
    painter.setPen(QPen(qColor(Brand::creamColor, border), 1));
    painter.drawPath(shape.inset(0.5).path());
  }

  const QRectF content = QRectF(rect()).adjusted(padding, 0, -padding, 0);
  const double icon = IconSize::bar.size();
  painter.setPen(qColor(Brand::stoneColor));
  Symbols::draw(painter, "magnifyingglass",
                QRectF(content.left(), content.top(), icon, content.height()), IconSize::bar);
  double right = content.right();
  const bool searching = !state_.query().empty();
  if (searching) {
    // Leaves room for the clear button, which resizeEvent() places against the same right padding.
    right -= clearSize;
  } else {
    const QString hint = paletteHint();
    painter.setFont(qFont(hintFont));
    const double hintWidth = advance(hintFont, hint);
    painter.drawText(QRectF(right - hintWidth, content.top(), hintWidth + 1, content.height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, hint);
    right -= hintWidth;
  }
  const double left = content.left() + icon + gap;
  // On a very narrow capsule the subtraction can go below zero; the text then gets no width
  // instead of a negative one.
  const QRectF text(left, content.top(), std::max(0.0, right - gap - left), content.height());
  painter.setFont(qFont(textFont));
  if (searching) {
    painter.setPen(qColor(Brand::creamColor));
    // The end of a long search text is what was typed last.
    const QString shown =
        QFontMetricsF(qFont(textFont)).elidedText(query(), Qt::ElideLeft, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  } else {
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownPrompt());
  }
}

// The order of the tests matters. Backspace edits a running search first, printable text is
// appended next, then Return and Enter click. What remains, such as Space on an empty capsule,
// goes to the button. Keys held with Ctrl, Alt or Meta are not taken as text, so shortcuts don't
// end up in the query.
void SearchField::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const bool searching = !state_.query().empty();
  if (event->key() == Qt::Key_Backspace && searching) {
    QString text = query();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    // Cuts at the last grapheme boundary, so a letter and its combining accent go together. For
    // "ab" the boundary is 1 and "a" remains; a result of -1 means no boundary and empties the
    // text.
    const qsizetype cut = graphemes.toPreviousBoundary();
    text.truncate(cut < 0 ? 0 : cut);
    state_.setQuery(text.toStdString());
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool printable =
      !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & chords);
  // A space starts nothing: on an empty capsule it presses the button.
  if (printable && (searching || event->key() != Qt::Key_Space)) {
    state_.setQuery(state_.query() + typed.toStdString());
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    event->accept();
    return;
  }
  KitButton::keyPressEvent(event);
}

void SearchField::resizeEvent(QResizeEvent* event) {
  KitButton::resizeEvent(event);
  // The button is not in a layout, so its place at the right edge, centred in height, is worked
  // out again on each resize.
  clear_->move(static_cast<int>(width() - padding - clearSize),
               static_cast<int>((height() - clearSize) / 2));
  report();
}

void SearchField::moveEvent(QMoveEvent* event) {
  KitButton::moveEvent(event);
  report();
}

}  // namespace ombrel
