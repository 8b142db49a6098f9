// One game of the library as its row in the snapshot: state, main button, support, art,
// play time, bring-over facts and the times of a running game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/date.h"
#include "core/game.h"
#include "core/game_item.h"
#include "core/launch_progress.h"
#include "library/adding/import_candidate.h"
#include "model/view/build_context.h"

namespace ombrel::GameRows {

// What a game's row reads of the model besides the game itself and the build-wide facts of
// the context. The same game with equal inputs under equal build-wide facts makes the same
// row, which is what lets a rebuild keep the rows of games nothing happened to.
struct Inputs {
  // Only for a game that is not installed.
  std::optional<ImportCandidate> candidate{};
  bool runs = false;
  std::optional<LaunchProgress> opening{};
  std::optional<LaunchProgress> launch{};
  std::optional<Date> playingSince{};
  // An unfinished activity scoped to the game.
  bool ownActivity = false;
  // An activity brings the game over, with its fraction (0 to 1) when known.
  bool bringingOver = false;
  std::optional<double> bringingFraction{};
  // The game's removal runs (its folder may already be gone while its uninstaller works).
  bool removing = false;
  // Unfinished work blocks the game; `blockedElsewhere` when it is not the game's own.
  bool blocked = false;
  bool blockedElsewhere = false;
  // Of the game's store; false without one.
  bool bottleReady = false;
  bool clientReady = false;
  std::optional<std::string> issueID{};
  // Seconds played, a finite number, and when the play-time record last counted play.
  double playtime = 0;
  std::optional<Date> playedAt{};
  std::optional<Date> closing{};
  std::optional<Date> windowless{};

  bool operator==(const Inputs&) const = default;
};

Inputs inputs(const Game& game, const ViewState::Context& context);

// The row of one resolved game.
GameItem item(const Game& game, const ViewState::Context& context);
// The same from inputs already read.
GameItem item(const Game& game, const Inputs& inputs, const ViewState::Context& context);

// The Steam app id the game's row and run reports are filed under: its own id, else its
// profile's first, else the number after "steam:" in its id; only ids above 0.
std::optional<std::int64_t> reportSteamAppID(const Game& game);

// Where the cover comes from: the stored choice, else the Steam art of a Steam game when
// Steam artwork is on, else the drawn label.
GameItem::Art artSource(const Game& game, bool steamArtwork);

}  // namespace ombrel::GameRows
