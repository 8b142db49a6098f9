/*
 * Builds and paints the widgets that the add-game steps are put together from, with Qt layouts for
 * placement and QPainter for the shapes. The two button looks are computed from the button's state
 * when a paint begins, so hover and press need no stored colours. Row children are made
 * transparent to the mouse as they arrive, which leaves the row button as the one target. The step
 * frame stacks header, stretching body, optional warning and footer in that order, and keeps
 * pointers to the text blocks inside them. Parents own the widgets through Qt's object tree, so
 * the raw pointers held here are borrowed.
 */
#include "ui/adding/add_game_frame.h"

#include <QChildEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_phrase.h"
#include "core/localizer.h"
#include "ui/kit/decorative.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// The main button both measures and paints its title with this font; a change in just one of those
// places would make the width wrong.
constexpr FontToken primaryFont{13, FontWeight::semibold, FontDesign::standard};
constexpr FontToken labelFont{13, FontWeight::medium, FontDesign::standard};
constexpr FontToken detailFont{13, FontWeight::regular, FontDesign::standard};
constexpr FontToken noteFont{12, FontWeight::regular, FontDesign::standard};
constexpr BrandColor warmGrey = Brand::stoneColor;
constexpr BrandColor hintColor = Color::foil;

// Rounds up so that a fractional text width doesn't lose its last part: 112.3 becomes 113.
int whole(double points) { return static_cast<int>(std::ceil(points)); }

bool highContrastOf(const QWidget* widget) { return Environment::of(widget).highContrast(); }

// Lets the row take every pointer event of what it shows.
void passPointer(QObject* child) {
  // A widget's children include its layout, which is a plain QObject; the cast gives null for it
  // and it is skipped.
  if (auto* widget = qobject_cast<QWidget*>(child)) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QObject* inner : widget->children()) passPointer(inner);
  }
}


}  // namespace

TextBlock* addGameText(const std::string& text, FontToken font, BrandColor color,
                       QWidget* parent, int maxLines, double lineSpacing) {
  // With a parent the block is deleted by that parent; without one the caller has to hand it to a
  // widget or layout that takes it.
  TextStyle style;
  style.font = font;
  style.color = color;
  style.maxLines = maxLines;
  style.lineSpacing = lineSpacing;
  return new TextBlock(text, style, parent);
}

// Looks.

AddGamePrimaryStyle::Look AddGamePrimaryStyle::look(const ButtonState& state) {
  // Disabled is tested first, so hovering a disabled button leaves the fill at 0.35. The press is
  // kept apart as an opacity over the whole drawing: hovered and pressed gives a fill of 1 × 0.85
  // = 0.85, with the title dimmed by the same factor.
  Look look;
  look.fillOpacity = !state.enabled ? 0.35 : state.hover ? 1 : 0.94;
  look.opacity = state.pressed ? pressedOpacity : 1;
  return look;
}

// Selection outranks hover and ignores the enabled state, so a selected row stays at 0.07 under
// the pointer. Pressed as well, it shows 0.07 × 0.8 = 0.056. A row neither selected nor hovered
// has fill 0, and its press opacity then has nothing to act on.
AddGameRowStyle::Look AddGameRowStyle::look(const ButtonState& state) const {
  Look look;
  look.fillOpacity = selected ? 0.07 : state.hover && state.enabled ? 0.04 : 0;
  look.opacity = state.pressed ? pressedOpacity : 1;
  return look;
}

// The main button.

AddGamePrimaryButton::AddGamePrimaryButton(const QString& title, QWidget* parent)
    : KitButton(parent) {
  setText(title);
  setAccessibleName(title);
  // Fixed both ways, so a layout gives the button its size hint and doesn't stretch it across the
  // footer.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The minimum width applies after padding: a 50-point title needs 50 + 32 = 82 and gets 96, while
// an 80.3-point one needs 112.3 and gets 113.
QSize AddGamePrimaryButton::sizeHint() const {
  double width = QFontMetricsF(qFont(primaryFont)).horizontalAdvance(text()) +
                 2 * AddGamePrimaryStyle::horizontalPadding;
  return {whole(std::max(width, AddGamePrimaryStyle::minWidth)),
          whole(AddGamePrimaryStyle::height)};
}

void AddGamePrimaryButton::paintEvent(QPaintEvent*) {
  AddGamePrimaryStyle::Look now = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Painter opacity multiplies the alpha of the fill and covers the title too, so it has to be set
  // before either is drawn.
  painter.setOpacity(now.opacity);
  paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::m),
             ShapeLook::of(qColor(Brand::creamColor, now.fillOpacity), Qt::transparent));
  painter.setPen(qColor(Brand::canvasColor));
  painter.setFont(qFont(primaryFont));
  keptTitle().draw(painter, QRectF(rect()), Qt::AlignCenter, text());
}

