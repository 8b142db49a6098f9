// A sheet that the command palette opens over the library window: a controller's test, a
// game's screenshots, the save backup or the week of play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compat/game_page_sources.h"

namespace ombrel {

struct PaletteSheet {
  struct ControllerTest {
    // The controller's id in the roster of connected controllers.
    std::int64_t controllerID = 0;
    bool operator==(const ControllerTest&) const = default;
  };
  struct Screenshots {
    std::string title;
    std::vector<GamePageScreenshot> shots;
    bool operator==(const Screenshots&) const = default;
  };
  // Without a game: every game's saves.
  struct SaveBackup {
    std::optional<std::string> gameID;
    bool operator==(const SaveBackup&) const = default;
  };
  struct Week {
    bool operator==(const Week&) const = default;
  };

  std::variant<ControllerTest, Screenshots, SaveBackup, Week> value{Week{}};

  // Tells presented sheets apart: "controller:" and the controller's id, "screenshots:" and
  // the title, "saves:" and the game id or "all", or "week".
  std::string id() const;

  bool operator==(const PaletteSheet&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::PaletteSheet> {
  std::size_t operator()(const ombrel::PaletteSheet& sheet) const noexcept;
};
