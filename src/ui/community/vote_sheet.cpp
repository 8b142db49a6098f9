/*
 * Draws the vote sheet: a ballot of the player's votes, a search for games, this month's board and
 * the games chosen earlier. `VoteSheet::build` makes the fixed sections once, and `render` then
 * fills, shows or hides them from the vote model's present state, so a model change leads to one
 * more `render`. A tap on a row or chip goes through `press` to the model, and the sheet keeps no
 * copy of the votes. Text in the search field goes through `termChanged`, a pause and
 * `startSearch` to a worker, whose answer is taken on the main thread if its number still equals
 * `searches_`. `VoteBoardList` keeps a row for as long as its game is listed, so rows can slide to
 * new places, while the other lists are emptied and made again.
 */
#include "ui/community/vote_sheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <thread>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace {

// Rounds up, so a measured text never gets less room than it needs: 40.2 points become 41 pixels.
int px(double points) { return static_cast<int>(std::ceil(points)); }

// Empties a layout, nested layouts included, and leaves it ready to be filled again. A widget goes
// by `deleteLater`, so one that is still handling an event stays valid until control is back in
// the event loop. It is hidden first because until then it is still a child of its parent, and
// `shownChildren` must not count it.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) clear(inner);
    delete item;
  }
}

// With a null `widget` the layout belongs to nobody until the caller hands it to `addLayout`.
// Margins are set to zero because a layout installed on a widget would otherwise take the style's
// own.
QVBoxLayout* column(QWidget* widget, double spacing) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(px(spacing));
  return layout;
}

// Takes the untranslated title and localizes it here, unlike `words`, which shows its text as
// given.
TextBlock* sectionTitle(const std::string& title, QWidget* parent) {
  return new TextBlock(localized(title), {.font = TextStep::headline.font(), .heading = true},
                       parent);
}

TextBlock* words(const std::string& text, TextStyle style, QWidget* parent) {
  return new TextBlock(text, std::move(style), parent);
}

// A short outlined capsule in a tint; it never wraps or shrinks.
class VoteTag final : public QWidget {
 public:
  // The text doubles as the accessible name, since the capsule is painted by hand and has no label
  // inside.
  VoteTag(std::string text, BrandColor tint, QWidget* parent)
      : QWidget(parent), text_(std::move(text)), tint_(tint) {
    setObjectName("voteTag");
    setAccessibleName(QString::fromStdString(text_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Room for the text plus 6 points at each side and 2 above and below, as `paintEvent` centres
  // it. The font here must stay the one used there, or the text no longer fits the capsule.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(qFont(TextStep::caption.font(FontWeight::semibold)));
    return {px(metrics.horizontalAdvance(QString::fromStdString(text_)) + 12),
            px(metrics.height() + 4)};
  }
  // Equal to the size hint, so a narrow row takes the width from the title, which has the stretch,
  // and not from the tag.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The outline is drawn at zero opacity unless high contrast is on; the pale fill alone marks
    // the capsule otherwise.
    const bool contrast = Environment::of(this).highContrast();
    paintShape(painter, KitShape::rounded(QRectF(rect()), Radius::inner(Radius::m, Space::xxs)),
               ShapeLook::of(qColor(tint_, 0.1), qColor(tint_, contrast ? 0.6 : 0), 1));
    painter.setPen(qColor(tint_));
    painter.setFont(qFont(TextStep::caption.font(FontWeight::semibold)));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::fromStdString(text_));
  }

 private:
  std::string text_;
  BrandColor tint_;
};

// Return in the field starts nothing: the search follows the text, and the sheet's Done
// button must not take it either.
class VoteSearchEdit final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it claims the key
  // for this field, so it arrives as an ordinary key press and `keyPressEvent` below can swallow
  // it. Both halves are needed: this one holds off shortcuts, the other holds off the parents.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        event->accept();
        return true;
      }
    }
    return QLineEdit::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // Accepted and not passed on: the base class would emit `returnPressed` and an unaccepted
      // key would travel up to the parent widgets.
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

// The search field's rounded ground.
class SearchRow final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(
        painter, KitShape::rounded(QRectF(rect()), Radius::m),
        ShapeLook::of(qColor(Brand::creamColor, 0.05),
                      qColor(Color::hairline(true, Environment::of(this).highContrast())), 1));
  }
};

// A chosen game of an earlier round.
class PickRow final : public QWidget {
 public:
  // `now` is the time of the render, so month and pick texts in all rows are worded against the
  // same moment. The texts take the stretch and the vote count keeps its own width at the right
  // edge.
  PickRow(const VoteBoard::Pick& pick, bool showSteamArtwork, const Date& now, QWidget* parent)
      : QWidget(parent) {
    setObjectName("votePickRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(Space::xs), px(Space::xs), px(Space::s), px(Space::xs));
    row->setSpacing(px(Space::s));
    row->addWidget(new VoteArt(pick.appID, pick.title, showSteamArtwork, VotePictures::Kind::cover,
                               VoteLook::pickArt, this));
    // Has no parent yet; `row->addLayout` below takes it over.
    auto* texts = column(nullptr, 2);
    texts->addWidget(words(VoteStanding::monthText(pick.month, now),
                           {.font = TextStep::caption.font(), .level = TextLevel::tertiary}, this));
    texts->addWidget(
        words(pick.title, {.font = TextStep::bodyDense.font(FontWeight::semibold)}, this));
    texts->addWidget(words(VoteStanding::pickText(pick, now),
                           {.font = TextStep::caption.font(), .level = TextLevel::secondary},
                           this));
    row->addLayout(texts, 1);
    row->addSpacing(px(Space::s));
    row->addWidget(words(VoteStanding::voteCountText(pick.votes),
                         {.font = TextStep::caption.font(),
                          .level = TextLevel::tertiary,
                          .monospacedDigits = true},
                         this),
                   0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(
        painter, KitShape::rounded(QRectF(rect()), Radius::m),
        ShapeLook::of(qColor(Brand::creamColor, 0.04),
                      qColor(Color::hairline(false, Environment::of(this).highContrast())), 1));
  }
};

// A vote that came back to the player, until they say they saw it.
class ReturnedNote final : public QWidget {
 public:
  // Tells of one returned vote. OK only calls `seen`; the note does not remove itself, but goes
  // when `render` makes the notes again and the model no longer lists this return as unseen.
  ReturnedNote(const VoteBallot::Returned& returned, const Date& now, std::function<void()> seen,
               QWidget* parent)
      : QWidget(parent) {
    setObjectName("voteReturned");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(Space::s), px(Space::s), px(Space::s), px(Space::s));
    row->setSpacing(px(Space::s));
    row->addWidget(new SymbolMark("arrow.uturn.backward.circle", IconSize::button.size(),
                                  Brand::vineColor, this),
                   0, Qt::AlignTop);
    row->addWidget(words(VoteStanding::returnedText(returned, now),
                         {.font = TextStep::bodyDense.font()}, this),
                   1);
    row->addSpacing(px(Space::s));
    auto* ok = new QuietButton("OK", QuietButtonStyle{.square = false, .height = 26}, this);
    connect(ok, &QAbstractButton::clicked, this, [seen = std::move(seen)] {
      if (seen) seen();
    });
    row->addWidget(ok, 0, Qt::AlignTop);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::raisedColor));
    painter.drawRoundedRect(QRectF(rect()), Radius::m, Radius::m);
  }
};

}  // namespace