// Rows.

AddGameRowButton::AddGameRowButton(bool selected, QWidget* parent)
    : KitButton(parent), style_{selected} {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Selection lives in style_, set once by the constructor, and not in the button's checked state.
  // A click therefore doesn't change the look; showing another selection takes a new row.
  setCheckable(false);
}

// The size comes from the row's layout because its label is child widgets and not button text. The
// fixed numbers serve a row that has no layout yet.
QSize AddGameRowButton::sizeHint() const {
  return layout() ? layout()->sizeHint() : QSize(200, 40);
}

QSize AddGameRowButton::minimumSizeHint() const {
  return layout() ? layout()->minimumSize() : QSize(0, 40);
}

// hasHeightForWidth() promises an answer for all rows, so this must give one even without a
// layout, where it falls back to 40. With wrapping text in the layout, a narrower width gives a
// taller row.
int AddGameRowButton::heightForWidth(int width) const {
  return layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : sizeHint().height();
}

// The same rounded rectangle that paintEvent fills, so the focus mark follows the background's
// edge.
KitShape AddGameRowButton::focusShape() const {
  return KitShape::rounded(QRectF(rect()), Radius::m);
}

// Qt sends the added event while the child is still inside QWidget's constructor, which is late
// enough for the cast in passPointer. Widgets put inside that child later are covered as well,
// since the mouse attribute on a widget holds for its children.
void AddGameRowButton::childEvent(QChildEvent* event) {
  KitButton::childEvent(event);
  if (event->added()) passPointer(event->child());
}

void AddGameRowButton::paintEvent(QPaintEvent*) {
  AddGameRowStyle::Look now = look();
  // An idle row shows what lies behind it, so painting stops before a painter is opened.
  if (now.fillOpacity <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(now.opacity);
  paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::m),
             ShapeLook::of(qColor(Brand::creamColor, now.fillOpacity), Qt::transparent));
}

// The source tile.

AddGameSourceTile::AddGameSourceTile(std::string symbol, bool enabled, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), enabled_(enabled) {
  markDecorative(this);
  setFixedSize(int(side), int(side));
}

void AddGameSourceTile::paintEvent(QPaintEvent*) {
  // Read at paint time, so a repaint picks up a changed contrast setting.
  bool highContrast = highContrastOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::m),
             ShapeLook::of(qColor(Brand::raisedColor),
                           qColor(Color::hairline(true, highContrast)), 1));
  // Only the symbol dims on a disabled tile; the square and its hairline keep their colours.
  painter.setPen(qColor(enabled_ ? Brand::creamColor : TextLevel::tertiaryColor(highContrast)));
  Symbols::draw(painter, symbol_, QRectF(rect()), IconSize::button);
}

// A chooser row.

