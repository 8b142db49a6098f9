// The sentences of the game page's shader line, which status of the page's facts it shows,
// and the count beside its meter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "compat/game_page_facts.h"
#include "core/game_item.h"

namespace ombrel::ShaderLineCopy {

// The facts' shader status when they are the game's and the game is installed or waits for
// its store; a starting or playing game shows none.
std::optional<ShaderStatus> visibleStatus(const GamePageFacts* facts, const GameItem& game);

// "20,029 shaders ready on this computer.", "Getting 1 shader ready in the background as you
// play." and the rest; counts grouped in the app's locale.
std::string status(const ShaderStatus& status);

// "1,850 of 2,000 ready".
std::string progressText(std::int64_t ready, std::int64_t learned);

// A whole number with the app's locale's grouping.
std::string grouped(std::int64_t number);

}  // namespace ombrel::ShaderLineCopy
