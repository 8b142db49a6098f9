/*
 * Shows the sheet that puts a game into collections or manages them, and the host that dims the
 * window behind it. The host follows the pick in the window's state: a pick makes a sheet, and
 * clearing it takes the sheet away. Inside the sheet each action first changes the sheet's state
 * object and then calls changed(), which rebuilds the list if needed, refreshes the field and
 * button, places the focus and has the host measure again. Rows are thrown away on a rebuild, so
 * whatever must outlast one, such as a half-typed name, belongs in the state object.
 */
#include "ui/library/collections_sheet.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/collections_copy.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

constexpr int rowMinHeight = 34;
constexpr int fieldHeight = 32;
// The asking rows' tint reaches this far past the rows' edges.
constexpr int tintReach = static_cast<int>(Space::xs);

// Layouts take whole pixels; halves round away from zero, so 6.5 becomes 7.
int px(double points) { return static_cast<int>(std::lround(points)); }

QFont rowFont() { return qFont(Brand::bodyFont); }
QFont noteFont() { return qFont(Brand::smallFont); }

bool highContrastAt(const QWidget* widget) { return Environment::of(widget).highContrast(); }

// One line of painted text at its ideal width, cut with "…" when squeezed.
class RowText : public QWidget {
 public:
  enum class Tone { cream, tertiary };
  RowText(std::string text, QFont font, Tone tone, QWidget* parent = nullptr)
      : QWidget(parent), text_(QString::fromStdString(text)), font_(std::move(font)), tone_(tone) {
    // The text is painted by hand, so without this name a screen reader would find nothing to
    // read.
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font_);
    // Rounded up with one pixel to spare, so text at its ideal width isn't cut: 52.3 becomes 54.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
  }
  // Far below the ideal width on purpose of the layout: a long name gives way in a tight row and
  // is cut when painted, so the links beside it keep their room.
  QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font_);
    const bool contrast = highContrastAt(this);
    painter.setPen(tone_ == Tone::cream ? qColor(Brand::creamColor)
                                        : qColor(TextLevel::tertiaryColor(contrast)));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
  QFont font_;
  Tone tone_;
};

// A row of the list; an asking row (the rename editor, the removal question) sits on a faint
// tint that reaches a little past its edges while its content stays in line with the others.
class ListRow : public QWidget {
 public:
  ListRow(std::string id, bool asking, QWidget* parent = nullptr)
      : QWidget(parent), asking_(asking) {
    // CollectionsSheet::row() finds the row by this name, so the prefix has to match there.
    setObjectName(QString::fromStdString("row-" + id));
    setMinimumHeight(rowMinHeight);
    setProperty("asking", asking);
  }
  bool asking() const { return asking_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!asking_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor, 0.05));
    painter.drawRoundedRect(QRectF(rect()), Radius::m, Radius::m);
  }

 private:
  bool asking_;
};

// Gives a row its line of content. The side margins equal the reach of the tint, so content starts
// at the same place in tinted and plain rows; the asking ones get some height as well.
QHBoxLayout* rowLine(ListRow* row) {
  auto* line = new QHBoxLayout(row);
  const int vertical = row->asking() ? px(Space::xxs) : 0;
  line->setContentsMargins(tintReach, vertical, tintReach, vertical);
  line->setSpacing(px(Space::s));
  return line;
}

void addFlexibleSpace(QHBoxLayout* line) {
  // Takes up whatever width is left over, which pushes the items after it to the right edge, and
  // never shrinks below its own gap.
  line->addSpacerItem(
      new QSpacerItem(px(Space::s), 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
}

QuietButtonStyle quietStyle(double height) {
  QuietButtonStyle style;
  style.height = height;
  return style;
}

// Keeps the focus bookkeeping of a field in step with the keyboard.
class FieldEdit : public QLineEdit {
 public:
  FieldEdit(std::function<void(bool)> focused, QWidget* parent)
      : QLineEdit(parent), focused_(std::move(focused)) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (focused_) focused_(true);
    // The border belongs to the parent, which draws it by whether this edit has the focus, so the
    // parent must be repainted when the focus comes or goes.
    if (parentWidget()) parentWidget()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    if (focused_) focused_(false);
    if (parentWidget()) parentWidget()->update();
  }

 private:
  std::function<void(bool)> focused_;
};

}  // namespace

// Row links.