// VoteGameRow.

VoteGameRow::VoteGameRow(Inputs inputs, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), toggled_(std::move(toggle)) {
  setObjectName(inputs_.board ? "voteBoardRow" : "voteResultRow");
  build();
}

// Makes the row's children from `inputs_`, for the constructor and again for `setInputs` when the
// old ones cannot be kept. The row must have no layout when this runs. Members for parts that are
// not wanted are left as they are, so they must be null beforehand: `place_`, `bar_` and `count_`
// exist on the board only, `reason_` only for a blocked game and `toggle_` only when the control
// has a button.
void VoteGameRow::build() {
  const bool votable = inputs_.standing.isVotable();
  const bool mine = VoteSheetCopy::yours(inputs_.standing);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(px(Space::xs), px(Space::xxs), px(Space::xs), px(Space::xxs));
  row->setSpacing(px(Space::s));
  if (inputs_.board) {
    // `place` is optional, and an empty one compares unequal to 1, so a game without a place gets
    // the plain colour and an empty text.
    const bool first = inputs_.place == 1;
    place_ = words(inputs_.place ? std::to_string(*inputs_.place) : std::string(),
                   {.font = TextStep::title2.font(),
                    .color = first ? Color::foil : Brand::stoneColor,
                    .monospacedDigits = true},
                   this);
    auto* placeColumn = new QWidget(this);
    // One width for every place, with the number at its right edge, so 3 and 12 line up and a row
    // without a place still starts its picture at the same spot.
    placeColumn->setFixedWidth(26);
    auto* placeLayout = new QHBoxLayout(placeColumn);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    placeLayout->addWidget(place_, 0, Qt::AlignRight | Qt::AlignVCenter);
    place_->setParent(placeColumn);
    row->addWidget(placeColumn, 0, Qt::AlignVCenter);
  }
  art_ = new VoteArt(inputs_.appID, inputs_.title, inputs_.showSteamArtwork,
                     VotePictures::Kind::header, VoteLook::rowArt, this);
  // A game that cannot be voted for is dimmed here and in its title's level; both follow the
  // standing, which is why a new standing makes `setInputs` build the row again.
  art_->setOpacity(votable ? 1 : 0.6);
  row->addWidget(art_, 0, Qt::AlignVCenter);
  auto* texts = column(nullptr, 6);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(px(Space::xs));
  title_ = words(inputs_.title,
                 {.font = TextStep::bodyDense.font(FontWeight::semibold),
                  .level = votable ? TextLevel::primary : TextLevel::secondary,
                  .maxLines = 1},
                 this);
  titleLine->addWidget(title_, 1);
  if (inputs_.inLibrary) {
    // `tags_` holds the tag texts in the order shown, the library first and the player's vote
    // second.
    tags_.push_back(localized("In your library"));
    titleLine->addWidget(new VoteTag(tags_.back(), Brand::stoneColor, this));
  }
  if (mine) {
    tags_.push_back(localized("Your vote"));
    titleLine->addWidget(new VoteTag(tags_.back(), Brand::vineColor, this));
  }
  texts->addLayout(titleLine);
  if (inputs_.board) {
    count_ = new RollingTextBlock(VoteStanding::voteCountText(inputs_.votes),
                                  {.font = TextStep::caption.font(FontWeight::medium),
                                   .level = TextLevel::tertiary,
                                   .monospacedDigits = true},
                                  false, nullptr);
    bar_ = new VoteBar(inputs_.share, 4, mine ? Brand::vineColor : Brand::garnetLitColor, count_,
                       this);
    texts->addWidget(bar_);
  }
  // The standing gives a text only for a game that is blocked, and the line is left out otherwise,
  // so such a row may be taller than its neighbours. The board list therefore measures each row by
  // itself.
  if (std::optional<std::string> why = inputs_.standing.blockedText()) {
    reason_ = words(*why, {.font = TextStep::caption.font(), .level = TextLevel::tertiary}, this);
    texts->addWidget(reason_);
  }
  row->addLayout(texts, 1);
  const VoteSheetCopy::Control& control = inputs_.control;
  if (control.button) {
    toggle_ = new VoteToggleButton(control.voted, this);
    showControl();
    // The click reads `toggled_` when it happens, so `setInputs` can put in another callback
    // without connecting again.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
      if (toggled_) toggled_();
    });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
  } else {
    // The row keeps the button's width.
    row->addSpacing(px(VoteLook::toggleWidth));
  }
  setAccessibleName(QString::fromStdString(inputs_.title));
}

// Puts the control's state on the button; `toggle_` must exist. While the spinner turns, both
// title and symbol are emptied to leave it the room, but the tooltip and the accessible name stay,
// so the button can still be told apart without its text.
void VoteGameRow::showControl() {
  const VoteSheetCopy::Control& control = inputs_.control;
  toggle_->setVoted(control.voted);
  toggle_->setText(control.spinner ? QString() : QString::fromStdString(control.title));
  toggle_->setSymbol(control.spinner ? std::string() : control.symbol);
  toggle_->setBusy(control.spinner);
  toggle_->setEnabled(control.enabled);
  toggle_->setToolTip(QString::fromStdString(control.tooltip));
  toggle_->setAccessibleName(QString::fromStdString(control.accessibleName));
}

