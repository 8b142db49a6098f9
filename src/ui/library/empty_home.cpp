/*
 * Decides what the home says and offers while there is nothing to play, and shows it. The static
 * functions sort the stores of a view state into phases and derive a Plan from them: texts, set-up
 * rows, the store to open, stores to set up, blocked notes and attention cards. The constructor
 * builds the fixed frame with its texts still blank; apply() computes a new Plan, stops when it
 * equals the last one, and otherwise stores it in plan_ before the rebuild methods, which read
 * plan_, refill their sections. Clicks go out through inputs_, whose callbacks may be empty and
 * are tested before use.
 */
#include "ui/library/empty_home.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "base/brand.h"
#include "core/localizer.h"
#include "core/store.h"
#include "model/app_model.h"
#include "ui/kit/app_mark.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/capped_column.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/store_notes.h"
#include "ui/library/store_tags.h"

namespace ombrel {

namespace {

using State = StoreItem::State;

// Null when the view has no row for the store. The pointer leads into view.stores, so it must not
// outlive the view.
const StoreItem* rowOf(const ViewState& view, Store store) {
  for (const StoreItem& item : view.stores)
    if (item.store == store) return &item;
  return nullptr;
}

// Keeps the order of the stores, so the sentences built from it name them in the page's order.
std::vector<std::string> titles(const std::vector<Store>& stores) {
  std::vector<std::string> out;
  for (Store store : stores) out.push_back(store::title(store));
  return out;
}

// The texts around the list are English, so the list is too.
std::string formatList(const std::vector<std::string>& items, UListFormatterType type) {
  // An empty list gives an empty text without asking ICU.
  if (items.empty()) return {};
  // ICU calls read this status as well as write it and do nothing when it already holds a failure,
  // so it has to start at zero.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
      icu::Locale::getEnglish(), type, ULISTFMT_WIDTH_WIDE, status));
  std::vector<icu::UnicodeString> unicode;
  for (const std::string& item : items) unicode.push_back(icu::UnicodeString::fromUTF8(item));
  icu::UnicodeString joined;
  if (U_SUCCESS(status) && formatter) {
    formatter->format(unicode.data(), static_cast<int32_t>(unicode.size()), joined, status);
  }
  // Covers a failure at either step, making the formatter or formatting with it. The names are
  // then joined with commas alone, so the sentence still names every store.
  if (U_FAILURE(status) || !formatter) {
    std::string plain;
    for (const std::string& item : items) plain += (plain.empty() ? "" : ", ") + item;
    return plain;
  }
  std::string out;
  joined.toUTF8String(out);
  return out;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// Empties a layout along with its widgets. A rebuild can start from a click on one of these very
// buttons, so they are deleted later, once the event loop is back, and hidden now so they don't
// linger on screen. Spacers have no widget and go with their item.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    // takeAt() hands the item over to the caller, so it has to be deleted here; deleting an item
    // leaves its widget alone.
    delete item;
  }
}

// A widget with a column of its own and no margins.
QWidget* section(QWidget* parent, QVBoxLayout** layout) {
  auto* widget = new QWidget(parent);
  *layout = new QVBoxLayout(widget);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(0);
  return widget;
}


// A cream text link: underlined in cream while hovered or pressed, in garnet otherwise.
class TextLinkButton : public KitButton {
 public:
  // The size is fixed in both directions, so the layout can't stretch the link and its click area
  // stays close to the words.
  TextLinkButton(const QString& title, FontToken font, QWidget* parent)
      : KitButton(parent), font_(font) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    // Rounded up so that no glyph is cut, plus one point on each side to match the text's start at
    // x = 1 in paintEvent. A text 60.3 wide gives 61 + 2 = 63.
    const QFontMetricsF metrics(qFont(font_));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
            static_cast<int>(std::ceil(metrics.height())) + 2};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override { return KitShape::rounded(QRectF(rect()), 3); }
  // The press is shown by paintEvent itself, through the colour of the underline.
  bool showsPress() const override { return false; }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = qFont(font_);
    painter.setFont(font);
    painter.setPen(qColor(Brand::creamColor));
    const QFontMetricsF metrics(font);
    // Centres the line of text and steps down to its baseline. With a height of 20, a font height
    // of 16 and an ascent of 12 the baseline is (20 - 16) / 2 + 12 = 14.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(1, baseline), text());
    const bool lit = state().hover || isDown();
    const QColor line = lit ? qColor(Brand::creamColor) : qColor(Brand::garnetLitColor);
    painter.fillRect(
        QRectF(1, baseline + metrics.underlinePos(), metrics.horizontalAdvance(text()), 1), line);
  }

 private:
  FontToken font_;
};

}  // namespace

