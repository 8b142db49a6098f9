#include "ui/library/library_parts.h"

#include "ui/library/shelf.h"

namespace ombrel {

LibraryWindowParts builtLibraryParts() {
  LibraryWindowParts parts;
  parts.shelf = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    return new Shelf(context, parent);
  };
  return parts;
}

}  // namespace ombrel