// Brings a row up to date with as little change as it can. Equal inputs do nothing, new numbers
// are put into the present widgets, and anything that alters which parts the row has builds it
// again.
void VoteGameRow::setInputs(Inputs inputs, std::function<void()> toggle) {
  // Taken before the comparison because functions cannot be compared: even a row with equal inputs
  // must call the newest callback.
  toggled_ = std::move(toggle);
  if (inputs == inputs_) return;
  // Place, votes, share and the look of the button are left out on purpose, as these can change in
  // place. A game going from 41 to 42 votes and from place 3 to 2 keeps its widgets and its count
  // rolls; one that gains the player's vote has another standing, so its tag, colours and ground
  // are made anew.
  const bool sameContent =
      inputs.appID == inputs_.appID && inputs.title == inputs_.title &&
      inputs.standing == inputs_.standing && inputs.inLibrary == inputs_.inLibrary &&
      inputs.showSteamArtwork == inputs_.showSteamArtwork && inputs.board == inputs_.board &&
      inputs.control.button == inputs_.control.button;
  // Must follow the comparison, which needs the old values, and come before the updates below,
  // which read the new ones.
  inputs_ = std::move(inputs);
  if (sameContent) {
    if (place_) {
      place_->setText(inputs_.place ? std::to_string(*inputs_.place) : std::string());
      TextStyle style = place_->style();
      style.color = inputs_.place == 1 ? Color::foil : Brand::stoneColor;
      place_->setStyle(style);
    }
    if (bar_) bar_->setShare(inputs_.share);
    if (count_) count_->roll(VoteStanding::voteCountText(inputs_.votes));
    if (toggle_) showControl();
    return;
  }
  // Asked before the old button goes, so that a player using the keyboard keeps the focus on the
  // row's new button, if there is one.
  const bool focused = toggle_ && toggle_->hasFocus();
  // A widget holds one layout at a time, so the old one must be gone before `build` installs its
  // own. Deleting it leaves the widgets alive, hence the loop that follows.
  delete layout();
  // Direct children are enough, since each takes its own children along. They are deleted later
  // and not at once because the call may come from a click that one of them is still handling.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  // `build` sets only the parts it makes. A pointer left over here would lead the next `setInputs`
  // to a deleted widget.
  place_ = title_ = reason_ = nullptr;
  art_ = nullptr;
  bar_ = nullptr;
  count_ = nullptr;
  toggle_ = nullptr;
  tags_.clear();
  build();
  if (focused && toggle_) toggle_->setFocus();
  updateGeometry();
  update();
}

void VoteGameRow::paintEvent(QPaintEvent*) {
  // Only a row with the player's own vote gets a tinted ground; the others let the sheet show
  // through.
  if (!VoteSheetCopy::yours(inputs_.standing)) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::vineColor, 0.07));
  painter.drawRoundedRect(QRectF(rect()), Radius::m, Radius::m);
}

// VoteBoardList.

namespace {

// A row whose text can wrap has a height that depends on the width; for one without that, the size
// hint is the height.
int rowHeight(const QWidget* row, int width) {
  return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
}

}  // namespace

VoteBoardList::VoteBoardList(QWidget* parent) : QWidget(parent) {
  setObjectName("voteBoardList");
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Has the enclosing layout ask `heightForWidth`. The rows are placed by hand and not by a
  // layout, so nothing else would report their height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Matches the wanted rows to the present ones by `appID`, keeps the widgets that match, makes the
// missing ones, drops the rest and then sets where each row belongs. `slots_` ends up in the order
// of `rows`.
void VoteBoardList::apply(std::vector<Row> rows) {
  // Noted first, because the matching below empties the slots it takes rows from.
  std::vector<std::int64_t> before;
  for (const Slot& slot : slots_) before.push_back(slot.row->inputs().appID);
  std::vector<std::int64_t> after;
  for (const Row& row : rows) after.push_back(row.inputs.appID);

  std::vector<Slot> kept;
  std::vector<bool> joined;
  for (Row& row : rows) {
    auto found = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& slot) {
      // A slot whose row was taken has a null row and is passed over. If the same `appID` came
      // twice, the second would get a row of its own and not share the first one's.
      return slot.row && slot.row->inputs().appID == row.inputs.appID;
    });
    if (found != slots_.end()) {
      found->row->setInputs(std::move(row.inputs), std::move(row.toggle));
      kept.push_back(*found);
      found->row = nullptr;
      joined.push_back(false);
      continue;
    }
    Slot made;
    made.row = new VoteGameRow(std::move(row.inputs), std::move(row.toggle), this);
    made.top = new MotionValue(0, this);
    // Each step of a row's slide lays out the whole list by way of `place`, which reads `slots_`.
    connect(made.top, &MotionValue::valueChanged, this, [this] { place(); });
    // Qt does not show a child added to a parent that is already on screen. If the list is not
    // visible yet, its own showing brings the row along.
    if (isVisible()) made.row->show();
    kept.push_back(made);
    joined.push_back(true);
  }
  for (const Slot& gone : slots_) {
    // Rows that were kept had their pointer cleared above, so what still has one is no longer
    // wanted. Its motion value goes with it.
    if (!gone.row) continue;
    gone.row->hide();
    gone.row->deleteLater();
    gone.top->deleteLater();
  }
  // Must come before the tops are set: a change of top calls `place`, and that would meet the null
  // rows in the old slots.
  slots_ = std::move(kept);
  updateGeometry();
  // Rows slide only when the order of the games changed; a new row starts in its place.
  const bool moved = !before.empty() && before != after;
  // Before the first layout pass the list may have no width, and the widest row's hint is used to
  // measure the heights. The resize that follows corrects them through `retarget`.
  const int width = this->width() > 0 ? this->width() : sizeHint().width();
  int y = 0;
  const bool still = Environment::of(this).reduceMotion();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // With the games 10, 20 before and 20, 10 after, both rows slide. With new votes but the same
    // order, or in a list that was empty, every row jumps, as does a row that has just joined.
    if (moved && !joined[i]) {
      slots_[i].top->animateTo(y, Motion::layout, still);
    } else {
      slots_[i].top->jumpTo(y);
    }
    // The next row's top: rows of 50, 40 and 50 pixels with a gap of 4 would start at 0, 54 and
    // 98. The gap added after the last row goes unused, and `heightForWidth` does not count it.
    y += rowHeight(slots_[i].row, width) + static_cast<int>(std::ceil(Space::xxs));
  }
  // Needed even when no top moved, since a row may have a new height or be newly made.
  place();
}

