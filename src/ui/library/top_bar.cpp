/*
 * Builds the library window's top bar and positions its children by hand, with no QLayout. build()
 * makes the widgets, apply() passes them a view state, and place() measures the trailing row at
 * the four densities, takes the first that fits and sets the geometries. place() runs again after
 * whatever may change a width: a resize, a view state, full screen, new community items or a
 * layout request. Measuring changes the children too, so placedFor_ keeps the sizes of the last
 * placement to tell a real change from the bar's own trials.
 */
#include "ui/library/top_bar.h"

#include <QEvent>
#include <QKeySequence>
#include <algorithm>

#include "core/localizer.h"
#include "model/app_model.h"
#include "model/help_topics.h"
#include "model/view/view_state.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/wordmark.h"
#include "ui/library/add_game_button.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/logging_badge.h"
#include "ui/library/search_field.h"
#include "ui/library/store_tags.h"
#include "ui/library/update_bell.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

constexpr double childSpacing = Space::m;
constexpr double searchLead = Space::s;
constexpr double spacerMin = Space::l;
constexpr double groupSpacing = Space::xxs;
constexpr double groupLead = Space::xxs;

BarIconButton* barButton(const char* symbol, const std::string& tooltip,
                         const std::string& accessible, QWidget* parent) {
  auto* button = new BarIconButton(symbol, {}, IconSize::bar.size(), parent);
  button->setToolTip(QString::fromStdString(tooltip));
  button->setAccessibleName(QString::fromStdString(accessible));
  return button;
}

}  // namespace

// With no model the activity operations stay default-constructed and the store panel gets just the
// view store.
TopBar::TopBar(LibraryContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  StorePanelContext stores;
  ActivityOperations activity;
  if (context_.model) {
    stores = storePanelContext(context_.views, *context_.model);
    activity = activityOperationsThrough(*context_.model);
  } else {
    stores.views = context_.views;
  }
  build(std::move(stores), std::move(activity));
}

TopBar::TopBar(LibraryContext& context, StorePanelContext stores, ActivityOperations activity,
               QWidget* parent)
    : QWidget(parent), context_(context) {
  build(std::move(stores), std::move(activity));
}

TopBar::~TopBar() = default;

// Creates the children before anything reads them: apply() and place() use these pointers without
// null checks, so neither may run until the last button exists. vote_ and community_ are the
// exception and stay null until setCommunityItems().
void TopBar::build(StorePanelContext stores, ActivityOperations activity) {
  setFixedHeight(static_cast<int>(barHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  wordmark_ = new Wordmark(this);
  search_ = new SearchField(context_, this);
  activity_ = new ActivityButton(context_.views, std::move(activity), false, false, this);
  stores_ = new StoreMenu(std::move(stores), false, this);
  LoggingBadge::Calls logging;
  // In a demo, or without a model, the badge receives empty calls.
  if (context_.model && !context_.model->isDemo) {
    // The callbacks hold the model weakly, so the bar doesn't keep it alive; a click after it has
    // gone does nothing.
    std::weak_ptr<AppModel> weak = context_.model;
    logging.turnOff = [weak] {
      if (auto model = weak.lock()) model->setDebugPreset(std::nullopt);
    };
    logging.settings = [weak] {
      if (auto model = weak.lock())
        model->showSettings(SettingLink::settings(SettingsRow::debugLogging));
    };
    logging.help = [weak] {
      if (auto model = weak.lock())
        model->showHelp(std::string(HelpTopics::loggingPresets), std::nullopt);
    };
  }
  logging_ = new LoggingBadge(std::move(logging), this);
  update_ = new UpdateBadgeView(UpdateBadgeView::callsOver(context_), this);

  // The add-game sheet takes its place in the window's queue.
  addGame_ = new AddGameButton(AddGameButton::openerOf(context_.ui), this);
  couch_ = barButton("gamecontroller",
                     localized("Couch Mode: big covers for playing with a controller (%@)",
                               "The couch-mode button's tooltip",
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)
                                    .toString(QKeySequence::NativeText)
                                    .toStdString()}),
                     localized("Enter Couch Mode", "The couch-mode button"), this);
  connect(couch_, &QAbstractButton::clicked, this, [this] {
    if (context_.ui != nullptr) context_.ui->enterCouchMode();
  });
  settings_ = barButton("gearshape", localized("Settings", "The settings button"),
                        localized("Settings", "The settings button"), this);
  // openSettings_ is read at the click, not here, so setOpenSettings() can come after
  // construction.
  connect(settings_, &QAbstractButton::clicked, this, [this] {
    if (openSettings_) openSettings_();
  });

  if (context_.views != nullptr) apply(context_.views->view());
}