// The derived lists.

std::vector<Store> EmptyHome::homeStores(const ViewState& view) {
  // Steam comes first even when the view has no row for it, the others follow in the view's order,
  // and no store appears twice. A view listing Battle.net and then Steam gives Steam, Battle.net.
  // Every list below is drawn from this one and keeps its order.
  std::vector<Store> stores{Store::steam};
  for (const StoreItem& item : view.stores) {
    if (std::find(stores.begin(), stores.end(), item.store) == stores.end())
      stores.push_back(item.store);
  }
  return stores;
}

// Gives a store exactly one phase, so the lists by phase never overlap. A store without a row
// counts as not set up, and any state other than the three tested here counts as ready.
EmptyHome::Phase EmptyHome::phase(const ViewState& view, Store store) {
  const StoreItem* item = rowOf(view, store);
  if (item == nullptr || item->state.is<State::NotSetUp>()) return Phase::notSetUp;
  if (item->state.is<State::SettingUp>()) return Phase::settingUp;
  if (item->state.is<State::NeedsAttention>()) return Phase::attention;
  return Phase::ready;
}

namespace {
std::vector<Store> inPhase(const ViewState& view, EmptyHome::Phase wanted) {
  std::vector<Store> out;
  for (Store store : EmptyHome::homeStores(view))
    if (EmptyHome::phase(view, store) == wanted) out.push_back(store);
  return out;
}
}  // namespace

std::vector<Store> EmptyHome::readyStores(const ViewState& view) {
  return inPhase(view, Phase::ready);
}
std::vector<Store> EmptyHome::settingUpStores(const ViewState& view) {
  return inPhase(view, Phase::settingUp);
}
std::vector<Store> EmptyHome::attentionStores(const ViewState& view) {
  return inPhase(view, Phase::attention);
}

// Together with blockedIssues() this splits the stores not set up in two by the same test: a store
// with a blocking issue gets a note, the others get a button. Without a catalog nothing counts as
// blocked and all of them are offered.
std::vector<Store> EmptyHome::storesToSetUp(const ViewState& view, const IssueCatalog* issues) {
  std::vector<Store> out;
  for (Store store : inPhase(view, Phase::notSetUp)) {
    if (issues == nullptr || !blockingIssue(view, store, *issues)) out.push_back(store);
  }
  return out;
}

// The issues come in the order of their stores, at most one for each store.
std::vector<Issue> EmptyHome::blockedIssues(const ViewState& view, const IssueCatalog* issues) {
  std::vector<Issue> out;
  if (issues == nullptr) return out;
  for (Store store : inPhase(view, Phase::notSetUp)) {
    if (std::optional<Issue> issue = blockingIssue(view, store, *issues))
      out.push_back(std::move(*issue));
  }
  return out;
}

std::vector<Issue> EmptyHome::attentionIssues(const ViewState& view) {
  std::vector<Issue> out;
  for (Store store : homeStores(view)) {
    const StoreItem* item = rowOf(view, store);
    const auto* attention =
        item != nullptr ? std::get_if<State::NeedsAttention>(&item->state.value) : nullptr;
    // Stores in any other state are passed over, as are those without a row.
    if (attention == nullptr) continue;
    const auto found = std::find_if(view.issues.begin(), view.issues.end(),
                                    [&](const Issue& i) { return i.id == attention->issueID; });
    // The state holds only the issue's id. When the view has no issue with that id the store gets
    // no card, though message() still names it.
    if (found != view.issues.end()) out.push_back(*found);
  }
  return out;
}

// Steam and Battle.net become "Steam and Battle.net", or "Steam, Battle.net" when ICU fails.
std::string EmptyHome::andList(const std::vector<std::string>& titles) {
  return formatList(titles, ULISTFMT_TYPE_AND);
}

