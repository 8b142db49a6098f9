// Opening the Play on TV card from outside couch mode, as the command palette's "Play on TV…"
// does: couch mode comes on with the card open at its first row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "controllers/tv_display.h"

class QWidget;

namespace ombrel {

class LibraryUIState;

namespace CouchPlayOnTV {

// Enters couch mode (nothing when it is on already) and opens the TV card at the default row
// for the displays and the couch display. Without a list: the displays couch mode finds now;
// without a display: the one showing the key window, else `mainWindow`, else none.
void show(LibraryUIState& ui, const std::optional<std::vector<TVDisplay>>& displays = {},
          std::optional<std::uint32_t> couchDisplay = {}, const QWidget* mainWindow = nullptr);

}  // namespace CouchPlayOnTV

}  // namespace ombrel