// Works out the tops again for the present width without touching the rows themselves. A row in
// the middle of a slide is sent on to its new place if `slide` is set; a row at rest jumps, so
// dragging a window edge starts no motion.
void VoteBoardList::retarget(bool slide) {
  int y = 0;
  const bool still = Environment::of(this).reduceMotion();
  for (const Slot& slot : slots_) {
    if (slide && slot.top->animating()) {
      slot.top->animateTo(y, Motion::layout, still);
    } else {
      slot.top->jumpTo(y);
    }
    y += rowHeight(slot.row, width()) + static_cast<int>(std::ceil(Space::xxs));
  }
  place();
}

// Turns the motion values into geometry. The height is measured anew on each call, so it fits the
// width of the moment.
void VoteBoardList::place() {
  for (const Slot& slot : slots_) {
    slot.row->setGeometry(0, static_cast<int>(std::lround(slot.top->value())), width(),
                          rowHeight(slot.row, width()));
  }
}

std::vector<VoteGameRow*> VoteBoardList::rows() const {
  std::vector<VoteGameRow*> shown;
  for (const Slot& slot : slots_) shown.push_back(slot.row);
  return shown;
}

// Where the row is right now, possibly in the middle of a slide; `targetOf` gives the place it is
// heading for. Both are empty for a game that is not listed.
std::optional<int> VoteBoardList::topOf(std::int64_t appID) const {
  for (const Slot& slot : slots_)
    if (slot.row->inputs().appID == appID) return slot.row->y();
  return std::nullopt;
}

std::optional<int> VoteBoardList::targetOf(std::int64_t appID) const {
  for (const Slot& slot : slots_)
    if (slot.row->inputs().appID == appID) return static_cast<int>(std::lround(slot.top->target()));
  return std::nullopt;
}

// Gaps count only between rows: two rows of 50 with a gap of 4 make 104, and an empty list makes
// 0. Rounds the gap up just as `apply` and `retarget` do; the three must agree, or the last row
// would be cut off.
int VoteBoardList::heightForWidth(int width) const {
  int height = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (i > 0) height += static_cast<int>(std::ceil(Space::xxs));
    height += rowHeight(slots_[i].row, width);
  }
  return height;
}

// As wide as the widest row, with the height that all rows have at that width.
QSize VoteBoardList::sizeHint() const {
  int width = 0;
  for (const Slot& slot : slots_) width = std::max(width, slot.row->sizeHint().width());
  return {width, heightForWidth(width)};
}

QSize VoteBoardList::minimumSizeHint() const {
  int width = 0;
  for (const Slot& slot : slots_) width = std::max(width, slot.row->minimumSizeHint().width());
  return {width, heightForWidth(width)};
}

void VoteBoardList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Heights follow the width; a slide under way goes on to the new place.
  retarget(true);
}

// VoteSheet.

VoteSheet::VoteSheet(VoteViewCalls calls, std::function<void()> dismiss, QWidget* parent)
    : VoteSheet(std::move(calls), std::move(dismiss), Inputs{}, parent) {}

// `build` has to run first, because `render` writes to the widgets it makes. A term in `inputs` is
// already in the field by then, but the field's signal is connected after its text is set, so the
// search for it is started explicitly at the end. Results given along with it are shown as they
// are, with no search.
VoteSheet::VoteSheet(VoteViewCalls calls, std::function<void()> dismiss, Inputs inputs,
                     QWidget* parent)
    : QWidget(parent),
      calls_(std::move(calls)),
      dismiss_(std::move(dismiss)),
      term_(std::move(inputs.term)),
      results_(std::move(inputs.results)) {
  setObjectName("voteSheet");
  build();
  if (calls_.vote) {
    // The model may outlive the sheet and still call back, so the callback holds a guarded pointer
    // and tests it both when the change comes and when the delayed redraw runs.
    QPointer<VoteSheet> self(this);
    calls_.vote->onChange([self] {
      // Changes come in bursts; one redraw after them is enough.
      if (self)
        QTimer::singleShot(0, self, [self] {
          if (self) self->render();
        });
    });
  }
  render();
  // A term given to start with is searched as if typed, outside demo mode and only where
  // there is a vote to search for.
  if (!calls_.demo && !term_.empty() && !results_ && (!calls_.vote || calls_.vote->inBuild()))
    termChanged();
}

VoteSheet::~VoteSheet() {
  // Lets a worker stop early. An answer already on its way is dropped by the guarded pointer it
  // carries.
  if (running_) running_->request_stop();
}

// The width is fixed; only the height follows the content.
QSize VoteSheet::sizeHint() const { return {px(width), QWidget::sizeHint().height()}; }

