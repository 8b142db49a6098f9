/*
 * Picks the words and buttons shown when the games grid is empty, and carries out what a pressed
 * button asks for. Two free functions work out the message and the button list from the page's
 * state, and the widget only shows their results. A state change or a view store change leads to
 * one refresh, which compares the new results with those last shown and touches the widgets only
 * where they differ. A press mostly changes the shared page state, so the widget learns of its own
 * presses through the same refresh; adding a game and opening a store go out through the caller's
 * functions.
 */
#include "ui/library/grid_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "core/localizer.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/library/collections_copy.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

// Wraps at its own width cap: a layout asks the height for the column's width, and a
// paragraph held narrower than that needs the height of its narrower lines.
class CappedText : public TextBlock {
 public:
  using TextBlock::TextBlock;
  // In a column 800 wide with a cap of 460, the height is that of the text wrapped at 460; the
  // height for 800 could be too small and cut off the last lines.
  int heightForWidth(int width) const override {
    return TextBlock::heightForWidth(std::min(width, maximumWidth()));
  }
  QSize sizeHint() const override {
    const QSize natural = TextBlock::sizeHint();
    const int width = std::min(natural.width(), maximumWidth());
    // Taking the height at the capped width keeps both halves of the hint on the same wrapping.
    return {width, heightForWidth(width)};
  }
};

}  // namespace

namespace GridEmptyCopy {

std::optional<Message> collectionTexts(const AllGamesState& state,
                                       const std::vector<GameItem>& games) {
  CollectionsRowRules::EmptyTexts texts = CollectionsRowRules::collectionEmptyTexts(state, games);
  // Without a title there is no message, and the rules after this one decide.
  if (!texts.title) return std::nullopt;
  return Message{std::move(*texts.title), std::move(texts.detail)};
}

Message message(const AllGamesState& state, const std::vector<GameItem>& games) {
  using Filter = AllGamesState::Filter;
  if (state.isSearching()) return {localized("No games match “%@”.", {}, {state.trimmedQuery()})};
  // Stands before the collection and the filter, so neither affects the catalog tab's words.
  if (state.tab() == AllGamesState::Tab::catalog) return {localized("The catalog is empty.")};
  if (auto texts = collectionTexts(state, games)) return *texts;
  if (const auto store = AllGamesState::store(state.filter()))
    return {localized("No %@ games yet.", {}, {store::title(*store)})};
  switch (state.filter()) {
    case Filter::installed:
      return {localized("No installed games yet.")};
    case Filter::added:
      return {localized("No games added yet.")};
    // Reached by a filter that names no store and is neither installed nor added.
    default:
      return {localized("Nothing to play yet."),
              localized("Set up Steam or Battle.net, add a game you already have, or bring games "
                        "over from CrossOver.")};
  }
}

// Checks in the same order as the message, so that the buttons fit the words; a rule added to one
// usually needs its match in the other.
std::vector<Button> buttons(const AllGamesState& state) {
  using Kind = Button::Kind;
  using Filter = AllGamesState::Filter;
  if (state.isSearching())
    return {{Kind::addNamedGame, localized("Add a Game Called “%@”…", {}, {state.trimmedQuery()})},
            {Kind::clearSearch, localized("Clear Search")}};
  if (state.tab() != AllGamesState::Tab::yourGames) return {};
  // Being chosen is enough here, even when the collection yields no texts of its own and the
  // message falls through to the filter's words.
  if (state.collection()) return {{Kind::showAllGames, localized("Show All Games")}};
  if (const auto store = AllGamesState::store(state.filter()))
    return {{Kind::openStore, localized("Open %@", {}, {store::title(*store)}), store}};
  switch (state.filter()) {
    case Filter::installed:
      return {{Kind::showAll, localized("Show All")}};
    case Filter::added:
      return {{Kind::addGame, localized("Add a Game…")}};
    default:
      return {{Kind::addGame, localized("Add a Game…")},
              {Kind::showCatalog, localized("Show Catalog")}};
  }
}

}  // namespace GridEmptyCopy

