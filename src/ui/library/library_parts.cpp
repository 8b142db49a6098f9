#include "ui/library/library_parts.h"

#include <QPointer>

#include "ui/library/command_palette.h"
#include "ui/library/palette_services.h"
#include "ui/library/search_field.h"
#include "ui/library/shelf.h"
#include "ui/library/top_bar.h"

namespace ombrel {

namespace {

// The top bar's settings button, the search capsule's bounds as the palette's anchor, and
// what the palette's rows reach and the facts it offers them by.
void connectParts(LibraryWindowRoot& root) {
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
  parts.connect = connectParts;
  return parts;
}

}  // namespace ombrel
