/*
 * Turns a snapshot of a game into an ellipsis button and, on a click, a popover of rows. The calls
 * become service flags, the flags and the game become entries, and each entry becomes a row
 * carrying a closure built by action. The button keeps the game, stores, entries and calls from
 * the last apply, so a click can work the entries out again without a new snapshot. Whether the
 * popover counts as open is held in showing_, which toggle, rebuild, close and the window's
 * callback all write.
 */
#include "ui/game/game_overflow.h"

#include <QTimer>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int padding = 18;

}  // namespace

GameOverflowEntries::Services GameOverflowPopover::services(const GameItem& game,
                                                            const GamePageCalls& calls) {
  GameOverflowEntries::Services services;
  // Both entries open a sheet through the same closure, so they come and go together.
  services.settings = services.performanceSummary = bool(calls.show);
  services.play = bool(calls.perform);
  services.revealInFinder = bool(calls.revealInFinder);
  services.openStore = bool(calls.openStore);
  services.showLogs = bool(calls.showLogs);
  // Unlike the plain presence tests around it, this one also asks the closure, so a missing
  // closure and a false answer both read as not available.
  services.shortcutsAvailable = calls.shortcutsAvailable && calls.shortcutsAvailable();
  services.addShortcut = bool(calls.addShortcut);
  services.removeShortcut = bool(calls.removeShortcut);
  if (calls.shortcuts) services.shortcutIDs = calls.shortcuts();
  services.remove = bool(calls.remove);
  if (services.remove && GameOverflowEntries::offersRemoval(game)) {
    services.removalTitle = calls.removalTitle ? calls.removalTitle(game.id, game.store)
                                               : localized("Remove from Library…");
  }
  return services;
}

// Expects an entry worked out from the services of these same calls. The closures are invoked
// without a test, and calling an empty std::function throws, so the flags set in services are what
// keep an empty one from getting here.
std::function<void()> GameOverflowPopover::action(const GameOverflowEntries::Entry& entry,
                                                  const GameItem& game,
                                                  const GamePageCalls& calls) {
  using Kind = GameOverflowEntries::Entry::Kind;
  using Sheet = LibraryUIState::Sheet;
  // Copied into the closures because they run after the popover has been told to hide, when the
  // game passed in may no longer be there.
  const std::string id = game.id;
  switch (entry.kind) {
    case Kind::settings:
      return [show = calls.show, id] { show(Sheet{Sheet::GameSettings{id}}); };
    case Kind::tryAnyway:
      return [perform = calls.perform, id] { perform(PrimaryAction::play(), id); };
    case Kind::showInFinder:
      return [reveal = calls.revealInFinder, id] { reveal(id); };
    case Kind::openStore:
      // The store is read now, not when the row is clicked. This entry is listed only after
      // storeOpenable has found that the game has a store.
      return [open = calls.openStore, store = *game.store] { open(store); };
    case Kind::showLogs:
      return calls.showLogs;
    case Kind::performanceSummary:
      return [show = calls.show, id] { show(Sheet{Sheet::PerformanceResult{id}}); };
    case Kind::removeShortcut:
      return [remove = calls.removeShortcut, id] { remove(id); };
    case Kind::addShortcut:
      return [add = calls.addShortcut, id] { add(id); };
    case Kind::remove:
      return [remove = calls.remove, id, title = game.title] { remove(id, title); };
  }
  return {};
}