AddGameRowButton* addGameChoiceRow(const AddGameChoice& choice, QWidget* parent) {
  auto* row = new AddGameRowButton(false, parent);
  row->setObjectName(QString::fromStdString("choice:" + choice.label));
  row->setEnabled(choice.enabled);
  row->setAccessibleName(QString::fromStdString(choice.label));
  // The description carries the detail and the hint together, so the row can be announced whole
  // from the button itself.
  row->setAccessibleDescription(QString::fromStdString(
      choice.hint ? Phrase::joinSentences({choice.detail, *choice.hint}) : choice.detail));
  bool highContrast = highContrastOf(parent);
  // Chosen once while the row is built, unlike the tile's colours; a contrast change reaches these
  // texts only when the row is made again.
  BrandColor dim = TextLevel::tertiaryColor(highContrast);
  auto* line = new QHBoxLayout(row);
  // A row with a tile is at least 34 + 2 × 9 = 52 points high. Without a tile the text alone sets
  // the height and gets slightly more room.
  int vertical = choice.symbol ? 9 : 11;
  line->setContentsMargins(int(Space::s), vertical, int(Space::s), vertical);
  line->setSpacing(int(Space::s));
  if (choice.symbol)
    line->addWidget(new AddGameSourceTile(*choice.symbol, choice.enabled, row), 0,
                    Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->setContentsMargins(0, 0, 0, 0);
  auto* label = addGameText(choice.label, labelFont, choice.enabled ? Brand::creamColor : dim, row);
  label->setObjectName("label");
  texts->addWidget(label);
  auto* detail = addGameText(choice.detail, detailFont, choice.enabled ? warmGrey : dim, row);
  detail->setObjectName("detail");
  texts->addWidget(detail);
  if (choice.hint) texts->addWidget(addGameText(*choice.hint, noteFont, hintColor, row));
  // The stretch gives the texts all spare width, which keeps the chevron at the right edge.
  line->addLayout(texts, 1);
  if (choice.enabled) {
    auto* chevron = new SymbolMark("arrow.right", 11, dim, row);
    chevron->setObjectName("chevron");
    line->addWidget(chevron, 0, Qt::AlignVCenter);
  }
  // The choice is only a reference and may be gone by the time of a click, so the handler holds
  // its own copy of the action. An empty action is checked for because calling an empty
  // std::function throws.
  std::function<void()> action = choice.action;
  QObject::connect(row, &KitButton::clicked, row, [action] {
    if (action) action();
  });
  return row;
}

// The radio mark.

AddGameRadio::AddGameRadio(bool on, QWidget* parent) : QWidget(parent), on_(on) {
  markDecorative(this);
  setFixedSize(int(side), int(side));
}

void AddGameRadio::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box(0, 0, side, side);
  QColor outline = qColor(on_ ? Brand::creamColor : TextLevel::tertiaryColor(highContrastOf(this)));
  painter.setPen(QPen(outline, 1.2));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so half of its 1.2 width falls outside. The 0.6 inset puts the
  // outer edge of the ring exactly on the 13-point box and keeps it from being cut off.
  painter.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
  if (on_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor));
    // Leaves a dot of 13 − 2 × 3.5 = 6 points in the middle of the ring.
    painter.drawEllipse(box.adjusted(3.5, 3.5, -3.5, -3.5));
  }
}

// The check box.

AddGameCheck::AddGameCheck(bool on, double opacity, QWidget* parent)
    : QWidget(parent), on_(on), opacity_(opacity) {
  markDecorative(this);
  setFixedSize(int(side), int(side));
}

void AddGameCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Applies to the box and the tick alike, so a faded check fades as one.
  painter.setOpacity(opacity_);
  QRectF box(0, 0, side, side);
  paintShape(painter, KitShape::rounded(box, 3),
             ShapeLook::of(on_ ? qColor(Brand::creamColor) : QColor(Qt::transparent),
                           qColor(on_ ? Brand::creamColor
                                      : TextLevel::tertiaryColor(highContrastOf(this))),
                           1.2));
  if (on_) {
    painter.setPen(qColor(Brand::canvasColor));
    Symbols::draw(painter, "checkmark", box, 8.5);
  }
}

// The frame.

AddGameStepFrame::AddGameStepFrame(Parts parts, QWidget* parent) : QWidget(parent) {
  setObjectName("stepFrame");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Made before the header, which receives it in its constructor. It has no parent until then, and
  // detail_ stays null when the step has no detail.
  if (parts.detail) {
    detail_ = addGameText(*parts.detail, noteFont, warmGrey, nullptr);
    detail_->setObjectName("stepDetail");
  }
  auto* header = new SheetHeader(parts.title, {nullptr, detail_}, this);
  title_ = header->titleText();
  title_->setObjectName("stepTitle");
  column->addWidget(header);
  auto* body = new QWidget(this);
  auto* bodyColumn = new QVBoxLayout(body);
  // Rows bring their own Space::s margin, so the body gives up the same amount: (l − s) + s = l,
  // and the row text still starts where unbled content would.
  const int side = int(parts.rowsBleed ? Space::l - Space::s : Space::l);
  bodyColumn->setContentsMargins(side, 0, side, int(Space::m));
  bodyColumn->setSpacing(0);
  if (parts.content) {
    parts.content->setParent(body);
    bodyColumn->addWidget(parts.content, 0, Qt::AlignTop);
  }
  // Takes the height the content doesn't need, so short content stays at the top.
  bodyColumn->addStretch(1);
  // The body is the only part of the column with a stretch, which holds the warning and the footer
  // at the bottom of the sheet.
  column->addWidget(body, 1);
  if (parts.message) {
    auto* warning = new QWidget(this);
    warning->setObjectName("warning");
    warning->setAccessibleName(QString::fromStdString(*parts.message));
    auto* line = new QHBoxLayout(warning);
    line->setContentsMargins(int(Space::l), 0, int(Space::l), int(Space::s));
    line->setSpacing(6);
    // Aligned to the top so that the mark stays beside the first line when the message wraps.
    line->addWidget(new SymbolMark("exclamationmark.triangle", 11, Color::danger, warning), 0,
                    Qt::AlignTop);
    message_ = addGameText(*parts.message, noteFont, Color::danger, warning);
    message_->setObjectName("message");
    line->addWidget(message_, 1);
    column->addWidget(warning);
  }
  column->addWidget(new SheetFooter(parts.leading, parts.trailing, this));
}

}  // namespace ombrel