std::string EmptyHome::orList(const std::vector<std::string>& titles) {
  return formatList(titles, ULISTFMT_TYPE_OR);
}

// The first case that holds wins: all stores ready, some ready, some being set up, none of these.
// With Steam ready and Battle.net not set up, one of two stores is ready, so the title is "Steam
// is ready." When several but not all are ready, only the first is named.
std::string EmptyHome::title(const ViewState& view) {
  const std::vector<Store> ready = readyStores(view);
  if (!ready.empty() && ready.size() == homeStores(view).size())
    return localized("Your stores are ready.", "The first-run home's title");
  if (!ready.empty())
    return localized("%@ is ready.", "The first-run home's title", {store::title(ready.front())});
  const std::vector<Store> setting = settingUpStores(view);
  if (!setting.empty())
    return localized("Setting up %@.", "The first-run home's title", {andList(titles(setting))});
  return localized("Nothing to play yet.", "The first-run home's title");
}

std::string EmptyHome::message(const ViewState& view) {
  const std::vector<Store> ready = readyStores(view);
  const std::vector<Store> setting = settingUpStores(view);
  // Stores being set up lead the message only while none is ready. As soon as one is, the text
  // turns to installing a game there, even if another is still under way.
  if (ready.empty() && !setting.empty()) {
    return localized("You can look around meanwhile. Games you install in %@ show up here.",
                     "The first-run home's message", {orList(titles(setting))});
  }
  if (!ready.empty()) {
    // Joined with a localized separator rather than by orList(), so three names read "A or B or C"
    // with no commas.
    const std::string separator = localized(" or ", "Between the ready stores' names");
    std::string joined;
    for (const std::string& title : titles(ready))
      joined += (joined.empty() ? "" : separator) + title;
    return localized("Install a game in %@, or add one you have. It\u00A0shows up here.",
                     "The first-run home's message", {joined});
  }
  // Reached only when no store is ready or being set up, so a failed set-up is mentioned here only
  // if nothing better can be said. Its card is shown either way.
  const std::vector<Store> attention = attentionStores(view);
  if (!attention.empty()) {
    return localized(
        "%@ didn’t finish setting up. Try again below, or add a game you already have.",
        "The first-run home's message", {andList(titles(attention))});
  }
  if (view.crossOverCount >= 1) {
    return localized(
        "Set up Steam or Battle.net, add a game you already have, or bring games over from "
        "CrossOver.",
        "The first-run home's message");
  }
  return localized("Set up Steam or Battle.net, or add a game you already have.",
                   "The first-run home's message");
}

// Collects what one row shows. The activity is looked up only for a store being set up, by the id
// its state carries; it stays null when the view has no such activity, and the row then has no
// fraction and no Cancel.
EmptyHome::SetUpRow EmptyHome::setUpRow(const ViewState& view, Store store) {
  SetUpRow row;
  row.store = store;
  const StoreItem* item = rowOf(view, store);
  const ActivityItem* activity = nullptr;
  if (item != nullptr) {
    if (const auto* setting = std::get_if<State::SettingUp>(&item->state.value)) {
      for (const ActivityItem& each : view.activities)
        if (each.id == setting->activityID) {
          activity = &each;
          break;
        }
    }
  }
  row.status = item != nullptr ? storeStatusWord(item->state, activity)
                               : localized("Not set up", "A store's status");
  if (activity != nullptr) row.fraction = activity->fraction;
  // Battle.net has the button throughout its set-up. Another store has it only while its
  // activity's action is to show that same store's installer.
  row.showInstaller =
      store::isBattlenet(store) ||
      (activity != nullptr && activity->action == ActivityAction::showInstaller(store));
  // The activity's id doubles as the mark that Cancel is offered and as the key handed to
  // cancelTask.
  if (activity != nullptr && activity->cancellable) row.cancel = activity->id;
  return row;
}

