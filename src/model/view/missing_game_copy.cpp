/*
 * Words the short label and the full sentence for a game whose files can't be found. Both put an
 * unconnected drive before a missing program and a missing program before a missing folder, so
 * they agree on the cause.
 */
#include "model/view/missing_game_copy.h"

#include "base/brand.h"
#include "core/game_item.h"
#include "core/localizer.h"
#include "core/store.h"

namespace ombrel::MissingGameCopy {

std::string label(const GameItem& game) {
  if (game.driveNotConnected) return localized("Drive not connected");
  return game.programMissing ? localized("Program missing") : localized("Folder missing");
}

std::string detail(const GameItem& game) {
  if (!game.driveNotConnected && game.programMissing)
    return localized(
        "%@ can’t find %@’s program, “%@”, in its folder. It may have been removed or "
        "renamed.",
        {}, {std::string(Brand::name), game.title, *game.programMissing});
  if (!game.driveNotConnected)
    return localized("%@ can’t find %@’s folder. It may be on a drive that isn’t connected, or it "
                     "moved.",
                     {}, {std::string(Brand::name), game.title});
  // The two returns above took every case without a drive name, so it is set from here on. Only a
  // store's game is also told to install again.
  if (!game.store)
    return localized("%@ is on “%@”, which isn’t connected. Connect the drive to play.", {},
                     {game.title, *game.driveNotConnected});
  return localized(
      "%@ is on “%@”, which isn’t connected. Connect the drive to play, or install the game again "
      "in %@.",
      {}, {game.title, *game.driveNotConnected, store::title(*game.store)});
}

}  // namespace ombrel::MissingGameCopy
