/*
 * Checks the small app wrappers that GameModeApps keeps inside an engine's folder, one per game
 * program, and the names GameModeIdentity gives them. make returns a complete wrapper as it is,
 * rebuilds a broken one and refuses to touch wrappers listed in the engine's manifest; remove
 * follows the same ownership rule. Much of this shows just in the log, so the tests count events
 * as well as looking at the files. Engine builds the folder they work on.
 */
#include "graphics/game_mode_apps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/error.h"
#include "engine/game_mode_bundle.h"
#include "engine/runtime_manifest.h"
#include "support/data_root.h"
#include "support/elf_builder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A throwaway engine with the parts make needs: a loader, a manifest and an entitlements file.
// root must stay the first member, because members are initialised in declaration order and both
// paths are built from it.
struct Engine {
  testing::TempDataRoot root;
  fs::path path = root / "runtimes" / "1.0";
  fs::path entitlements = root / "entitlements.plist";
  explicit Engine(std::vector<std::string> features = {},
                  nlohmann::json files = nlohmann::json::object()) {
    const std::vector<std::uint8_t> loader = testing::ElfBuilder().build();
    testing::writeFile(
        path / GameModeBundle::loaderPath,
        std::string_view(reinterpret_cast<const char*>(loader.data()), loader.size()));
    // The features decide where wrappers are placed, and the files mark which wrappers belong to
    // the engine itself.
    testing::writeFile(
        RuntimeManifest::file(path),
        nlohmann::json{{"version", "1.0"}, {"features", features}, {"files", files}}.dump());
    testing::writeFile(
        entitlements,
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>");
  }
};

TEST(GameModeIdentity, Components) {
  EXPECT_EQ(GameModeIdentity::identifierComponent("Shooter_DX12.exe"), "shooter-dx12");
  // A character that can't be used becomes one hyphen and runs aren't merged, so two dots give two
  // hyphens. The .exe ending goes whatever its case.
  EXPECT_EQ(GameModeIdentity::identifierComponent("a..b.EXE"), "a--b");
  // The space and the é give one hyphen each: the count goes by characters, not by the two bytes é
  // takes in UTF-8.
  EXPECT_EQ(GameModeIdentity::identifierComponent("Jeu é.exe"), "jeu--");
  EXPECT_EQ(GameModeIdentity::identifierComponent("game"), "game");
  EXPECT_TRUE(GameModeIdentity::bundleIdentifier("My Game.EXE").ends_with("game.my-game"));
}

TEST(GameModeApps, PlacesFollowTheNoIndexFeature) {
  Engine plain;
  EXPECT_EQ(GameModeApps::appURL(plain.path, "Shooter.exe"),
            plain.path / "lib/wine/game-mode/Shooter.app");
  Engine noIndex({"game-mode-noindex"});
  EXPECT_EQ(GameModeApps::appURL(noIndex.path, "Shooter.exe"),
            noIndex.path / "lib/wine/game-mode.noindex/Shooter.app");
  // Without the ending there is no name left to give the wrapper.
  EXPECT_EQ(GameModeApps::appURL(plain.path, ".exe"), std::nullopt);
}

TEST(GameModeApps, MakesAWrapperOnceAndFindsItAfterwards) {
  Engine engine;
  const fs::path app =
      GameModeApps::make(engine.path, "Shooter.exe", "Shooter", std::nullopt, engine.entitlements);
  EXPECT_EQ(app, engine.path / "lib/wine/game-mode/Shooter.app");
  EXPECT_TRUE(GameModeApps::isComplete(engine.path, "Shooter.exe"));
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.made").size(), 1u);
  EXPECT_TRUE(testing::loggedEvents("gamemode", "launchservices.refused").empty());

  EXPECT_EQ(
      GameModeApps::make(engine.path, "Shooter.exe", "Shooter", std::nullopt, engine.entitlements),
      app);
  // The count is still 1 after the second call, so the finished wrapper was reused and not built
  // again in the same place.
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.made").size(), 1u) << "found, not made again";
  EXPECT_TRUE(testing::loggedEvents("gamemode", "app.replacing").empty());
}

TEST(GameModeApps, ALinkedLoaderIsRebuiltAndADanglingLinkJustGoes) {
  Engine engine;
  const fs::path app = engine.path / "lib/wine/game-mode/Shooter.app";
  fs::create_directories(app / "Contents/MacOS");
  // A complete wrapper needs a loader of its own. This link leads to an existing file, yet make
  // still treats the wrapper as broken and replaces it.
  fs::create_symlink("/bin/true", app / "Contents/MacOS/wine");
  GameModeApps::make(engine.path, "Shooter.exe", "Shooter", std::nullopt, engine.entitlements);
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.replacing").size(), 1u);
  EXPECT_TRUE(GameModeApps::isComplete(engine.path, "Shooter.exe"));

  const fs::path other = engine.path / "lib/wine/game-mode/Other.app";
  // The target is never created, so the link leads nowhere and holds no wrapper. make clears it
  // without a second app.replacing event, which is why the count below stays at 1.
  fs::create_symlink(engine.root / "nowhere", other);
  GameModeApps::make(engine.path, "Other.exe", "Other", std::nullopt, engine.entitlements);
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.replacing").size(), 1u);
  EXPECT_TRUE(GameModeApps::isComplete(engine.path, "Other.exe"));
}

TEST(GameModeApps, FailuresAreLoggedAndMapped) {
  // The manifest claims a file in Shipped.app that isn't on the disk, which makes that wrapper the
  // engine's own and incomplete.
  Engine engine({}, {{"lib/wine/game-mode/Shipped.app/Contents/MacOS/wine", {{"sha256", "00"}}}});
  try {
    GameModeApps::make(engine.path, "sub/x.exe", "X", std::nullopt, engine.entitlements);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "“sub/x.exe” can't have a Game Mode app.");
  }
  // The empty folder is damaged but belongs to the engine, so make reports it and leaves it in
  // place, where a wrapper of its own would be rebuilt.
  fs::create_directories(engine.path / "lib/wine/game-mode/Shipped.app");
  try {
    GameModeApps::make(engine.path, "Shipped.exe", "Shipped", std::nullopt, engine.entitlements);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "The engine's Game Mode app Shipped.app is damaged.");
    EXPECT_EQ(error.code(), IssueCode::engineDamaged);
  }
  EXPECT_TRUE(fs::exists(engine.path / "lib/wine/game-mode/Shipped.app"))
      << "the engine's files stay";
  try {
    // Building a new wrapper needs the entitlements file, so passing none ends in an error and
    // New.exe still has no wrapper afterwards.
    GameModeApps::make(engine.path, "New.exe", "New", std::nullopt, std::nullopt);
    FAIL();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(),
              "Game Mode's entitlements file is missing from " + std::string(Brand::name) + ".");
  }
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.failed").size(), 3u);
  std::stop_source stop;
  // The stop is requested before the call, so the outcome doesn't depend on timing. New.exe still
  // has to be built at this point, which gives the cancellation something to interrupt.
  stop.request_stop();
  EXPECT_THROW(GameModeApps::make(engine.path, "New.exe", "New", std::nullopt, engine.entitlements,
                                  stop.get_token()),
               CancellationError);
  // The count stays at the three real failures above.
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.failed").size(), 3u)
      << "a cancellation is not logged";
}

