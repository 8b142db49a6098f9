#include "ui/library/library_parts.h"

#include <QLayout>
#include <QPointer>
#include <algorithm>

#include "model/app_model.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/all_games_page.h"
#include "ui/library/backdrop.h"
#include "ui/library/collections_row.h"
#include "ui/library/command_palette.h"
#include "ui/library/cover_travel.h"
#include "ui/library/grid_sections.h"
#include "ui/library/home_stage.h"
#include "ui/library/palette_services.h"
#include "ui/library/search_field.h"
#include "ui/library/shelf.h"
#include "ui/library/top_bar.h"

namespace ombrel {

namespace {

// The top bar's settings button, the search capsule's bounds as the palette's anchor, and
// what the palette's rows reach and the facts it offers them by.
void connectParts(LibraryWindowRoot& root) {
  if (auto* page = dynamic_cast<AllGamesPage*>(root.allGames())) {
    // A game opened from the grid goes to the home stage, and its cover travels there.
    QPointer<LibraryWindowRoot> owner(&root);
    page->setCoverLeaving([owner](const std::string&, const QPixmap& cover, const QRect& from) {
      if (!owner || !owner->homeStage()) return;
      QWidget* stage = owner->homeStage();
      const QRect to(stage->mapTo(owner, QPoint(0, 0)), stage->size());
      CoverTravel::start(
          owner, cover,
          QRectF(owner->mapFrom(owner->window(), from.topLeft()), QSizeF(from.size())), QRectF(to));
    });
  }
  auto* bar = dynamic_cast<TopBar*>(root.topBar());
  if (bar) bar->setOpenSettings(root.actions().openSettings);
  auto* palette = dynamic_cast<CommandPalette*>(root.commandPalette());
  if (!palette) return;
  if (bar) {
    QPointer<CommandPalette> target(palette);
    // Reported in the window's coordinates; the palette lies over the root, which may sit
    // under a menu bar.
    bar->searchField()->setBoundsReporter([target](const QRect& bounds) {
      if (!target) return;
      const QPoint origin = target->mapFrom(target->window(), bounds.topLeft());
      target->setAnchor(QRectF(QRect(origin, bounds.size())));
    });
  }
  const PaletteServices& services = root.actions().palette;
  palette->setTargets(
      std::make_shared<WindowPaletteTargets>(root.context(), services, root.demo()));
  LibraryWindowRoot* owner = &root;
  palette->setContextSource([owner](const ViewState& state) {
    return paletteContext(state, owner->context(), owner->actions().palette, owner->demo());
  });
}

}  // namespace

LibraryWindowParts builtLibraryParts() {
  LibraryWindowParts parts;
  parts.shelf = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    return new Shelf(context, parent);
  };
  parts.topBar = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    return followViews(context, new TopBar(context, parent));
  };
  parts.commandPalette = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    return followViews(context, new CommandPalette(context, parent));
  };
  parts.allGames = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    std::weak_ptr<AppModel> model = context.model;
    // The questions before a stop or a removal from a cover's menu.
    std::shared_ptr<MenuActions> questions = MenuActions::shared(context.model);
    AllGamesPage::Calls calls{
        .play =
            [model](const std::string& id) {
              if (auto held = model.lock()) held->perform(PrimaryAction::play(), id);
            },
        .select =
            [model](const std::string& id) {
              if (auto held = model.lock()) held->select(id);
            },
        .bringStoreToFront =
            [model](Store store) {
              if (auto held = model.lock()) held->bringStoreToFront(store);
            },
        .menu = GameContextMenu::windowCalls(context, questions),
        .hovered = [ui = context.ui](
                       const std::string& id, bool entered,
                       const QWidget* where) { previewsBackdrop(*ui, id, entered, where); },
    };
    auto* page = new AllGamesPage(context.views, context.ui->allGames(),
                                  allGamesWindowActions(*context.ui), std::move(calls), parent);
    page->collectionsSlot()->layout()->addWidget(
        new CollectionsRow(context, page->collectionsSlot()));
    return page;
  };
  // The keys move into the grid only while one of its sections holds a game.
  parts.gridShowsGames = [](const ViewState& state, const AllGamesState& grid) {
    const auto sections = GridSections::sections(grid, state.games);
    return std::any_of(sections.begin(), sections.end(),
                       [](const GridSection& section) { return !section.games.empty(); });
  };
  parts.connect = connectParts;
  return parts;
}

}  // namespace ombrel