QAbstractButton* TopBar::addGameButton() const { return addGame_; }
QAbstractButton* TopBar::couchButton() const { return couch_; }
QAbstractButton* TopBar::settingsButton() const { return settings_; }

// The children take the new state first and place() comes last, because their size hints depend on
// what they now show.
void TopBar::apply(const ViewState& view) {
  stores_->apply(view);
  logging_->apply(view.debugLogging);
  update_->apply(view);
  // The alert's red words get a solid ground, so they read over any art.
  const std::optional<ActivitySummary> summary = ActivitySummary::of(view.activities, view.issues);
  activity_->setSolid(summary && summary->tint == Brand::garnetLitColor);
  place();
}

void TopBar::setFullScreen(bool fullScreen) {
  if (fullScreen_ == fullScreen) return;
  fullScreen_ = fullScreen;
  place();
}

// Takes ownership of both widgets and deletes the pair held before, so the caller must pass new
// widgets, not the ones already in the bar. Null widgets are allowed and leave their place in the
// row empty.
void TopBar::setCommunityItems(FoldingItem vote, FoldingItem community) {
  for (FoldingItem* item : {&vote_, &community_}) delete item->widget;
  vote_ = std::move(vote);
  community_ = std::move(community);
  for (QWidget* item : {vote_.widget, community_.widget}) {
    if (!item) continue;
    item->setParent(this);
    // setParent() hides a widget, so without this the row would skip it as not visible.
    item->show();
  }
  place();
}

// The order here is the order on screen; place() walks it backwards. Entries may be null.
std::array<QWidget*, 6> TopBar::labelledItems() const {
  return {activity_, logging_, update_, vote_.widget, stores_, community_.widget};
}

// Widths follow the order of densities. With {700, 600, 450, 380} and 500 offered, compact is
// chosen, as 450 is the first that fits; with 300 offered nothing fits and tight is returned.
TopBar::Density TopBar::chooseDensity(const std::array<double, 4>& rowWidths, double offered) {
  for (std::size_t i = 0; i < densities.size(); ++i) {
    if (rowWidths[i] <= offered) return densities[i];
  }
  return Density::tight;
}

// The comparisons rely on Density being declared from widest to tightest. storesFolded folds the
// stores, shrinks the logging badge and drops the community label; compact also shrinks the
// activity button and drops the vote label; tight also drops the installing caption.
void TopBar::setDensity(Density density) {
  density_ = density;
  activity_->setCompact(density >= Density::compact);
  logging_->setCompact(density >= Density::storesFolded);
  update_->setCaptionAllowed(density != Density::tight);
  if (vote_.setLabeled) vote_.setLabeled(density < Density::compact);
  stores_->setFolded(density >= Density::storesFolded);
  if (community_.setLabeled) community_.setLabeled(density == Density::full);
}

// Measures by really switching the children to the density and leaves them there, so the caller
// must set the final density afterwards.
double TopBar::rowWidth(Density density) {
  setDensity(density);
  double total = 0;
  for (QWidget* item : labelledItems()) {
    // isVisibleTo(this) asks whether the item would show if the bar did, so measuring also works
    // before the window is on screen.
    if (!item || !item->isVisibleTo(this)) continue;
    total += item->sizeHint().width() + itemGap;
  }
  // The button group.
  total += groupLead + addGame_->sizeHint().width() + couch_->sizeHint().width() +
           settings_->sizeHint().width() + 2 * groupSpacing;
  return total;
}