// Makes every widget that lives as long as the sheet, top to bottom: header, scrolling sections,
// footer, then the timers. Nothing here asks the model for its votes, so sections whose content
// depends on them start empty and `render` completes them. The order of the `addWidget` calls is
// the order on screen.
void VoteSheet::build() {
  setFixedWidth(px(width));
  auto* stack = column(this, 0);

  // The header's detail: when the round closes and how many voted, else what the vote is.
  auto* detail = new QWidget;
  auto* detailColumn = column(detail, 2);
  const TextStyle detailStyle{.font = TextStep::callout.font(FontWeight::regular),
                              .level = TextLevel::secondary};
  closing_ = words({}, detailStyle, detail);
  voters_ = new RollingTextBlock({}, detailStyle, false, detail);
  intro_ = words(VoteSheetCopy::introduction(), detailStyle, detail);
  detailColumn->addWidget(closing_);
  detailColumn->addWidget(voters_);
  detailColumn->addWidget(intro_);
  header_ = new VoteSheetHeader(VoteSheetCopy::title(), std::nullopt, detail, calls_.now, this);
  stack->addWidget(header_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("voteScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A fixed height keeps the sheet's size steady while search results and board take turns inside
  // it.
  scroll_->setFixedHeight(px(scrollHeight));
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  body_->setAutoFillBackground(false);
  sections_ = new QVBoxLayout(body_);
  sections_->setContentsMargins(px(Space::l), 0, px(Space::l), px(Space::l));
  sections_->setSpacing(px(Space::m));

  offline_ =
      words({}, {.font = TextStep::callout.font(FontWeight::regular), .color = Color::foil}, body_);
  sections_->addWidget(offline_);
  // Only a holder with a layout: `render` empties it and fills it again, and hides it when there
  // is nothing to tell.
  returns_ = new QWidget(body_);
  column(returns_, Space::m);
  sections_->addWidget(returns_);

  ballot_ = new QWidget(body_);
  ballot_->setObjectName("voteBallot");
  auto* ballotColumn = column(ballot_, Space::xs);
  ballotColumn->addWidget(sectionTitle("Your votes", ballot_));
  places_ = new QWidget(ballot_);
  auto* placesRow = new QHBoxLayout(places_);
  placesRow->setContentsMargins(0, 0, 0, 0);
  placesRow->setSpacing(px(Space::xs));
  ballotColumn->addWidget(places_);
  ballotLine_ =
      words({}, {.font = TextStep::caption.font(), .level = TextLevel::tertiary}, ballot_);
  ballotColumn->addWidget(ballotLine_);
  // A place of its own for the confirmation, so that `render` can replace that one line without
  // touching the rest of the ballot.
  confirmationHolder_ = new QWidget(ballot_);
  auto* holder = column(confirmationHolder_, 0);
  holder->setContentsMargins(0, px(Space::xxs), 0, 0);
  ballotColumn->addWidget(confirmationHolder_);
  practice_ =
      words(VoteSheetCopy::practiceLine(),
            {.font = TextStep::callout.font(FontWeight::regular), .color = Color::foil}, ballot_);
  ballotColumn->addWidget(practice_);
  problem_ = words(
      {}, {.font = TextStep::callout.font(FontWeight::regular), .color = Color::danger}, ballot_);
  ballotColumn->addWidget(problem_);
  sections_->addWidget(ballot_);

  // The search: its field row, then what a search found.
  search_ = new QWidget(body_);
  search_->setObjectName("voteSearch");
  auto* searchColumn = column(search_, Space::xs);
  auto* fieldRow = new SearchRow(search_);
  fieldRow->setFixedHeight(36);
  auto* fieldLayout = new QHBoxLayout(fieldRow);
  fieldLayout->setContentsMargins(px(Space::s), 0, px(Space::s), 0);
  fieldLayout->setSpacing(px(Space::xs));
  fieldLayout->addWidget(new SymbolMark("magnifyingglass", IconSize::bar.size(),
                                        TextLevel::tertiaryColor(false), fieldRow));
  // Given the starting term before `textChanged` is connected below, so making the field does not
  // set off a search.
  field_ = new VoteSearchEdit(QString::fromStdString(term_), fieldRow);
  field_->setObjectName("voteSearchField");
  field_->setPlaceholderText(QString::fromStdString(localized("Search Steam for any game")));
  field_->setAccessibleName(QString::fromStdString(localized("Search Steam")));
  field_->setFrame(false);
  field_->setFont(qFont(TextStep::body.font()));
  field_->setAcceptDrops(false);
  QPalette colours = field_->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, qColor(Brand::creamColor));
  colours.setColor(QPalette::PlaceholderText, qColor(TextLevel::tertiaryColor(false)));
  colours.setColor(QPalette::Highlight, qColor(Brand::creamColor, 0.3));
  colours.setColor(QPalette::HighlightedText, qColor(Brand::creamColor));
  field_->setPalette(colours);
  fieldLayout->addWidget(field_, 1);
  spinner_ = new Spinner(Spinner::Options{.label = "Searching Steam"}, fieldRow);
  fieldLayout->addWidget(spinner_);
  auto* clear =
      new QuietButton(QString(), QuietButtonStyle{.square = true, .height = 22}, fieldRow);
  clear->setSymbol("xmark.circle.fill", IconSize::button.size());
  clear->setObjectName("voteSearchClear");
  clear->setToolTip(QString::fromStdString(localized("Clear the search")));
  clear->setAccessibleName(QString::fromStdString(localized("Clear the search")));
  // Clears the field and leaves the rest to the field's own signal, so there is one path for a new
  // term whether it is typed or set.
  connect(clear, &QAbstractButton::clicked, this, [this] { setTerm({}); });
  clear_ = clear;
  fieldLayout->addWidget(clear_);
  searchColumn->addWidget(fieldRow);
  resultsView_ = new QWidget(search_);
  column(resultsView_, Space::xxs);
  searchColumn->addWidget(resultsView_);
  sections_->addWidget(search_);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& typed) {
    const std::string now = typed.toStdString();
    // `term_` is the last term acted on. A signal that brings the same text again must not cancel
    // the search under way.
    if (now == term_) return;
    term_ = now;
    termChanged();
  });

  board_ = new QWidget(body_);
  board_->setObjectName("voteTopGames");
  column(board_, Space::xs);
  board_->layout()->addWidget(sectionTitle("Top games this month", board_));
  boardEmpty_ =
      words({}, {.font = TextStep::bodyDense.font(), .level = TextLevel::secondary}, board_);
  board_->layout()->addWidget(boardEmpty_);
  boardList_ = new VoteBoardList(board_);
  board_->layout()->addWidget(boardList_);
  sections_->addWidget(board_);
  picks_ = new QWidget(body_);
  picks_->setObjectName("votePicks");
  column(picks_, Space::xs);
  sections_->addWidget(picks_);
  // Takes up spare height, so a short sheet keeps its sections together at the top.
  sections_->addStretch(1);
  scroll_->setWidget(body_);
  // The scroll area paints its content's ground; the sheet's own shows through.
  body_->setAutoFillBackground(false);
  stack->addWidget(scroll_);
  sheetFade(scroll_, Brand::panelColor);

  // The footer: how voting works and the community chat, then Done.
  auto* links = new QWidget;
  auto* linksRow = new QHBoxLayout(links);
  linksRow->setContentsMargins(0, 0, 0, 0);
  linksRow->setSpacing(px(Space::xs));
  auto* how = new QuietButton(QString::fromStdString(localized("How Voting Works")),
                              QuietButtonStyle{.square = false, .height = 32}, links);
  how->setObjectName("voteHowItWorks");
  connect(how, &QAbstractButton::clicked, this, [this] {
    // The button is there in demo mode too, but opens nothing.
    if (calls_.demo || !calls_.openURL) return;
    calls_.openURL(std::string(Brand::site) + "/vote/");
  });
  linksRow->addWidget(how);
  // Only a build with a community chat offers to talk about it there.
  if (calls_.openCommunityChat) {
    auto* chat = new QuietButton(QString::fromStdString(localized("Talk About It on Discord")),
                                 QuietButtonStyle{.square = false, .height = 32}, links);
    chat->setObjectName("voteChat");
    connect(chat, &QAbstractButton::clicked, this, [this] {
      if (calls_.demo || !calls_.openCommunityChat) return;
      calls_.openCommunityChat();
    });
    linksRow->addWidget(chat);
  }
  auto* footer = SheetFooter::withDone(
      links,
      [this] {
        if (dismiss_) dismiss_();
      },
      this);
  stack->addWidget(footer);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape works while the focus is on the sheet or on anything inside it, such as the search
  // field, and does not reach beyond the sheet.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (dismiss_) dismiss_();
  });

  band_ = sheetArtBand(this, std::nullopt);

  pause_ = new QTimer(this);
  // Started anew by `termChanged` at each new term, so typing several letters in a row leads to
  // one search after the last of them.
  pause_->setSingleShot(true);
  pause_->setInterval(VoteSheetCopy::searchPause);
  refreshTimer_ = new QTimer(this);
  // While it stays open the sheet asks for the vote once a minute.
  refreshTimer_->setInterval(60'000);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
}