GridEmptyState::GridEmptyState(ViewStore* views, AllGamesState& state, Calls calls, QWidget* parent)
    : QWidget(parent), views_(views), state_(state), calls_(std::move(calls)) {
  setObjectName("gridEmptyState");
  auto* column = new QVBoxLayout(this);
  column->setSpacing(static_cast<int>(Space::s));
  title_ = new TextBlock(
      {}, TextStyle{.font = TextStep::headline.font(), .color = Brand::creamColor}, this);
  detail_ = new CappedText(
      {}, TextStyle{.font = TextStep::bodyDense.font(), .color = Brand::stoneColor}, this);
  detail_->setMaximumWidth(static_cast<int>(detailWidth));
  row_ = new QWidget(this);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setSpacing(static_cast<int>(Space::s));
  rowLayout_->setContentsMargins(0, static_cast<int>(Space::xxs), 0, 0);
  // The stretch stays the last item of the row: buttons are inserted before it and so sit at the
  // left.
  rowLayout_->addStretch(1);
  column->addWidget(title_, 0, Qt::AlignLeft);
  column->addWidget(detail_, 0, Qt::AlignLeft);
  column->addWidget(row_);
  column->addStretch(1);
  placeInsets();

  // Set up once the texts and the row exist, because a refresh writes to them. A request for grid
  // focus changes neither words nor buttons, so it is passed over.
  following_ = state_.changes().observe([this](AllGamesState::Field field) {
    if (field != AllGamesState::Field::gridFocusRequests) refresh();
  });
  if (views_) connect(views_, &ViewStore::changed, this, [this] { refresh(); });
  refresh();
}

std::vector<QuietButton*> GridEmptyState::buttonWidgets() const {
  std::vector<QuietButton*> found;
  for (int at = 0; at < rowLayout_->count(); ++at) {
    // The stretch is a layout item without a widget; the cast turns its null into null and it is
    // skipped.
    if (auto* button = qobject_cast<QuietButton*>(rowLayout_->itemAt(at)->widget()))
      found.push_back(button);
  }
  return found;
}

void GridEmptyState::refresh() {
  static const std::vector<GameItem> none;
  // Without a store or a current view, the message is worked out over an empty list.
  const std::vector<GameItem>& games = views_ && views_->current() ? views_->view().games.rows() : none;
  GridEmptyCopy::Message message = GridEmptyCopy::message(state_, games);
  if (message != message_) {
    message_ = std::move(message);
    title_->setText(message_.title);
    detail_->setText(message_.detail.value_or(""));
    detail_->setVisible(message_.detail.has_value());
  }
  std::vector<GridEmptyCopy::Button> buttons = GridEmptyCopy::buttons(state_);
  // Equal lists are not enough to stop: the row must also be shown exactly when it has buttons.
  // isHidden reads the row's own flag, while isVisible would also be false whenever the page
  // around it is off screen.
  if (buttons == buttons_ && !buttons_.empty() == !row_->isHidden()) return;
  buttons_ = std::move(buttons);
  // Runs over a copied list, so taking buttons out of the layout does not disturb the loop.
  for (QuietButton* old : buttonWidgets()) {
    rowLayout_->removeWidget(old);
    old->hide();
    // A press can change the state and lead back here while that very button is still emitting its
    // click, so deletion waits for the event loop. Until then the button is hidden, as it is still
    // a child of the row.
    old->deleteLater();
  }
  int at = 0;
  for (const GridEmptyCopy::Button& each : buttons_) {
    auto* button = new QuietButton(QString::fromStdString(each.title),
                                   QuietButtonStyle{.height = buttonHeight}, row_);
    // Captures the entry by value: the list it comes from is replaced at a later refresh, and a
    // reference into it would dangle.
    connect(button, &QAbstractButton::clicked, this, [this, each] { press(each); });
    rowLayout_->insertWidget(at++, button);
  }
  row_->setVisible(!buttons_.empty());
}

void GridEmptyState::press(const GridEmptyCopy::Button& button) {
  using Kind = GridEmptyCopy::Button::Kind;
  switch (button.kind) {
    case Kind::addNamedGame:
      // Takes the query as it stands at the press, not the one written into the button's title.
      if (calls_.addGame) calls_.addGame(state_.trimmedQuery());
      return;
    case Kind::clearSearch:
      state_.setQuery("");
      return;
    case Kind::showAllGames:
      // Drops only the collection; the filter stays as chosen, whereas the next case resets the
      // filter.
      state_.setCollection(std::nullopt);
      return;
    case Kind::showAll:
      state_.setFilter(AllGamesState::Filter::all);
      return;
    case Kind::openStore:
      if (calls_.bringStoreToFront && button.store) calls_.bringStoreToFront(*button.store);
      return;
    case Kind::addGame:
      if (calls_.addGame) calls_.addGame(std::nullopt);
      return;
    case Kind::showCatalog:
      state_.setTab(AllGamesState::Tab::catalog);
      return;
  }
}

void GridEmptyState::placeInsets() {
  const int side = static_cast<int>(Space::pageInsets(Environment::of(this).compact).horizontal);
  // Needs the column layout to be installed, so the constructor calls this after creating it.
  layout()->setContentsMargins(side, static_cast<int>(Space::s), side, 0);
}

bool GridEmptyState::event(QEvent* event) {
  // The side inset depends on whether the environment is compact, so it is worked out again here;
  // the event still goes on to the base class.
  if (event->type() == Environment::changedEvent()) placeInsets();
  return QWidget::event(event);
}

}  // namespace ombrel