// Holds everything apply() shows from the view, so two equal plans mean there is nothing to
// redraw. Anything new the page takes from the view has to go through here, or a change in it
// would go unnoticed.
EmptyHome::Plan EmptyHome::plan(const ViewState& view, const IssueCatalog* issues) {
  Plan plan;
  plan.title = title(view);
  plan.message = message(view);
  for (Store store : settingUpStores(view)) plan.rows.push_back(setUpRow(view, store));
  const std::vector<Store> ready = readyStores(view);
  // The stores keep the order of homeStores(), so a ready Steam is opened in preference to any
  // other ready store.
  if (!ready.empty()) plan.open = ready.front();
  plan.setUp = storesToSetUp(view, issues);
  plan.blocked = blockedIssues(view, issues);
  plan.attention = attentionIssues(view);
  return plan;
}

// Without a model the operations stay empty and the issue catalog null. The page still shows, but
// its store buttons do nothing.
EmptyHome::Inputs EmptyHome::through(const LibraryContext& context) {
  Inputs inputs;
  inputs.ui = context.ui;
  if (context.model) {
    inputs.operations = storeOperationsThrough(*context.model);
    inputs.issues = context.model->ports().issues;
    inputs.isDemo = context.model->isDemo;
  }
  return inputs;
}

// The widget.

struct EmptyHome::Row {
  // The facts last shown, compared with the new ones to find what has to change. The widgets below
  // belong to their Qt parents; a Row only points at them.
  SetUpRow facts;
  QWidget* widget = nullptr;
  QWidget* statusLine = nullptr;
  TextBlock* title = nullptr;
  TextBlock* status = nullptr;
  ProgressLine* line = nullptr;
  QWidget* buttons = nullptr;
  // The row's present buttons in their order on screen, emptied whenever the buttons are rebuilt.
  std::vector<QAbstractButton*> pressable;
};

// Builds the parts that never change and the four containers the rebuild methods fill: rows,
// actions, notes and cards, top to bottom. The hint with the game check link needs nothing from
// the view, so it is complete from the start.
EmptyHome::EmptyHome(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName("emptyHome");
  setMaximumWidth(maximumWidth);
  column_ = new CappedColumn(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* mark = new DodMark(false, this);
  mark->setFixedSize(20, 28);
  column_->addWidget(mark, 0, Qt::AlignLeft);
  column_->addSpacing(static_cast<int>(Space::l));

  TextStyle heading;
  heading.font = TextStep::title1.font();
  heading.color = Brand::creamColor;
  heading.heading = true;
  title_ = new TextBlock({}, heading, this);
  column_->addWidget(title_);
  column_->addSpacing(static_cast<int>(Space::s));

  TextStyle body;
  body.font = TextStep::body.font();
  body.color = BrandColor::fromHex(Brand::creamColor.hex, 0.84);
  body.lineSpacing = 3.5;
  message_ = new TextBlock({}, body, this);
  message_->setMaximumWidth(columnWidth);
  column_->addWidget(message_);
  column_->addSpacing(static_cast<int>(Space::l + Space::xxs));

  // section() always writes the layout it made, so it needs somewhere to put it. The rebuild
  // methods reach it later through the widget's layout().
  QVBoxLayout* unused = nullptr;
  rows_ = section(this, &unused);
  column_->addWidget(rows_);
  actions_ = new QWidget(this);
  auto* actionRow = new QHBoxLayout(actions_);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(10);
  actionRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column_->addWidget(actions_, 0, Qt::AlignLeft);
  notes_ = section(this, &unused);
  column_->addWidget(notes_);
  cards_ = section(this, &unused);
  column_->addWidget(cards_);

  column_->addSpacing(static_cast<int>(Space::l));
  auto* hint = new QWidget(this);
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 0, 0, 0);
  hintRow->setSpacing(static_cast<int>(Space::xs));
  hintRow->addWidget(new SymbolMark("questionmark.circle", 12, Brand::stoneColor, hint), 0, Qt::AlignVCenter);
  TextStyle row;
  row.font = FontToken::from(Brand::bodyFont);
  row.level = TextLevel::primary;
  row.maxLines = 1;
  hintRow->addWidget(new TextBlock(localized("Not sure a game runs on this computer?",
                                             "The first-run home's hint"),
                                   row, hint),
                     0, Qt::AlignVCenter);
  gameCheck_ = new TextLinkButton(q(localized("Check a Game…", "The first-run home's link")),
                                  FontToken::from(Brand::bodyMediumFont), hint);
  gameCheck_->setToolTip(
      q(localized("Will it run? See any reason %@ knows of that a game won’t run.",
                  "The game check link's tooltip", {Brand::name})));
  connect(gameCheck_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.ui != nullptr) inputs_.ui->showGameCheck(std::nullopt);
  });
  hintRow->addWidget(gameCheck_, 0, Qt::AlignVCenter);
  hintRow->addStretch(1);
  column_->addWidget(hint);
}