// Without a callback to ask, artwork is shown.
bool VoteSheet::showSteamArtwork() const {
  return !calls_.showSteamArtwork || calls_.showSteamArtwork();
}

// Without a library to ask the set is empty, and no row gets the library tag.
std::set<std::int64_t> VoteSheet::libraryAppIDs() const {
  return calls_.libraryGames ? VoteSheetCopy::libraryAppIDs(calls_.libraryGames())
                             : std::set<std::int64_t>{};
}

// Shared by the opening of the sheet and the minute timer. It does nothing without a vote model or
// where `VoteViews` does not allow it.
void VoteSheet::refresh() {
  if (!calls_.vote || !VoteViews::mayRefresh(calls_.demo, false)) return;
  calls_.vote->refresh(false, calls_.now(), 60);
}

void VoteSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (calls_.demo) return;
  // Asked for right away, because the timer first fires a full minute after its start. In demo
  // mode neither happens.
  refresh();
  refreshTimer_->start();
}

void VoteSheet::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stopped with the sheet off screen, so a hidden sheet asks for nothing; `showEvent` starts it
  // again.
  refreshTimer_->stop();
  // The next opening starts without the last change's outcome.
  if (!calls_.demo && calls_.vote) calls_.vote->clearMessages();
}

// The one way from a tap to the model, for ballot chips, board rows and search results alike. It
// passes on the game and the time, and the model decides what the tap changes. Nothing is redrawn
// here: the model's change callback sees to that.
void VoteSheet::press(std::int64_t appID, const std::string& title) {
  if (calls_.vote && !calls_.demo) calls_.vote->toggle(appID, title, calls_.now());
}

void VoteSheet::setTerm(const std::string& term) {
  // Only writes the field; `textChanged` then updates `term_` and calls `termChanged`. An equal
  // text is left alone, which spares the cursor.
  if (field_->text().toStdString() != term) field_->setText(QString::fromStdString(term));
}

// Ends whatever search belongs to the term before, then arranges the next one. The number in
// `searches_` grows with each call, also for a term that is too little to search for, so no late
// answer can bring back results the player has cleared.
void VoteSheet::termChanged() {
  // The search for the term before is over, whatever it finds.
  ++searches_;
  if (running_) running_->request_stop();
  running_.reset();
  pause_->stop();
  // Each call connects a lambda with its own term. Without this the earlier ones would stay
  // connected and fire along with the new one at every timeout.
  disconnect(pause_, nullptr, this, nullptr);
  if (calls_.demo) {
    // In demo mode nothing is searched, but the clear button must still follow the text.
    renderSearch();
    return;
  }
  std::optional<std::string> trimmed = VoteSheetCopy::searchTerm(term_);
  if (!trimmed) {
    // No results at all, as opposed to an empty list, means that no search is shown. The board
    // comes back then, so the whole sheet is rendered and not just the search.
    results_.reset();
    searching_ = false;
    render();
    return;
  }
  searching_ = true;
  // Brings up the spinner; results already shown stay until the new answer replaces them.
  renderSearch();
  // The number this search must still match later. After typing two letters the first search holds
  // 1 and `searches_` is 2, so its answer is turned away.
  const std::uint64_t asked = searches_;
  connect(pause_, &QTimer::timeout, this,
          [this, asked, term = std::move(*trimmed)] { startSearch(asked, term); });
  pause_->start();
}

// Runs the search off the main thread and brings the answer back to it. `asked` is checked here,
// before any work, and again when the answer arrives.
void VoteSheet::startSearch(std::uint64_t asked, std::string trimmed) {
  if (asked != searches_) return;
  ++searchesStarted_;
  // The sheet, the worker and the queued answer share one stop source, so a request to stop stays
  // visible to all of them even after the sheet has let go of it.
  running_ = std::make_shared<std::stop_source>();
  const std::shared_ptr<std::stop_source> stop = running_;
  QPointer<VoteSheet> self(this);
  // The worker gets copies of all it uses and does not touch the sheet. `self` just travels
  // through it and is looked at on the main thread, where the sheet lives and is destroyed.
  auto work = [self, stop, asked, term = std::move(trimmed), steam = calls_.steam,
               gameIDs = calls_.gameIDs](std::stop_token quitting) {
    // Quitting the app stops the search as a new term does.
    std::stop_callback onQuit(quitting, [stop] { stop->request_stop(); });
    std::optional<VoteSheetCopy::Found> found =
        VoteSheetCopy::find(term, steam.get(), gameIDs, stop->get_token());
    // A search that gave nothing back or was stopped posts no answer; it changes nothing on the
    // sheet.
    if (!found || stop->stop_requested()) return;
    // Sent to the application object because the sheet may be gone by now; naming it as the
    // receiver would mean touching it from this thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, stop, asked, found = std::move(*found)]() mutable {
          // The sheet may have closed, the search may have been stopped, or a newer term may have
          // come while the answer waited in the queue. Any one of these drops it.
          if (!self || stop->stop_requested() || asked != self->searches_) return;
          self->results_ = std::move(found.items);
          self->searchFailed_ = found.failed;
          self->searching_ = false;
          self->running_.reset();
          // A full render, since having results also hides the board.
          self->render();
        },
        Qt::QueuedConnection);
  };
  if (calls_.background) {
    calls_.background(std::move(work));
  } else {
    // With no background runner the search gets a thread of its own and an empty stop token. That
    // token never asks to stop, so here only the sheet's stop source can end the search.
    std::thread([work = std::move(work)] { work(std::stop_token()); }).detach();
  }
}

