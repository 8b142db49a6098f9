// The icon of a game's shortcut, drawn from the game's cover, or from its label cover where
// it has none.
#pragma once

#include <optional>
#include <string>

#include "core/game_item.h"

namespace ombrel {

class ShortcutPicture {
 public:
  virtual ~ShortcutPicture() = default;
  // The icon's PNG bytes; none when nothing could be drawn, and the shortcut then has no icon
  // of its own. Called off the main thread.
  virtual std::optional<std::string> iconPNG(const GameItem& game) const = 0;
};

}  // namespace ombrel