namespace ombrel {
namespace {

// The rounded box behind the name field's line.
class FieldBox : public QWidget {
 public:
  explicit FieldBox(QWidget* parent) : QWidget(parent) { setFixedHeight(38); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::m),
               ShapeLook::of(qColor(Brand::creamColor, 0.05),
                             qColor(Color::hairline(true, highContrastOf(this))), 1));
  }
};

}  // namespace

namespace {

// Shared by the caption, the placeholder and the accessible name, so all three ask for the same
// text with the same note.
constexpr std::string_view gameNameNote = "The field for a new game's name";

// Strips the line edit of its own frame and background so the rounded box painted by its parent
// shows through. The palette is a copy and takes effect only through setPalette at the end.
void darkField(QLineEdit* edit, double size) {
  edit->setFrame(false);
  edit->setFont(qFont(FontToken{size, FontWeight::regular, FontDesign::standard}));
  // A file dropped on the field adds the game; it never becomes text.
  edit->setAcceptDrops(false);
  QPalette colours = edit->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::PlaceholderText, qColor(TextLevel::tertiaryColor(false)));
  colours.setColor(QPalette::Highlight, qColor(Brand::creamColor, 0.3));
  colours.setColor(QPalette::HighlightedText, qColor(Brand::creamColor));
  edit->setPalette(colours);
}

}  // namespace

// Connects no signals: whoever owns the box reaches typing and Return through edit().
AddGameSearchBox::AddGameSearchBox(const std::string& term, QWidget* parent) : QWidget(parent) {
  setFixedHeight(36);
  setMaximumWidth(420);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(int(Space::s), 0, int(Space::s), 0);
  line->setSpacing(int(Space::xs));
  line->addWidget(new SymbolMark("magnifyingglass", 12, TextLevel::tertiaryColor(false), this));
  edit_ = new QLineEdit(QString::fromStdString(term), this);
  edit_->setObjectName("search");
  edit_->setPlaceholderText(
      QString::fromStdString(localized("Game name", "The Steam search field's placeholder")));
  edit_->setAccessibleName(
      QString::fromStdString(localized("Search Steam", "The Steam search field")));
  darkField(edit_, 14);
  line->addWidget(edit_, 1);
}

void AddGameSearchBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::m),
             ShapeLook::of(qColor(Brand::creamColor, 0.05),
                           qColor(Color::hairline(true, highContrastOf(this))), 1));
}

AddGameNameField::AddGameNameField(const std::string& title,
                                   std::function<void(const std::string&)> edited,
                                   QWidget* parent)
    : QWidget(parent) {
  setMaximumWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::xs));
  auto* caption = addGameText(localized("Game name", gameNameNote), labelFont, warmGrey, this);
  markDecorative(caption);
  column->addWidget(caption);
  auto* box = new FieldBox(this);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(int(Space::s), 0, int(Space::s), 0);
  edit_ = new QLineEdit(QString::fromStdString(title), box);
  edit_->setObjectName("name");
  edit_->setFrame(false);
  edit_->setPlaceholderText(QString::fromStdString(localized("Game name", gameNameNote)));
  edit_->setAccessibleName(QString::fromStdString(localized("Game name", gameNameNote)));
  edit_->setFont(qFont(FontToken{15, FontWeight::regular, FontDesign::standard}));
  // A file dropped on the field adds the game; it never becomes the name.
  edit_->setAcceptDrops(false);
  // The same colours that darkField gives the search field, set here separately; changing one
  // calls for changing the other if the two fields are to stay alike.
  QPalette colours = edit_->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::PlaceholderText, qColor(TextLevel::tertiaryColor(false)));
  colours.setColor(QPalette::Highlight, qColor(Brand::creamColor, 0.3));
  colours.setColor(QPalette::HighlightedText, qColor(Brand::creamColor));
  edit_->setPalette(colours);
  line->addWidget(edit_);
  column->addWidget(box);
  // textEdited reports the player's typing but not setText, so a title filled in by code doesn't
  // come back as an edit. The callback is captured by value because it outlives the constructor's
  // argument.
  QObject::connect(edit_, &QLineEdit::textEdited, this, [edited](const QString& typed) {
    if (edited) edited(typed.toStdString());
  });
}

}  // namespace ombrel