VoteGameRow* VoteSheet::gameRow(VoteGameRow::Inputs inputs, QWidget* parent) {
  // Copied out before `inputs` is moved into the row; the tap needs them later.
  const std::int64_t appID = inputs.appID;
  const std::string title = inputs.title;
  QPointer<VoteSheet> self(this);
  return new VoteGameRow(
      std::move(inputs),
      [self, appID, title] {
        if (self) self->press(appID, title);
      },
      parent);
}

// Draws the state of the search: spinner, clear button, and either a note or one row per game.
// Called by `render`, so the rows' standings stay current, and alone by `termChanged` when nothing
// else on the sheet changes.
void VoteSheet::renderSearch() {
  spinner_->setVisible(searching_ && !calls_.demo);
  clear_->setVisible(!term_.empty());
  QLayout* shown = resultsView_->layout();
  clear(shown);
  resultsView_->setVisible(results_.has_value());
  // Empty means that there is no search to show, while a list without entries means that a search
  // found nothing and gets its own note below.
  if (!results_) return;
  const TextStyle note{.font = TextStep::bodyDense.font(), .level = TextLevel::secondary};
  // Tested before the empty list: a search that failed may have no items either, and must not be
  // reported as having no match.
  if (searchFailed_) {
    shown->addWidget(words(VoteSheetCopy::unreachableText(), note, resultsView_));
    return;
  }
  if (results_->empty()) {
    shown->addWidget(words(VoteSheetCopy::noMatchText(term_), note, resultsView_));
    return;
  }
  const std::set<std::int64_t> library = libraryAppIDs();
  const bool art = showSteamArtwork();
  for (const SteamStoreClient::SearchItem& item : *results_) {
    VoteGameRow::Inputs inputs;
    inputs.appID = item.appID;
    inputs.title = item.name;
    // Asked of the model at each render and not kept with the result, so a vote given from this
    // list shows on its row. Without a model the row has a default standing and a default control.
    inputs.standing = calls_.vote ? calls_.vote->standing(item.appID, item.name, item.linuxVersion)
                                  : VoteStanding{};
    inputs.inLibrary = library.contains(item.appID);
    inputs.showSteamArtwork = art;
    if (calls_.vote)
      inputs.control =
          VoteSheetCopy::control(inputs.standing, item.appID, item.name, *calls_.vote, calls_.demo);
    shown->addWidget(gameRow(std::move(inputs), resultsView_));
  }
}

