// The library of the start-up benches: the same count always gives the same games, added
// ones started from a program in the games bottle.
#pragma once

#include <string>

#include "core/library_file.h"

namespace ombrel::bench {

inline void fillStartupLibrary(LibraryFile& file, int count) {
  file.entries.clear();
  for (int n = 0; n < count; ++n) {
    const std::string folder = "drive_c/Games/Game " + std::to_string(n);
    file.entries.push_back(LibraryEntry{
        .id = GameID{"user:bench-" + std::to_string(n)},
        .title = "Bench Game " + std::to_string(n),
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct({.exe = HostPath::inBottle(folder + "/game.exe")}),
        .processNames = {"game.exe"},
        .installDir = HostPath::inBottle(folder),
        .sizeBytes = 1'000'000'000 + n,
        .addedAt = Date::fromUnixSeconds(1'700'000'000 + n * 60),
        .inYourGames = n % 3 != 0});
  }
}

}  // namespace ombrel::bench
