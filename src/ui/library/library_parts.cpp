#include "ui/library/library_parts.h"

#include "ui/library/command_palette.h"
#include "ui/library/shelf.h"
#include "ui/library/top_bar.h"

namespace ombrel {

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
  return parts;
}

}  // namespace ombrel