// Brings every section in line with the model and can be called at any time after `build`. Board,
// ballot and time are read once at the start, so all sections speak of the same state.
void VoteSheet::render() {
  static const VoteModelStandIn none;
  // With no vote model the shared `none` is read, so the code below can ask without testing for
  // null. The callbacks that act on the vote still test `calls_.vote`.
  const VoteModel& vote = calls_.vote ? *calls_.vote : static_cast<const VoteModel&>(none);
  const Date now = calls_.now();
  const std::optional<VoteBoard> board = vote.board();
  const std::optional<VoteBallot> ballot = vote.ballot();
  const bool art = showSteamArtwork();

  header_->setBoard(board);
  closing_->setVisible(board.has_value());
  voters_->setVisible(board.has_value());
  intro_->setVisible(!board);
  if (board) {
    closing_->setText(VoteStanding::closingText(*board, now));
    voters_->roll(VoteStanding::votersText(board->ballots));
  }
  const std::optional<std::int64_t> bandApp = VoteSheetCopy::artBandApp(board, art);
  // The artwork is set only when the game differs, so a redraw with the same game leaves the band
  // alone. With no game it is set to none each time.
  if (bandApp != bandApp_ || !bandApp) {
    bandApp_ = bandApp;
    band_->setArt(bandApp ? std::optional(GameItem::Art::steam(*bandApp)) : std::nullopt);
  }

  const std::optional<std::string> offline =
      VoteSheetCopy::offlineNotice(vote.offline(), board.has_value(), vote.inBuild());
  offline_->setText(offline.value_or(""));
  offline_->setVisible(offline.has_value());

  clear(returns_->layout());
  QPointer<VoteSheet> self(this);
  // Each note's callback holds its own copy of the return, so it does not depend on the model's
  // list, which may have changed by the time OK is pressed.
  for (const VoteBallot::Returned& returned : vote.unseenReturns())
    returns_->layout()->addWidget(new ReturnedNote(
        returned, now,
        [self, returned] {
          if (self && self->calls_.vote) self->calls_.vote->markSeen(returned);
        },
        returns_));
  returns_->setVisible(!vote.unseenReturns().empty());

  // The ballot, while votes can be sent.
  const bool canSend = vote.canVote() || calls_.demo;
  ballot_->setVisible(canSend);
  clear(places_->layout());
  const std::vector<VoteBallot::Entry> votes =
      ballot ? ballot->votes : std::vector<VoteBallot::Entry>{};
  const bool busy = vote.sending().has_value();
  // Fills the ballot up to the number of votes a player has: with three places and two votes
  // given, that makes two chips and one free slot. Votes beyond that number would not be drawn.
  for (std::int64_t index = 0; index < VoteRules::votesPerPlayer; ++index) {
    if (index < static_cast<std::int64_t>(votes.size())) {
      const VoteBallot::Entry entry = votes[static_cast<std::size_t>(index)];
      places_->layout()->addWidget(new VoteBallotChip(
          entry, VoteStanding::shortPlaceLine(entry.appID, board),
          VoteStanding::placeLine(entry.appID, board), busy, art,
          [self, entry] {
            if (self) self->press(entry.appID, entry.title);
          },
          places_));
    } else {
      places_->layout()->addWidget(new VoteFreeSlot(places_));
    }
  }
  ballotLine_->setText(VoteSheetCopy::ballotLine(ballot, calls_.demo, vote.loading()));
  const std::optional<VoteConfirmation> confirmed = vote.confirmation();
  const std::optional<std::string> identity =
      confirmed ? std::optional(VoteSheetCopy::confirmationIdentity(*confirmed)) : std::nullopt;
  // The line is replaced only when its identity changes or when there should be one and none is
  // there. Redraws for other reasons, such as a refresh, keep the same widget in place.
  if (identity != lastConfirmation_ || (confirmed && !confirmation_)) {
    lastConfirmation_ = identity;
    clear(confirmationHolder_->layout());
    // `clear` has just marked the old line for deletion, so the pointer must not outlive it.
    confirmation_ = nullptr;
    if (confirmed) {
      confirmation_ = new VoteConfirmationLine(*confirmed, board, confirmationHolder_);
      confirmationHolder_->layout()->addWidget(confirmation_);
    }
  }
  confirmationHolder_->setVisible(confirmed.has_value());
  practice_->setVisible(vote.practice());
  problem_->setText(vote.problem().value_or(""));
  problem_->setVisible(vote.problem().has_value());

  // Without a vote service nothing can be voted for: no search and no empty board to fill.
  const bool available = vote.inBuild();
  search_->setVisible(available);
  renderSearch();

  // This month's board, while no search is shown.
  const std::vector<VoteSheetCopy::BoardRow> rows = VoteSheetCopy::boardRows(board);
  // Search results take the board's place. Without a vote service the board still appears if it
  // has rows, but not just to say that it is empty.
  board_->setVisible(!results_ && (available || !rows.empty()));
  boardEmpty_->setText(rows.empty()
                           ? VoteSheetCopy::emptyBoardText(vote.loading(), board.has_value())
                           : std::string());
  boardEmpty_->setVisible(rows.empty());
  boardList_->setVisible(!rows.empty());
  std::vector<VoteBoardList::Row> listed;
  const std::set<std::int64_t> library = libraryAppIDs();
  for (const VoteSheetCopy::BoardRow& shown : rows) {
    VoteGameRow::Inputs inputs;
    inputs.appID = shown.appID;
    inputs.title = shown.title;
    inputs.standing = vote.standing(shown.appID, shown.title, false);
    inputs.inLibrary = library.contains(shown.appID);
    inputs.showSteamArtwork = art;
    inputs.board = true;
    inputs.place = shown.place;
    inputs.votes = shown.votes;
    inputs.share = shown.share;
    inputs.control =
        VoteSheetCopy::control(inputs.standing, shown.appID, shown.title, vote, calls_.demo);
    // The callback carries the game itself and not its position, so it still means the same game
    // after the row has moved.
    listed.push_back({std::move(inputs), [self, appID = shown.appID, title = shown.title] {
                        if (self) self->press(appID, title);
                      }});
  }
  // Not emptied first like the other lists: the board list compares the new rows with its present
  // ones, and clearing them would lose the slides and the rolling counts.
  boardList_->apply(std::move(listed));

  // Chosen in earlier rounds.
  clear(picks_->layout());
  // The heading and the list are added together or not at all, so no title stands above nothing.
  const bool picks = board && !board->picks.empty();
  picks_->setVisible(picks);
  if (picks) {
    picks_->layout()->addWidget(sectionTitle("Chosen so far", picks_));
    auto* list = new QWidget(picks_);
    column(list, Space::xs);
    for (const VoteBoard::Pick& pick : board->picks)
      list->layout()->addWidget(new PickRow(pick, art, now, list));
    picks_->layout()->addWidget(list);
  }
}

// These three give a section only if nothing between it and the sheet hides it. The test is
// relative to the sheet, so it also works before the sheet is on screen.
QWidget* VoteSheet::ballotSection() const { return ballot_->isVisibleTo(this) ? ballot_ : nullptr; }
QWidget* VoteSheet::boardSection() const { return board_->isVisibleTo(this) ? board_ : nullptr; }
QWidget* VoteSheet::picksSection() const { return picks_->isVisibleTo(this) ? picks_ : nullptr; }

namespace {
// Finds the children of one kind at any depth, leaving out hidden ones and so also those `clear`
// has put aside for deletion. `dynamic_cast` works for any class with virtual methods, where
// `qobject_cast` would need the Q_OBJECT macro.
template <class View>
std::vector<View*> shownChildren(const QWidget* root) {
  std::vector<View*> found;
  for (QObject* child : root->findChildren<QObject*>()) {
    auto* view = dynamic_cast<View*>(child);
    // Judged against the window and not against `root`, so the result is empty when a section
    // further up is hidden.
    if (view && view->isVisibleTo(root->window())) found.push_back(view);
  }
  return found;
}
}  // namespace

std::vector<VoteBallotChip*> VoteSheet::chips() const {
  return shownChildren<VoteBallotChip>(places_);
}
int VoteSheet::freeSlots() const {
  return static_cast<int>(shownChildren<VoteFreeSlot>(places_).size());
}
std::vector<VoteGameRow*> VoteSheet::boardRows() const {
  // The list keeps its rows when it is hidden, for instance behind search results, so its
  // visibility is tested before they are handed out.
  if (!boardList_->isVisibleTo(window())) return {};
  return boardList_->rows();
}
std::vector<VoteGameRow*> VoteSheet::resultRows() const {
  return shownChildren<VoteGameRow>(resultsView_);
}

// The non-empty texts showing in the scrolling part; header and footer lie outside `body_` and are
// not included. Visibility is judged against `body_`, so texts scrolled out of view count as well.
std::vector<std::string> VoteSheet::texts() const {
  std::vector<std::string> shown;
  for (QObject* child : body_->findChildren<QObject*>()) {
    auto* block = dynamic_cast<TextBlock*>(child);
    if (!block || !block->isVisibleTo(body_) || block->text().empty()) continue;
    shown.push_back(block->text());
  }
  return shown;
}

// Paints the ground for the whole sheet. The scrolling body fills no background of its own, so
// this colour shows behind its sections, and `sheetFade` is given the same one.
void VoteSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

}  // namespace ombrel