// Defined here because Row is complete only in this file, and destroying the row pointers needs
// the full type.
EmptyHome::~EmptyHome() = default;

void EmptyHome::apply(const ViewState& view) {
  Plan next = plan(view, inputs_.issues.get());
  if (plan_ && *plan_ == next) return;
  // The old plan is kept for comparison while plan_ already holds the new one.
  const std::optional<Plan> before = std::exchange(plan_, std::move(next));
  title_->setText(plan_->title);
  message_->setText(plan_->message);
  // Runs for every changed plan, since it compares row by row itself. The other sections are
  // rebuilt only when their own part changed: progress going from 0.4 to 0.5 leaves the action
  // buttons in place, with their hover and focus.
  rebuildRows();
  if (!before || before->open != plan_->open || before->setUp != plan_->setUp) rebuildActions();
  if (!before || before->blocked != plan_->blocked) rebuildNotes();
  if (!before || before->attention != plan_->attention) rebuildCards();
  // The texts and sections decide the height, so the parent layout has to ask for the size again.
  updateGeometry();
}

// Order: Open for the first ready store, Add a Game, then a Set Up button for each store on offer.
// Exactly one is the primary button: Open when there is one, otherwise Add a Game.
void EmptyHome::rebuildActions() {
  clear(actions_->layout());
  auto* row = static_cast<QHBoxLayout*>(actions_->layout());
  const QString addTitle = q(localized("Add a Game", "The first-run home's button"));
  QAbstractButton* add = nullptr;
  if (plan_->open) {
    const Store store = *plan_->open;
    auto* open = new PrimaryButton(
        q(localized("Open %@", "The first-run home's button", {store::title(store)})), {},
        actions_);
    // The store is captured by value, since plan_ may be replaced before the click.
    connect(open, &QAbstractButton::clicked, this, [this, store] {
      if (inputs_.operations.openStore) inputs_.operations.openStore(store);
    });
    row->addWidget(open);
    open->show();
    add = new QuietButton(addTitle, {}, actions_);
  } else {
    add = new PrimaryButton(addTitle, {}, actions_);
  }
  connect(add, &QAbstractButton::clicked, this, [this] {
    if (inputs_.ui != nullptr)
      inputs_.ui->show(
          LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{AddGameStart::chooser()}});
  });
  row->addWidget(add);
  add->show();
  for (Store store : plan_->setUp) {
    auto* setUp = new QuietButton(
        q(localized("Set Up %@", "The first-run home's button", {store::title(store)})), {},
        actions_);
    connect(setUp, &QAbstractButton::clicked, this, [this, store] {
      if (inputs_.operations.setUpStore) inputs_.operations.setUpStore(store);
    });
    row->addWidget(setUp);
    setUp->show();
  }
}