GameOverflowPopover::GameOverflowPopover(const GameItem& game,
                                         const std::vector<GameOverflowEntries::Entry>& entries,
                                         std::function<void(std::function<void()>)> close,
                                         const GamePageCalls& calls, QWidget* parent)
    : PopoverPanel(panelWidth, parent) {
  setObjectName("gameOverflowPopover");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(static_cast<int>(Space::s));
  TextStyle titleStyle{TextStep::headline.font(), TextLevel::primary, Brand::creamColor};
  titleStyle.maxLines = 2;
  column->addWidget(new TextBlock(game.title, titleStyle, this));
  column->addSpacing(static_cast<int>(Space::xxs) - static_cast<int>(Space::s) + 4);
  auto* list = new QWidget(this);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  popoverRows(list);
  // One section is enough, since entriesWith lists at most one destructive entry.
  QWidget* removal = nullptr;
  for (const GameOverflowEntries::Entry& entry : entries) {
    std::function<void()> run = action(entry, game, calls);
    // Made without a parent, as the entry's kind decides below whether the row belongs to the list
    // or to the removal section.
    auto* row = new TextActionButton(qs(entry.title), entry.destructive, false, false,
                                     [close, run] { close(run); }, nullptr);
    if (entry.tooltip) row->setToolTip(qs(*entry.tooltip).toHtmlEscaped());
    rows_.push_back(row);
    if (entry.destructive) {
      removal = new QWidget(this);
      auto* section = new QVBoxLayout(removal);
      section->setContentsMargins(0, 0, 0, 0);
      section->setSpacing(static_cast<int>(Space::xxs));
      section->addWidget(new PopoverHairline(removal));
      popoverRows(removal);
      row->setParent(removal);
      section->addWidget(row);
    } else {
      row->setParent(list);
      rows->addWidget(row);
    }
  }
  // Added ahead of the removal section, which therefore sits at the bottom wherever its entry
  // stood in the vector.
  column->addWidget(list);
  if (removal) column->addWidget(removal);
}

GameOverflow::GameOverflow(QWidget* parent) : QuietButton(QString(), {true}, parent) {
  setObjectName("gameOverflow");
  setSymbol("ellipsis", 14);
  connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
}

void GameOverflow::apply(const GameItem& game, const ViewState& state,
                         const GamePageCalls& calls) {
  const std::string more = localized("More for %@", "", {game.title});
  setToolTip(qs(more).toHtmlEscaped());
  setAccessibleName(qs(more));
  calls_ = calls;
  std::vector<GameOverflowEntries::Entry> entries =
      GameOverflowEntries::entries(game, state, GameOverflowPopover::services(game, calls));
  // Compared before the members are overwritten below. The title counts too, because it is the
  // popover's heading and is not part of every entry.
  const bool changed = entries != entries_ || game.title != game_.title;
  game_ = game;
  stores_ = state.stores;
  entries_ = std::move(entries);
  // An open popover follows the snapshot in place.
  if (changed && showing_) rebuild();
}

void GameOverflow::refresh() {
  // Of the view state only the stores are kept, hence entriesWith and not entries.
  entries_ = GameOverflowEntries::entriesWith(game_, stores_,
                                              GameOverflowPopover::services(game_, calls_));
}

void GameOverflow::rebuild() {
  // The old popup's going must not read as the player closing it.
  popup_.discard();
  auto* content = new GameOverflowPopover(
      game_, entries_, [this](std::function<void()> action) { close(std::move(action)); },
      calls_);
  auto* window = new GameOverflowWindow(
      content,
      [this, content] {
        // A callback from a popover that has since been replaced finds other content in the holder
        // and leaves showing_ alone. The captured pointer is only compared, never followed.
        if (popup_.window() && popup_.window()->content() == content) showing_ = false;
      },
      QWidget::window());
  showing_ = true;
  popup_.open(window, this);
}

void GameOverflow::toggle() {
  if (showing_) {
    showing_ = false;
    popup_.hide();
    return;
  }
  showing_ = true;
  // Must come before rebuild, which draws entries_ as it finds them.
  refresh();
  rebuild();
}

void GameOverflow::close(std::function<void()> action) {
  showing_ = false;
  popup_.hide();
  // The zero timer lets the row's click handler return before the action runs. With the button as
  // context, Qt drops the action if the button is destroyed first. An empty action just closes the
  // popover.
  if (action) QTimer::singleShot(0, this, std::move(action));
}

}  // namespace ombrel