void TopBar::place() {
  const double leading = fullScreen_ ? fullScreenLeadingInset : leadingInset;
  const double barWidth = width();
  const QSize mark = wordmark_->sizeHint();
  // What the bar needs besides the row, with the search capsule at its least.
  const double fixed = leading + trailingInset + mark.width() + childSpacing + searchLead +
                       childSpacing + spacerMin + childSpacing;
  // The row may use what remains once the search capsule has shrunk to its minimum, so the capsule
  // gives way before labels fold.
  const double offered = barWidth - fixed - SearchField::fieldMinWidth;
  std::array<double, 4> widths{};
  // This leaves the children at tight, the last one tried, hence the setDensity(chosen) below.
  for (std::size_t i = 0; i < densities.size(); ++i) widths[i] = rowWidth(densities[i]);
  const Density chosen = chooseDensity(widths, offered);
  setDensity(chosen);
  const double row = widths[static_cast<std::size_t>(chosen)];

  const double middle = barHeight / 2;
  // Centres a widget at its hinted height: with a 52 high bar and a 30 high item, the top lies at
  // 26 - 15 = 11.
  auto centred = [middle](QWidget* widget, double x, double width) {
    const double h = widget->sizeHint().height();
    widget->setGeometry(QRectF(x, middle - h / 2, width, h).toRect());
  };
  double x = leading;
  centred(wordmark_, x, mark.width());
  x += mark.width() + childSpacing + searchLead;
  // The capsule takes the space the row leaves, up to fieldWidth; any more stays empty between the
  // two. If even the tight row is too wide, the clamp holds it at fieldMinWidth.
  const double searchWidth =
      std::clamp(barWidth - fixed - row, SearchField::fieldMinWidth, SearchField::fieldWidth);
  centred(search_, x, searchWidth);

  // The row hangs from the trailing edge.
  double right = barWidth - trailingInset;
  for (BarIconButton* button : {settings_, couch_, addGame_}) {
    const double w = button->sizeHint().width();
    right -= w;
    centred(button, right, w);
    right -= groupSpacing;
  }
  // The loop also subtracted a spacing after the last button; giving it back leaves two gaps for
  // three buttons, as rowWidth() counts them.
  right += groupSpacing;
  right -= groupLead;
  const std::array<QWidget*, 6> items = labelledItems();
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (!*item || !(*item)->isVisibleTo(this)) continue;
    right -= itemGap;
    const double w = (*item)->sizeHint().width();
    right -= w;
    centred(*item, right, w);
  }
  // Recorded after the chosen density is set, so it holds the settled sizes and not those of a
  // trial.
  placedFor_ = placedFor();
}

// A missing or hidden item counts as -1, which no shown item's width equals, so appearing or
// vanishing also counts as a change.
std::vector<int> TopBar::placedFor() const {
  std::vector<int> sizes{width(), fullScreen_ ? 1 : 0, wordmark_->sizeHint().width()};
  for (QWidget* item : labelledItems())
    sizes.push_back(item && item->isVisibleTo(this) ? item->sizeHint().width() : -1);
  return sizes;
}

QSize TopBar::sizeHint() const { return {1060, static_cast<int>(barHeight)}; }

// A minimum width of 0 keeps the bar from limiting how narrow the window can get.
QSize TopBar::minimumSizeHint() const { return {0, static_cast<int>(barHeight)}; }

void TopBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// UpdateBadgeView::place() ends in updateGeometry(), which can post a layout request here whenever
// a density is tried. Placing on each request without the comparison would go round forever.
bool TopBar::event(QEvent* event) {
  // The items change size as their words change (a new activity, a store's state). Trying
  // the densities changes them too, so only a real change places the bar again.
  if (event->type() == QEvent::LayoutRequest && placedFor() != placedFor_) place();
  return QWidget::event(event);
}

}  // namespace ombrel
