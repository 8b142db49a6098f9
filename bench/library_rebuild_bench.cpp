// Rebuilding the library (merge, then build) for 1,000 Steam games in three Steam libraries
// and 50 added games, against a catalog of 200 profiles whose 80 featured ones that claim no
// installed game are shown too: 1,130 games in all, which the bench checks.
#include <benchmark/benchmark.h>

#include "library/library_merge.h"

namespace ombrel {
namespace {

// Sets up a stored library, a scan and a catalog once, then times a merge followed by a build from
// the merged file. The constructor fills profiles, discovered games and added entries before its
// own merge, which takes all three. The bench holds the fixture const, so every pass starts from
// the same stored library, and the game count is checked in each pass.
struct Fixture {
  LibraryFile file;
  std::vector<DiscoveredGame> discovered;
  std::vector<TuningProfile> profiles;
  Preferences preferences;
  // The constructor leaves this as it is by default, so gathering disk facts is no part of the
  // measured rebuild.
  LibraryMerge::DiskFacts disk;

  Fixture() {
    for (int i = 0; i < 200; ++i) {
      TuningProfile profile;
      profile.id = "profile-" + std::to_string(i);
      profile.title = "Profile " + std::to_string(i);
      profile.home = Store::steam;
      // Every tenth profile claims one of the discovered Steam games.
      profile.match.steamAppIDs = {i % 10 == 0 ? 10'000 + i : 900'000 + i};
      profile.match.exeNames = {"profile" + std::to_string(i) + ".exe"};
      profile.number = i + 1;
      // Even profiles are featured, 100 in all. The 20 that claim a game are even too, which
      // leaves 80 featured ones without an installed game.
      profile.featured = i % 2 == 0;
      profiles.push_back(profile);
    }
    for (int i = 0; i < 1000; ++i) {
      const int appID = 10'000 + i;
      auto game = DiscoveredGame::steam(appID, "Steam game " + std::to_string(i));
      // The remainder spreads the games over three folders: game 4 goes to
      // drive_c/Library1/steamapps/common/game4.
      game.installDir = HostPath::inBottle("drive_c/Library" + std::to_string(i % 3) +
                                           "/steamapps/common/game" + std::to_string(i));
      game.processNames = {"game" + std::to_string(i) + ".exe"};
      game.sizeBytes = 1'000'000 + i;
      discovered.push_back(game);
    }
    for (int i = 0; i < 50; ++i) {
      // The added games all share the process name g.exe and differ by id, folder and number.
      LibraryEntry entry{
          .id = GameID{"user:" + std::to_string(i)},
          .title = "Added " + std::to_string(i),
          .origin = Origin::added,
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct(
              {.exe = HostPath::inBottle("drive_c/Games/g" + std::to_string(i) + "/g.exe")}),
          .processNames = {"g.exe"},
          .number = 1000 + i};
      file.entries.push_back(entry);
    }
    // The stored library already holds what an earlier scan merged.
    file = LibraryMerge::merge(file, discovered, profiles, Date{0});
  }
};

// Discovered games, added games, and the 80 featured profiles that claim none. Changing a count or
// a remainder in the fixture means changing this sum.
constexpr std::size_t shownGames = 1000 + 50 + 80;

void BM_LibraryRebuild(benchmark::State& state) {
  const Fixture fixture;
  for (auto _ : state) {
    // The merge is inside the loop and gets a later date than the fixture's own, as a new scan
    // over an already merged library would.
    const LibraryFile merged =
        LibraryMerge::merge(fixture.file, fixture.discovered, fixture.profiles, Date{1});
    const GameLibrary library = LibraryMerge::library({.file = merged,
                                                       .discovered = fixture.discovered,
                                                       .preferences = fixture.preferences,
                                                       .disk = fixture.disk,
                                                       .profiles = fixture.profiles,
                                                       .bottles = "/bottles"});
    if (library.games().size() != shownGames) state.SkipWithError("not the games it names");
    benchmark::DoNotOptimize(library);
  }
  // Built once more after the loop, so the counter costs no measured time. It uses the stored
  // file, which the constructor has already merged.
  state.counters["games"] =
      static_cast<double>(LibraryMerge::library({.file = fixture.file,
                                                 .discovered = fixture.discovered,
                                                 .preferences = fixture.preferences,
                                                 .disk = fixture.disk,
                                                 .profiles = fixture.profiles,
                                                 .bottles = "/bottles"})
                              .games()
                              .size());
}
BENCHMARK(BM_LibraryRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
