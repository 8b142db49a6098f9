// Whose saves the saves centre looks for: every installed game the library lists, added games
// included whatever their "inYourGames" flag, and no game that isn't on disk; and the product
// and publisher names its program's version resource gives it.
#include <gtest/gtest.h>

#include "core/game_library.h"
#include "core/paths.h"
#include "saves/save_fixture.h"
#include "saves/save_values.h"
#include "support/game_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// One library entry and whether it should be a target. The name doubles as the game's id, so keep
// names distinct: a failed comparison lists ids, and they are what tells the rows apart.
struct TargetCase {
  const char* name;
  Origin origin;
  bool inYourGames;
  InstallState state;
  bool targeted;
};

TEST(SaveTargets, EveryInstalledGameOfTheLibraryIsATargetAddedGamesIncluded) {
  const std::vector<TargetCase> cases = {
      // The add-game service writes an added game with the flag off.
      {"added, flag off", Origin::added, false, InstallState::installed(), true},
      {"added, flag on", Origin::added, true, InstallState::installed(), true},
      {"imported, flag off", Origin::imported, false, InstallState::installed(), true},
      {"store game", Origin::steam, true, InstallState::installed(), true},
      {"store game installed in its store", Origin::steam, false, InstallState::installed(), true},
      {"owned, not installed", Origin::steam, true, InstallState::notInstalled(), false},
      {"added, folder gone", Origin::added, false,
       InstallState::missing(HostPath::inBottle("drive_c/Games/Gone")), false},
      {"updating", Origin::steam, true, InstallState::updating(), false},
  };
  std::vector<Game> games;
  std::vector<std::string> expected;
  // Builds the library and the expected ids in one pass, in the same order. The final comparison
  // is between vectors, so the targets must also come out in library order: here the first five
  // rows, without the last three.
  for (const TargetCase& each : cases) {
    games.push_back(testing::gameWith({.id = GameID{each.name},
                                       .state = each.state,
                                       .origin = each.origin,
                                       .inYourGames = each.inYourGames}));
    if (each.targeted) expected.emplace_back(each.name);
  }
  std::vector<std::string> found;
  for (const auto& each : SaveTargets::installed(GameLibrary(games))) {
    found.push_back(each.target.game.rawValue);
  }
  EXPECT_EQ(found, expected);
}

// Points into the source tree, not a scratch folder, so tests must only read what this returns.
std::filesystem::path committed(const std::string& name) {
  return testing::sourceDir() / "tests" / "fixtures" / "pe" / name;
}

// The result is an ordered list of candidates: the direct launch's program first, then the main
// program joined to the install folder. Nothing is created on disk here, so a path is listed
// whether or not the file exists.
TEST(SaveTargets, TheProgramIsADirectLaunchsElseTheMainProgramInTheInstallFolder) {
  const BottleID bottle = *BottleID::game("b1");
  const auto direct = [](std::string exe) {
    return LaunchMethod::direct({.exe = HostPath::external(std::move(exe))});
  };
  struct Case {
    const char* name;
    testing::GameOptions game;
    std::vector<std::filesystem::path> expected;
  };
  // The first row expects the same path twice, so duplicates are kept. A path inside bottle b1 is
  // resolved to a full one under "game-b1" in the bottles folder. A main program counts only as a
  // bare file name: "bin\\quill.exe" gives no candidate even though the install folder is set.
  const std::vector<Case> cases = {
      {"a direct launch, then the install folder's program",
       {.bottle = bottle,
        .launch = direct("/games/Quill/quill.exe"),
        .mainExe = "quill.exe",
        .installDir = "/games/Quill"},
       {"/games/Quill/quill.exe", "/games/Quill/quill.exe"}},
      {"a program inside the bottle",
       {.bottle = bottle,
        .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/q.exe")})},
       {Paths::bottles() / "game-b1/drive_c/Games/q.exe"}},
      {"no direct launch",
       {.bottle = bottle, .mainExe = "quill.exe", .installDir = "/games/Quill"},
       {"/games/Quill/quill.exe"}},
      {"a main program with a folder in its name",
       {.bottle = bottle, .mainExe = "bin\\quill.exe", .installDir = "/games/Quill"},
       {}},
      {"no install folder", {.bottle = bottle, .mainExe = "quill.exe"}, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(SaveTargets::programFiles(testing::gameWith(each.game)), each.expected);
  }
}

// Each list is replaced on its own, and only by a name that isn't empty. With product-only.exe the
// products go from "Old Product" to "Lantern Quest" while "Old Publisher" stays; a file that can't
// be read as an image changes neither.
TEST(SaveTargets, TheVersionResourceNamesTheProductAndThePublisherWhereItHasThem) {
  testing::TempDir scratch;
  testing::writeFile(scratch / "notes.exe", "MZ, but no image");
  struct Case {
    const char* name;
    std::filesystem::path program;
    std::vector<std::string> products;
    std::vector<std::string> publishers;
  };
  // The target's names before: a removal's target may carry some.
  const std::vector<std::string> oldProduct{"Old Product"}, oldPublisher{"Old Publisher"};
  const std::vector<Case> cases = {
      {"both names", committed("game.exe"), {"Shadow Game"}, {"Example Games"}},
      {"an empty company name", committed("product-only.exe"), {"Lantern Quest"}, oldPublisher},
      {"an empty product name", committed("publisher-only.exe"), oldProduct, {"Hollow Works Ltd"}},
      {"not a PE image", scratch / "notes.exe", oldProduct, oldPublisher},
      {"no file", scratch / "gone.exe", oldProduct, oldPublisher},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // A fresh target for each row, because readProgramNames writes into the one it is given and
    // names would carry over to the next row.
    SaveTarget target = testing::saveTarget("Quill");
    target.productNames = oldProduct;
    target.publisherNames = oldPublisher;
    SaveTargets::readProgramNames(target, each.program);
    EXPECT_EQ(target.productNames, each.products);
    EXPECT_EQ(target.publisherNames, each.publishers);
    EXPECT_EQ(target.program, std::nullopt);
  }
}

// Existence alone decides which file is read. In the third row notes.exe is there but holds no
// image, and the search stops at it: game.exe would have given "Shadow Game", yet the list stays
// empty.
TEST(SaveTargets, NamesAreReadFromTheFirstProgramFileThatExists) {
  testing::TempDir scratch;
  testing::writeFile(scratch / "notes.exe", "MZ, but no image");
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> programs;
    std::vector<std::string> products;
  };
  const std::vector<Case> cases = {
      {"the first is gone", {scratch / "gone.exe", committed("game.exe")}, {"Shadow Game"}},
      {"the first is there",
       {committed("product-only.exe"), committed("game.exe")},
       {"Lantern Quest"}},
      {"the first is there but no image", {scratch / "notes.exe", committed("game.exe")}, {}},
      {"none", {}, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const SaveTarget plain = testing::saveTarget("Quill");
    const auto read = SaveTargets::read({{.target = plain, .programs = each.programs}});
    // A target with no program files still comes back, so the result has one entry in the "none"
    // row too. This must be an ASSERT, since the lines below index the first entry.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].productNames, each.products);
    EXPECT_EQ(read[0].title, "Quill");
  }
}

}  // namespace
}  // namespace ombrel