// Matches the rows to the new plan in three passes: set aside the rows whose store is still
// listed, drop the rest, then put all rows back in plan order, making the missing ones.
void EmptyHome::rebuildRows() {
  auto* layout = static_cast<QVBoxLayout*>(rows_->layout());
  // Rows follow their store: a row that stays keeps its widgets and its line's motion.
  std::map<Store, std::unique_ptr<Row>> kept;
  for (const SetUpRow& facts : plan_->rows) {
    auto found = rowParts_.find(facts.store);
    // Moving a row out leaves a null pointer behind in rowParts_, which is how the next loop tells
    // the rows to drop from those that stay.
    if (found != rowParts_.end()) kept[facts.store] = std::move(found->second);
  }
  for (auto& [store, row] : rowParts_) {
    if (row) {
      row->widget->hide();
      row->widget->deleteLater();
    }
  }
  rowParts_ = std::move(kept);
  while (QLayoutItem* item = layout->takeAt(0)) delete item;

  QuietButtonStyle small;
  small.height = 32;
  for (const SetUpRow& facts : plan_->rows) {
    // The lookup adds an empty entry for a store without a row, so a null pointer here means the
    // row has to be built.
    std::unique_ptr<Row>& row = rowParts_[facts.store];
    const bool fresh = !row;
    if (fresh) {
      row = std::make_unique<Row>();
      row->widget = new QWidget(rows_);
      row->widget->setMaximumWidth(columnWidth);
      auto* stack = new CappedColumn(row->widget);
      stack->setContentsMargins(0, 0, 0, static_cast<int>(Space::l));
      stack->setSpacing(static_cast<int>(Space::s));
      auto* line = new QWidget(row->widget);
      row->statusLine = line;
      auto* lineRow = new QHBoxLayout(line);
      lineRow->setContentsMargins(0, 0, 0, 0);
      lineRow->setSpacing(static_cast<int>(Space::s));
      TextStyle titleStyle;
      titleStyle.font = FontToken::from(Brand::bodyMediumFont);
      titleStyle.color = Brand::creamColor;
      titleStyle.maxLines = 1;
      row->title = new TextBlock(store::title(facts.store), titleStyle, line);
      TextStyle statusStyle;
      statusStyle.font = FontToken::from(Brand::bodyFont);
      statusStyle.level = TextLevel::secondary;
      statusStyle.maxLines = 1;
      row->status = new TextBlock({}, statusStyle, line);
      lineRow->addWidget(row->title, 0, Qt::AlignVCenter);
      lineRow->addWidget(row->status, 1, Qt::AlignVCenter);
      stack->addWidget(line);
      row->line = new ProgressLine(std::nullopt, row->widget);
      stack->addWidget(row->line);
      row->buttons = new QWidget(row->widget);
      auto* buttonRow = new QHBoxLayout(row->buttons);
      buttonRow->setContentsMargins(0, 0, 0, 0);
      buttonRow->setSpacing(10);
      buttonRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      stack->addWidget(row->buttons);
    }
    // The layout was emptied above without touching the widgets, so every row is added again, an
    // unchanged one too. This must come before the early exits below, or such a row would lose its
    // place.
    layout->addWidget(row->widget);
    row->widget->show();
    if (!fresh && row->facts == facts) continue;
    const SetUpRow before = std::exchange(row->facts, facts);
    row->status->setText(facts.status);
    row->statusLine->setAccessibleName(q(store::title(facts.store) + ", " + facts.status));
    row->line->setFraction(facts.fraction);
    // A new status or fraction alone leaves the buttons as they are, so a progress update can't
    // replace Cancel while it is being pressed.
    if (!fresh && before.showInstaller == facts.showInstaller && before.cancel == facts.cancel)
      continue;
    clear(row->buttons->layout());
    row->pressable.clear();
    const Store store = facts.store;
    if (facts.showInstaller) {
      auto* show = new QuietButton(q(localized("Show Installer", "A set-up row's button")), small,
                                   row->buttons);
      connect(show, &QAbstractButton::clicked, this, [this, store] {
        // In a demo the button is shown but does nothing; Cancel below and the cards' recovery and
        // log actions behave the same way.
        if (!inputs_.isDemo && inputs_.operations.bringStoreToFront)
          inputs_.operations.bringStoreToFront(store);
      });
      row->buttons->layout()->addWidget(show);
      show->show();
      row->pressable.push_back(show);
    }
    if (facts.cancel) {
      auto* cancel =
          new QuietButton(q(localized("Cancel", "A set-up row's button")), small, row->buttons);
      cancel->setAccessibleName(
          q(localized("Cancel setting up %@", "A set-up row's button", {store::title(store)})));
      // A copy, because facts refers into plan_, which the next changed plan replaces while this
      // button may live on.
      const std::string key = *facts.cancel;
      connect(cancel, &QAbstractButton::clicked, this, [this, key] {
        if (!inputs_.isDemo && inputs_.operations.cancelTask) inputs_.operations.cancelTask(key);
      });
      row->buttons->layout()->addWidget(cancel);
      cancel->show();
      row->pressable.push_back(cancel);
    }
    // Hidden when empty, so a row without buttons leaves no gap beneath its progress line.
    row->buttons->setVisible(!row->pressable.empty());
  }
}