TEST(GameModeApps, RemoveLeavesTheEnginesOwnWrappers) {
  Engine engine({}, {{"lib/wine/game-mode/Shipped.app/Contents/MacOS/wine", {{"sha256", "00"}}}});
  fs::create_directories(engine.path / "lib/wine/game-mode/Shipped.app");
  // false means that nothing was removed. It is the answer both for a wrapper the engine shipped
  // and, further down, for one that is already gone.
  EXPECT_FALSE(GameModeApps::remove("Shipped.exe", engine.path));
  EXPECT_TRUE(fs::exists(engine.path / "lib/wine/game-mode/Shipped.app"));
  GameModeApps::make(engine.path, "Mine.exe", "Mine", std::nullopt, engine.entitlements);
  EXPECT_TRUE(GameModeApps::remove("Mine.exe", engine.path));
  EXPECT_FALSE(GameModeApps::remove("Mine.exe", engine.path));
  // Of the three calls just the one that removed something is logged.
  EXPECT_EQ(testing::loggedEvents("gamemode", "app.removed").size(), 1u);
}

TEST(GameModeApps, AppsSkipHiddenEntriesAndOtherFiles) {
  Engine engine;
  const fs::path folder = engine.path / "lib/wine/game-mode";
  // B is created before A to show that the result is sorted and doesn't follow the order of
  // creation. The name with a leading dot is skipped although it ends in .app.
  for (const char* name : {"B.app", "A.app", ".Hidden.app"}) fs::create_directories(folder / name);
  testing::writeFile(folder / "notes.txt", "");
  EXPECT_EQ(GameModeApps::apps(engine.path),
            (std::vector<fs::path>{folder / "A.app", folder / "B.app"}));
}

TEST(GameModeApps, RegistrationOnlyWithoutAnOwnDataRoot) {
  {
    // The inner block ends this setting before the next one begins, so the two values don't
    // overlap.
    testing::ScopedEnv root("OMBREL_DATA_ROOT", "/some/root");
    EXPECT_FALSE(GameModeApps::registrationAllowed());
  }
  // An empty variable counts as no data root of its own, so registration is allowed as if it were
  // unset.
  testing::ScopedEnv empty("OMBREL_DATA_ROOT", "");
  EXPECT_TRUE(GameModeApps::registrationAllowed());
}

}  // namespace
}  // namespace ombrel