RowLink::RowLink(const QString& title, bool destructive, QWidget* parent)
    : KitButton(parent), title_(title), destructive_(destructive) {
  // The button's text is set although title_ is what gets painted: CollectionsSheet::link() and
  // listTexts() read the text.
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor RowLink::textColor() const {
  // A destructive link keeps its colour whatever the pointer or the contrast; the states below
  // don't apply to it.
  if (destructive_) return qColor(Color::danger);
  const ButtonState now = state();
  if (now.hover || now.highContrast) return qColor(Brand::creamColor);
  return qColor(Brand::stoneColor);
}

QSize RowLink::sizeHint() const {
  const QFontMetricsF metrics(rowFont());
  // The 12 is the 6 on either side that paintEvent() leaves free around the text.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(title_) + 12)), 28};
}

KitShape RowLink::focusShape() const { return KitShape::rounded(QRectF(rect()), 3); }

void RowLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!destructive_) painter.setOpacity(1 - 0.2 * pressAmount());
  painter.setFont(rowFont());
  painter.setPen(textColor());
  const QRectF text = QRectF(rect()).adjusted(6, 0, -6, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title_);
  if (!destructive_ && state().hover) {
    const QFontMetricsF metrics(rowFont());
    // The first part is the baseline of vertically centred text, and the line lies 2 below it. A
    // height of 28 with an ascent of 12 and a descent of 4 gives 18, so the line is drawn at 20.
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2 + 2;
    painter.setPen(QPen(qColor(Brand::creamColor, 0.4), 1));
    painter.drawLine(QPointF(text.left(), baseline),
                     QPointF(text.left() + metrics.horizontalAdvance(title_), baseline));
  }
}

// Checkboxes.

CollectionCheck::CollectionCheck(const QString& title, bool star, QWidget* parent)
    : KitButton(parent), title_(title), star_(star) {
  // Makes a click flip the check by itself and send toggled(), which the sheet's rows listen to.
  setCheckable(true);
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CollectionCheck::sizeHint() const {
  const QFontMetricsF metrics(rowFont());
  // The box of 14, a gap of 8 and the title; a star adds a gap of 6 and its own 10. A title of 70
  // makes 92, or 108 with the star. paintEvent() uses the same numbers.
  double width = 14 + 8 + metrics.horizontalAdvance(title_);
  if (star_) width += 6 + 10;
  return {static_cast<int>(std::ceil(width)) + 1, 28};
}

QSize CollectionCheck::minimumSizeHint() const { return {60, 28}; }

KitShape CollectionCheck::focusShape() const { return KitShape::rounded(QRectF(rect()), 3); }

void CollectionCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ButtonState now = state();
  // The half pixel puts the one-pixel outline on whole pixels: the path runs from 0.5 to 13.5, so
  // the stroke fills 0 to 14. In a height of 28 the top lies at 7.5.
  const QRectF box(0.5, (height() - 14) / 2.0 + 0.5, 13, 13);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor, now.hover ? 1 : 0.92));
    painter.drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    tick.moveTo(box.left() + 3, box.center().y());
    tick.lineTo(box.left() + 5.6, box.bottom() - 3.2);
    tick.lineTo(box.right() - 2.8, box.top() + 3.2);
    painter.setPen(
        QPen(qColor(Brand::panelColor), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  } else {
    painter.setPen(QPen(qColor(Brand::creamColor, now.hover || now.highContrast ? 0.7 : 0.45), 1));
    painter.setBrush(qColor(Brand::creamColor, 0.04));
    painter.drawRoundedRect(box, 3, 3);
  }
  // Set before the metrics are asked for below, since they come from the painter's current font.
  painter.setFont(rowFont());
  painter.setPen(qColor(Brand::creamColor));
  const double textLeft = 14 + 8;
  // What the title may take once the box, its gap and the star's 16 are set aside. It can fall
  // below zero in a very narrow widget, hence the limit where the text is cut.
  const double room = width() - textLeft - (star_ ? 16 : 0);
  const QString shown = painter.fontMetrics().elidedText(title_, Qt::ElideRight,
                                                         static_cast<int>(std::max(0.0, room)));
  painter.drawText(QRectF(textLeft, 0, room + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   shown);
  if (star_) {
    // Measured from the text as shown, after cutting, so the star follows right behind the "…" of
    // a long title and doesn't stand at the right edge.
    const double x = textLeft + painter.fontMetrics().horizontalAdvance(shown) + 6;
    painter.setPen(qColor(Color::foil));
    Symbols::draw(painter, "star", QRectF(x, 0, 10, height()), IconSize::small);
  }
}

// Name fields.

CollectionNameField::CollectionNameField(const QString& title, std::function<void(bool)> focused,
                                         QWidget* parent)
    : QWidget(parent) {
  setFixedHeight(fieldHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* edit = new FieldEdit(std::move(focused), this);
  edit_ = edit;
  edit_->setFrame(false);
  edit_->setPlaceholderText(title);
  edit_->setAccessibleName(title);
  edit_->setFont(rowFont());
  // The field marks its focus with its own border, so the ring that macOS would draw around the
  // edit is turned off.
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette colours = edit_->palette();
  // A clear base lets the rounded fill that the parent paints show through the edit.
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::PlaceholderText, qColor(TextLevel::tertiaryColor(false)));
  colours.setColor(QPalette::Highlight, qColor(Brand::creamColor, 0.3));
  colours.setColor(QPalette::HighlightedText, qColor(Brand::creamColor));
  edit_->setPalette(colours);
  edit_->setAutoFillBackground(false);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(px(Space::s), 0, px(Space::s), 0);
  line->addWidget(edit_);
}

double CollectionNameField::borderOpacity() const {
  // Focus decides before contrast does; the hairline's opacity counts only for a field without the
  // keys.
  if (edit_->hasFocus()) return 0.45;
  return Color::hairline(true, highContrastAt(this)).opacity;
}

void CollectionNameField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setBrush(qColor(Brand::creamColor, 0.05));
  painter.setPen(QPen(qColor(Brand::creamColor, borderOpacity()), 1));
  painter.drawRoundedRect(frame, Radius::m, Radius::m);
}