void EmptyHome::rebuildNotes() {
  auto* layout = static_cast<QVBoxLayout*>(notes_->layout());
  clear(layout);
  for (const Issue& issue : plan_->blocked) {
    // The space goes before each note rather than after it, so with no blocked stores the section
    // is empty and takes no height.
    layout->addSpacing(static_cast<int>(Space::m));
    auto* note = new SetUpBlockedNote(issue, notes_);
    note->setMaximumWidth(columnWidth);
    layout->addWidget(note);
    note->show();
  }
}

void EmptyHome::rebuildCards() {
  // The cast holds because section() gave this widget a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(cards_->layout());
  clear(layout);
  for (const Issue& issue : plan_->attention) {
    IssueView::Inputs card;
    card.issue = issue;
    card.compact = true;
    // Copied for the callback, which can run after plan_ and the issue in it have been replaced.
    const std::string id = issue.id;
    card.onRecover = [this, id] {
      if (!inputs_.isDemo && inputs_.operations.resolveIssue) inputs_.operations.resolveIssue(id);
    };
    // Without a log the callback stays unset.
    if (issue.log) {
      card.onShowLog = [this] {
        if (!inputs_.isDemo && inputs_.operations.showLogs) inputs_.operations.showLogs();
      };
    }
    // Help is looked up by the issue's code, not its id, so two issues with the same code open the
    // same topic.
    const std::string topic(rawValue(issue.code));
    card.onHelp = [this, topic] {
      if (inputs_.operations.showHelp) inputs_.operations.showHelp(topic, std::nullopt);
    };
    layout->addSpacing(static_cast<int>(Space::m));
    auto* view = new IssueView(std::move(card), cards_);
    view->setMaximumWidth(columnWidth);
    layout->addWidget(view);
    view->show();
  }
}

// Reads the layout rather than the children of actions_, since replaced buttons remain children
// until they are deleted but have already left the layout.
std::vector<QAbstractButton*> EmptyHome::actionButtons() const {
  std::vector<QAbstractButton*> out;
  QLayout* layout = actions_->layout();
  for (int i = 0; i < layout->count(); ++i) {
    if (auto* button = qobject_cast<QAbstractButton*>(layout->itemAt(i)->widget()))
      out.push_back(button);
  }
  return out;
}

// Empty for a store that has no row at present.
std::vector<QAbstractButton*> EmptyHome::setUpRowButtons(Store store) const {
  const auto found = rowParts_.find(store);
  return found != rowParts_.end() ? found->second->pressable : std::vector<QAbstractButton*>{};
}

std::vector<Store> EmptyHome::setUpRowStores() const {
  std::vector<Store> out;
  if (plan_)
    for (const SetUpRow& row : plan_->rows) out.push_back(row.store);
  return out;
}

QWidget* EmptyHome::setUpRowWidget(Store store) const {
  const auto found = rowParts_.find(store);
  return found != rowParts_.end() ? found->second->widget : nullptr;
}

std::vector<QWidget*> EmptyHome::blockedNotes() const {
  std::vector<QWidget*> out;
  QLayout* layout = notes_->layout();
  // The spacers between the notes are layout items too; they have no widget and are skipped.
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* widget = layout->itemAt(i)->widget()) out.push_back(widget);
  return out;
}

std::vector<QWidget*> EmptyHome::issueCards() const {
  std::vector<QWidget*> out;
  QLayout* layout = cards_->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* widget = layout->itemAt(i)->widget()) out.push_back(widget);
  return out;
}

// The page is never wider than maximumWidth, so a larger width is measured as that; otherwise the
// text would be taken to wrap into fewer lines than it does.
int EmptyHome::heightForWidth(int width) const {
  const int w = std::min(width, maximumWidth);
  return column_->hasHeightForWidth() ? column_->totalHeightForWidth(w)
                                      : column_->totalSizeHint().height();
}

QSize EmptyHome::sizeHint() const { return {maximumWidth, heightForWidth(maximumWidth)}; }

}  // namespace ombrel
