// The library window's built views, as the window root takes them; parts not built yet keep
// the root's placeholders.
#pragma once

#include "ui/library/library_window_root.h"

namespace ombrel {

LibraryWindowParts builtLibraryParts();

}  // namespace ombrel