// The sheet.

CollectionsSheet::CollectionsSheet(CollectionsSheetState::Inputs inputs,
                                   std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      state_(std::move(inputs)),
      dismiss_(std::move(dismiss)),
      alive_(std::make_shared<bool>(true)) {
  setObjectName("collectionsSheet");
  setFixedWidth(CollectionsSheetState::width);
  // The sheet itself must be able to hold the focus: takeFocus() falls back to it, and Return and
  // Escape arrive here when no field has the keys.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromStdString(state_.title()));

  auto* detail = new TextBlock(state_.detail(), TextStyle{.font = FontToken::from(Brand::smallFont),
                                                          .color = Brand::stoneColor});
  header_ = new SheetHeader(state_.title(), {nullptr, detail}, this);

  listHolder_ = new QWidget(this);
  listHolderLayout_ = new QVBoxLayout(listHolder_);
  // The holder's margin and the margin inside each row add up to the sheet's full inset. With an
  // inset of 24 and a reach of 8 that is 16 and 8, which leaves the tint its room.
  listHolderLayout_->setContentsMargins(px(Space::l) - tintReach, 0, px(Space::l) - tintReach, 0);
  listHolderLayout_->setSpacing(0);

  auto* newRow = new QWidget(this);
  auto* newLine = new QHBoxLayout(newRow);
  newLine->setContentsMargins(px(Space::l), px(Space::m), px(Space::l), px(Space::l));
  newLine->setSpacing(px(Space::s));
  newName_ = new CollectionNameField(
      QString::fromStdString(localized("New collection")),
      [this](bool focused) {
        // Hiding the old rows can push the keys into this field; that move isn't recorded, or the
        // state would forget which field should have them.
        if (listGoing_) return;
        if (focused)
          state_.setFocus(CollectionsSheetState::Field::newName);
        else if (state_.focus() == CollectionsSheetState::Field::newName)
          state_.setFocus(std::nullopt);
      },
      newRow);
  newName_->setObjectName("newCollectionField");
  create_ = new QuietButton(QString::fromStdString(localized("Create")), quietStyle(32), newRow);
  create_->setObjectName("createButton");
  newLine->addWidget(newName_, 1);
  newLine->addWidget(create_, 0);
  // textEdited() is sent for typing and not for setText(), so the text that changed() writes into
  // the field doesn't come back here.
  QObject::connect(newName_->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.setNewName(text.toStdString());
    // The button is all that depends on the typed name, so the full changed() isn't needed for
    // each letter.
    refreshButtons();
  });
  QObject::connect(create_, &QAbstractButton::clicked, this, [this] {
    // The state settles what becomes of the typed name; changed() then copies its version back
    // into the field.
    state_.create();
    changed();
  });

  done_ = new SheetDoneButton(SheetDoneButton::defaultTitle, false, [this] {
    if (dismiss_) dismiss_();
  });
  done_->setObjectName("doneButton");
  auto* footer = new SheetFooter(nullptr, done_, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addWidget(listHolder_);
  column->addWidget(newRow);
  column->addWidget(footer);

  // Changes made elsewhere (a favourite set from a menu, a collection removed) show at once.
  state_.collections().onChange(
      [this, alive = std::weak_ptr<bool>(alive_)](const CollectionsFile&) {
        // The callback stays with the collections and may be called after the sheet is gone. The
        // weak pointer tells that before anything of the sheet is touched.
        if (alive.lock()) changed();
      });
  // The signature starts out different from any that is built, so this first call makes the list.
  changed();
}

// Given up before the members are destroyed, so a notice that arrives during the teardown already
// finds the sheet gone.
CollectionsSheet::~CollectionsSheet() { alive_.reset(); }

void CollectionsSheet::setLibrary(std::set<std::string> library) {
  // The host passes the set on with every published view, and most of what a view holds doesn't
  // concern the sheet, so an equal set ends here.
  if (library == state_.library()) return;
  state_.setLibrary(std::move(library));
  changed();
}

QScrollArea* CollectionsSheet::scroller() const { return scroller_; }

void CollectionsSheet::changed() {
  // The list is made anew only when what it shows changed, so typing keeps its place.
  std::string signature = state_.pickMode() ? "pick|" : "manage|";
  if (state_.pickMode()) {
    signature += std::to_string(state_.isFavorite()) + std::to_string(state_.favoritesCount());
  }
  for (const LibraryCollection& collection : state_.collections().collections()) {
    // Every value that a row shows has to be part of this text: one left out would change in the
    // state and stay old on screen. The separator keeps an id and a name apart, so "a" with "bc"
    // differs from "ab" with "c".
    signature += "|" + collection.id + "\x1f" + collection.name + "\x1f" +
                 std::to_string(static_cast<int>(state_.form(collection.id))) +
                 std::to_string(state_.count(collection)) +
                 std::to_string(state_.contains(collection.id));
  }
  // The problem's text is included because it adds a line to the rename row. The draft is left
  // out, so typing in that row doesn't rebuild it.
  signature += "|" + state_.renameProblem().value_or("");
  if (signature != listSignature_) {
    listSignature_ = std::move(signature);
    rebuildList();
  }
  // setText() moves the cursor to the end, so it is called only when the texts differ, for
  // instance after the state emptied the name.
  if (newName_->edit()->text().toStdString() != state_.newName())
    newName_->edit()->setText(QString::fromStdString(state_.newName()));
  refreshButtons();
  // Comes after the rebuild, because the rename field that should get the keys may have just been
  // made.
  takeFocus();
  // The sheet's height follows its rows at once, not only once the window lays out again.
  if (auto* host = dynamic_cast<CollectionsSheetHost*>(parentWidget())) host->placeSheet();
}

void CollectionsSheet::rebuildList() {
  // The old rows may hold the button being pressed: they go once its click is over. Hiding
  // them moves the keys out of a field of theirs, inside hide(): that move is the rebuild's,
  // not the player's, and leaves the field the sheet keeps the keys in as it was.
  listGoing_ = true;
  // While the list scrolls, the scroller owns it, so hiding and deleting the scroller deals with
  // both. A list without one sits in the holder and goes by itself; hidden, it takes no room in
  // the layout.
  if (scroller_) {
    scroller_->hide();
    scroller_->deleteLater();
    scroller_ = nullptr;
  } else if (list_) {
    list_->hide();
    list_->deleteLater();
  }
  listGoing_ = false;
  // The old widgets live on until the event loop deletes them. Clearing the pointers keeps
  // takeFocus() and the lookups from reaching into the old rows, and leaves null for parts that
  // the new list doesn't have.
  list_ = nullptr;
  favorites_ = nullptr;
  renameField_ = nullptr;
  save_ = nullptr;
  problem_ = nullptr;
  emptyNote_ = nullptr;

  // Made without a parent, since the owner isn't known yet: further down it is either the scroller
  // or the holder.
  list_ = new QWidget;
  list_->setObjectName("collectionsList");
  auto* rows = new QVBoxLayout(list_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  if (state_.pickMode()) rows->addWidget(favoritesRow());
  for (const LibraryCollection& collection : state_.collections().collections()) {
    // The state decides the form of each row, so a row turns into an editor or a question by a
    // change of state and a rebuild, not by altering its widgets.
    switch (state_.form(collection.id)) {
      case CollectionsSheetState::RowForm::renaming:
        rows->addWidget(renameRow(collection));
        break;
      case CollectionsSheetState::RowForm::removing:
        rows->addWidget(removeRow(collection));
        break;
      case CollectionsSheetState::RowForm::plain:
        rows->addWidget(plainRow(collection));
        break;
    }
  }
  if (state_.collections().collections().empty()) {
    emptyNote_ = new TextBlock(
        localized("No collections yet. Name one below."),
        TextStyle{.font = FontToken::from(Brand::bodyFont), .level = TextLevel::tertiary});
    emptyNote_->setObjectName("emptyNote");
    auto* holder = new QWidget;
    holder->setMinimumHeight(32);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(tintReach, 0, tintReach, 0);
    line->addWidget(emptyNote_, 1, Qt::AlignVCenter);
    rows->addWidget(holder);
  }
  if (state_.scrolls()) {
    scroller_ = new QScrollArea;
    scroller_->setObjectName("collectionsScroller");
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->setWidgetResizable(true);
    scroller_->setFixedHeight(CollectionsSheetState::scrolledHeight);
    scroller_->viewport()->setAutoFillBackground(false);
    scroller_->setWidget(list_);
    // The scroller fills what it holds by default; the list shows the sheet behind it.
    list_->setAutoFillBackground(false);
    listHolderLayout_->addWidget(scroller_);
  } else {
    list_->setParent(listHolder_);
    listHolderLayout_->addWidget(list_);
  }
  // A widget that was given a new parent is hidden until it is shown, and a layout counts no
  // hidden widget. Shown here, the list is there when the host measures the sheet.
  list_->show();
  updateGeometry();
}

QWidget* CollectionsSheet::favoritesRow() {
  auto* row = new ListRow("favorites", false);
  QHBoxLayout* line = rowLine(row);
  favorites_ = new CollectionCheck(QString::fromStdString(localized("Favorites")), true, row);
  favorites_->setObjectName("favoritesCheck");
  // Set before the signal is connected; the other way round, filling in the box would write the
  // favourite back to the state in the middle of a rebuild.
  favorites_->setChecked(state_.isFavorite());
  QObject::connect(favorites_, &QAbstractButton::toggled, this, [this](bool on) {
    state_.setFavorite(on);
    // The count has changed, so this rebuilds the list and with it the very box that sent the
    // signal. That works because the old rows are deleted later.
    changed();
  });
  line->addWidget(favorites_, 0);
  addFlexibleSpace(line);
  line->addWidget(new RowText(CollectionsCopy::countText(state_.favoritesCount()), noteFont(),
                              RowText::Tone::tertiary, row));
  return row;
}

QWidget* CollectionsSheet::plainRow(const LibraryCollection& collection) {
  auto* row = new ListRow(collection.id, false);
  QHBoxLayout* line = rowLine(row);
  // For a game the name is a checkbox that puts the game in or takes it out; when managing, it is
  // plain text.
  if (state_.pickMode()) {
    auto* check = new CollectionCheck(QString::fromStdString(collection.name), false, row);
    check->setObjectName(QString::fromStdString("check-" + collection.id));
    check->setChecked(state_.contains(collection.id));
    // Keeps a copy of the id: the collection is a reference into the stored list, which may have
    // changed by the time of the click.
    QObject::connect(check, &QAbstractButton::toggled, this, [this, id = collection.id](bool on) {
      state_.setMember(id, on);
      changed();
    });
    line->addWidget(check, 0);
  } else {
    line->addWidget(new RowText(collection.name, rowFont(), RowText::Tone::cream, row), 0);
  }
  addFlexibleSpace(line);
  line->addWidget(new RowText(CollectionsCopy::countText(state_.count(collection)), noteFont(),
                              RowText::Tone::tertiary, row));
  auto* rename = new RowLink(QString::fromStdString(localized("Rename")), false, row);
  // A screen reader hears which collection the link is for, while the visible text stays the bare
  // word that link() compares.
  rename->setAccessibleName(QString::fromStdString(CollectionsCopy::renameLabel(collection.name)));
  QObject::connect(rename, &QAbstractButton::clicked, this, [this, id = collection.id] {
    state_.startRename(id);
    changed();
  });
  auto* remove = new RowLink(QString::fromStdString(localized("Remove")), false, row);
  remove->setAccessibleName(QString::fromStdString(CollectionsCopy::removeLabel(collection.name)));
  QObject::connect(remove, &QAbstractButton::clicked, this, [this, id = collection.id] {
    // This link leads to the question; confirmRemove() is called from the link in removeRow().
    state_.askRemove(id);
    changed();
  });
  line->addWidget(rename);
  line->addWidget(remove);
  return row;
}

QWidget* CollectionsSheet::renameRow(const LibraryCollection& collection) {
  auto* row = new ListRow(collection.id, true);
  // Two levels: the editor with its buttons in one line, and room under it for the problem with
  // the name.
  auto* stack = new QVBoxLayout(row);
  stack->setContentsMargins(tintReach, px(Space::xxs), tintReach, px(Space::xxs));
  stack->setSpacing(px(Space::xxs));
  auto* line = new QHBoxLayout;
  line->setSpacing(px(Space::s));
  renameField_ = new CollectionNameField(
      QString::fromStdString(localized("Collection name")),
      [this](bool focused) {
        // The same guard as for the new name: this field loses the keys when a rebuild hides it,
        // and without the guard the state would drop it and the new field wouldn't get them back.
        if (listGoing_) return;
        if (focused)
          state_.setFocus(CollectionsSheetState::Field::rename);
        else if (state_.focus() == CollectionsSheetState::Field::rename)
          state_.setFocus(std::nullopt);
      },
      row);
  renameField_->setObjectName("renameField");
  // The draft lives in the state, so a row made anew in the middle of a rename shows what was
  // typed so far.
  renameField_->edit()->setText(QString::fromStdString(state_.draft()));
  QObject::connect(renameField_->edit(), &QLineEdit::textEdited, this,
                   [this](const QString& text) { state_.setDraft(text.toStdString()); });
  auto* save = new QuietButton(QString::fromStdString(localized("Save")), quietStyle(28), row);
  save->setObjectName("saveButton");
  save_ = save;
  QObject::connect(save, &QAbstractButton::clicked, this, [this] {
    // If the name can't be used, the state holds a problem. Its text is part of the list's
    // signature, so changed() makes the row again with the message under the field.
    state_.commitRename();
    changed();
  });
  auto* cancel = new RowLink(QString::fromStdString(localized("Cancel")), false, row);
  QObject::connect(cancel, &QAbstractButton::clicked, this, [this] {
    state_.cancelRename();
    changed();
  });
  line->addWidget(renameField_, 1);
  line->addWidget(save);
  line->addWidget(cancel);
  stack->addLayout(line);
  if (state_.renameProblem()) {
    problem_ =
        new TextBlock(*state_.renameProblem(),
                      TextStyle{.font = FontToken::from(Brand::smallFont), .color = Color::danger});
    problem_->setObjectName("renameProblem");
    stack->addWidget(problem_);
  }
  return row;
}

QWidget* CollectionsSheet::removeRow(const LibraryCollection& collection) {
  auto* row = new ListRow(collection.id, true);
  QHBoxLayout* line = rowLine(row);
  auto* question = new TextBlock(
      CollectionsCopy::removeQuestion(collection.name),
      TextStyle{.font = FontToken::from(Brand::bodyFont), .color = Brand::creamColor});
  question->setObjectName("removeQuestion");
  line->addWidget(question, 1, Qt::AlignVCenter);
  addFlexibleSpace(line);
  // The true makes the link destructive, so it stands out in the danger colour; the links in the
  // plain rows pass false.
  auto* remove = new RowLink(QString::fromStdString(localized("Remove")), true, row);
  remove->setAccessibleName(QString::fromStdString(CollectionsCopy::removeLabel(collection.name)));
  QObject::connect(remove, &QAbstractButton::clicked, this, [this, id = collection.id] {
    state_.confirmRemove(id);
    changed();
  });
  auto* cancel = new RowLink(QString::fromStdString(localized("Cancel")), false, row);
  QObject::connect(cancel, &QAbstractButton::clicked, this, [this] {
    state_.cancelRemove();
    changed();
  });
  line->addWidget(remove);
  line->addWidget(cancel);
  return row;
}

void CollectionsSheet::refreshButtons() { create_->setEnabled(state_.canCreate()); }

void CollectionsSheet::takeFocus() {
  // A hidden widget can't take the keys, and the first changed() runs in the constructor;
  // showEvent() calls this again once the sheet is visible.
  if (!isVisible()) return;
  if (state_.focus() == CollectionsSheetState::Field::rename && renameField_) {
    // Asked for only when the edit lacks the focus, since this runs after every change and
    // shouldn't disturb a field in use.
    if (!renameField_->edit()->hasFocus()) renameField_->edit()->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (state_.focus() == CollectionsSheetState::Field::newName) {
    if (!newName_->edit()->hasFocus()) newName_->edit()->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A focused control that went with its row leaves the keys to the sheet.
  QWidget* focused = QApplication::focusWidget();
  // Without a focused widget, or with one outside the sheet, the sheet takes the keys so that
  // Return and Escape still reach it. A control inside the sheet, such as a checkbox reached by
  // Tab, keeps them.
  if (!focused || (focused != this && !isAncestorOf(focused))) setFocus(Qt::OtherFocusReason);
}

CollectionCheck* CollectionsSheet::check(const std::string& collectionID) const {
  // Matches the name that plainRow() gives its checkbox. The result is null when managing, and for
  // a row that is being renamed or removed.
  return list_ ? list_->findChild<CollectionCheck*>(QString::fromStdString("check-" + collectionID))
               : nullptr;
}

QWidget* CollectionsSheet::row(const std::string& collectionID) const {
  return list_ ? list_->findChild<QWidget*>(QString::fromStdString("row-" + collectionID))
               : nullptr;
}

RowLink* CollectionsSheet::link(const std::string& collectionID, const QString& title) const {
  QWidget* shown = row(collectionID);
  if (!shown) return nullptr;
  for (RowLink* found : shown->findChildren<RowLink*>()) {
    // Compares the visible text, so the title must be passed in the language shown.
    if (found->text() == title) return found;
  }
  return nullptr;
}

std::vector<std::string> CollectionsSheet::listTexts() const {
  std::vector<std::string> texts;
  if (!list_) return texts;
  for (QWidget* child : list_->findChildren<QWidget*>()) {
    // RowText has no Q_OBJECT of its own, so qobject_cast can't tell it apart and dynamic_cast is
    // used. Name fields match none of the three kinds and are left out.
    if (auto* text = dynamic_cast<RowText*>(child)) {
      texts.push_back(text->text().toStdString());
    } else if (auto* block = dynamic_cast<TextBlock*>(child)) {
      texts.push_back(block->text());
    } else if (auto* button = dynamic_cast<KitButton*>(child)) {
      texts.push_back(button->text().toStdString());
    }
  }
  return texts;
}

void CollectionsSheet::pressReturn() {
  // True from the state means that the sheet should close. Otherwise the state has dealt with the
  // key itself, and the sheet needs to show the result.
  if (state_.pressReturn()) {
    if (dismiss_) dismiss_();
    return;
  }
  changed();
}

void CollectionsSheet::stepBack() {
  // Works like pressReturn(): the state either takes the step itself or answers true, and then the
  // sheet closes.
  if (state_.stepBack()) {
    if (dismiss_) dismiss_();
    return;
  }
  changed();
}

void CollectionsSheet::keyPressEvent(QKeyEvent* event) {
  // Keys with Control, Alt or the like aren't the sheet's. The keypad flag is let through because
  // the Enter key of the number pad carries it.
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
    return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      pressReturn();
      return;
    case Qt::Key_Escape:
      event->accept();
      stepBack();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void CollectionsSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  takeFocus();
}

int CollectionsSheet::heightForWidth(int) const {
  // The width is fixed, so the one asked for doesn't matter; the layout says how high its wrapped
  // texts get at that width.
  return layout() ? layout()->totalHeightForWidth(CollectionsSheetState::width) : 0;
}

QSize CollectionsSheet::sizeHint() const {
  return {CollectionsSheetState::width, heightForWidth(CollectionsSheetState::width)};
}

void CollectionsSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

// The host.

CollectionsSheetHost::CollectionsSheetHost(LibraryContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName("collectionsSheetHost");
  hide();
  if (context_.ui) {
    // Holding the handle keeps the observer going; it ends with the host, whose present() it
    // calls.
    following_ = context_.ui->changes().observe([this](LibraryUIState::Field field) {
      if (field == LibraryUIState::Field::collectionPick) present();
    });
  }
  if (context_.views) {
    QObject::connect(context_.views, &ViewStore::changed, this,
                     [this](const std::shared_ptr<const ViewState>& state) {
                       if (sheet_)
                         sheet_->setLibrary(CollectionsRowRules::librarySet(state->games));
                     });
  }
  // A pick may have been set before the host was made, and no notice comes for that one.
  present();
}

void CollectionsSheetHost::present() {
  const std::optional<CollectionPick> pick =
      context_.ui ? context_.ui->collectionPick() : std::nullopt;
  if (!pick) {
    // Forgotten along with the sheet, so that the same pick starts a fresh sheet the next time.
    shown_.reset();
    if (sheet_) {
      sheet_->hide();
      // Closing often starts from a click or key inside the sheet, through its dismiss callback,
      // so the sheet must outlive this call and is deleted later.
      sheet_->deleteLater();
      sheet_ = nullptr;
    }
    hide();
    return;
  }
  // The same pick keeps its sheet and whatever is typed in it.
  if (sheet_ && shown_ && shown_->identity() == pick->identity()) return;
  // A different pick gets a new sheet; the old one's state belongs to the old pick and isn't
  // carried over.
  if (sheet_) {
    sheet_->hide();
    sheet_->deleteLater();
  }
  shown_ = pick;
  const std::vector<GameItem> games =
      context_.views ? context_.views->view().games.rows() : std::vector<GameItem>{};
  CollectionsSheetState::Inputs inputs;
  // The pick can only have come from context_.ui, so it isn't null here.
  inputs.collections = context_.ui->allGames().collections();
  inputs.game = CollectionsSheetState::pickedGame(*pick, games);
  inputs.library = CollectionsRowRules::librarySet(games);
  LibraryUIState* ui = context_.ui;
  // Dismissing just clears the pick. The notice of that change leads back to present(), which
  // takes the sheet away, so there is one way to close.
  sheet_ = new CollectionsSheet(
      std::move(inputs), [ui] { ui->setCollectionPick(std::nullopt); }, this);
  // The sheet grows and shrinks with its rows.
  sheet_->installEventFilter(this);
  show();
  raise();
  // Placed before it is shown, so it doesn't first appear at another position or size.
  placeSheet();
  // The sheet puts the focus where its state says when it shows.
  sheet_->show();
  update();
}

void CollectionsSheetHost::placeSheet() {
  if (!sheet_) return;
  const int width = CollectionsSheetState::width;
  // Measured once the sheet's rows are laid out, so a taller row never squeezes the header.
  if (sheet_->layout()) sheet_->layout()->activate();
  int height = std::max(sheet_->heightForWidth(width), sheet_->minimumSizeHint().height());
  // Leaves 24 above and below: a host of 600 allows 552 at most. In a host lower than 48 the limit
  // is 0 and not negative.
  height = std::min(height, std::max(0, this->height() - 48));
  sheet_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void CollectionsSheetHost::resizeEvent(QResizeEvent*) { placeSheet(); }

bool CollectionsSheetHost::event(QEvent* event) {
  // The sheet's wishes changed.
  if (event->type() == QEvent::LayoutRequest) placeSheet();
  return QWidget::event(event);
}

bool CollectionsSheetHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sheet_ && event->type() == QEvent::LayoutRequest) {
    placeSheet();
    // The host draws the frame around the sheet's geometry, so it must be repainted when the sheet
    // has moved or grown. The event still goes on to the sheet.
    update();
  }
  return QWidget::eventFilter(watched, event);
}

void CollectionsSheetHost::mousePressEvent(QMouseEvent* event) {
  // A click beside the sheet goes nowhere: the window waits for the sheet.
  event->accept();
}

void CollectionsSheetHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Black at 140 of 255 is about 55 percent, so the window stays visible behind the sheet.
  painter.fillRect(rect(), QColor(0, 0, 0, 140));
  if (!sheet_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel outside the sheet, so the one-pixel stroke lies around it and isn't covered by
  // the sheet, which paints on top of its host.
  const QRectF frame = QRectF(sheet_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
  painter.setPen(QPen(qColor(Brand::creamColor, 0.11), 1));
  painter.setBrush(qColor(Brand::panelColor));
  painter.drawRoundedRect(frame, 14, 14);
}

}  // namespace ombrel
