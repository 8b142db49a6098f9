/*
 * Checks the shader caches: how large they may grow, which folder a game uses, what their
 * summaries count, and what clearing removes or reports. The tests build small cache trees in
 * temporary folders and point the environment at them, so the paths under test never lead to the
 * user's real caches. Summaries are expected to cope with missing folders and odd values, because
 * a cache may be empty or half written when it is read.
 */
#include "graphics/shader_cache.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/paths.h"
#include "game_samples.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::sampleGame;
using testing::storeGame;

TEST(ShaderCacheBudget, AutomaticFollowsTheMemory) {
  // The budget is a sixteenth of the memory in MB, rounded down: 4,311,744,512 bytes are 4112 MB
  // and give 257, and one byte less gives 256. From 16 GB on at least 2048 is given, where a
  // sixteenth would be 1024, and 4096 is the most, so 128 GB gets no more than 64 GB does.
  const std::vector<std::pair<std::uint64_t, std::int64_t>> cases = {
      {4'311'744'511ULL, 256},   {4'311'744'512ULL, 257},   {8ULL << 30, 512},
      {17'179'869'183ULL, 1023}, {17'179'869'184ULL, 2048}, {32ULL << 30, 2048},
      {48ULL << 30, 3072},       {64ULL << 30, 4096},       {137'438'953'472ULL, 4096}};
  for (const auto& [memory, budget] : cases) {
    EXPECT_EQ(budgetMB(ShaderCacheSize::automatic, memory), budget) << memory;
  }
  // No limit is still passed on as a number, 1024 * 1024 MB. A fixed size ignores the memory.
  EXPECT_EQ(budgetMB(ShaderCacheSize::unlimited, 1), 1'048'576);
  EXPECT_EQ(budgetMB(ShaderCacheSize::gb8, 137'438'953'472ULL), 8192);
  EXPECT_EQ(title(ShaderCacheSize::unlimited), "No limit");
}

TEST(OwnPipelineCache, EnvironmentNamesThePipelinesFolderAndTheBudget) {
  const auto environment = OwnPipelineCache::environment("/cache", ShaderCacheSize::gb4);
  EXPECT_EQ(environment, (std::map<std::string, std::string>{
                             {"OMBREL_PIPELINE_CACHE_BUDGET_MB", "4096"},
                             {"OMBREL_PIPELINE_CACHE_DIR", "/cache/pipelines"}}));
}

// A missing file or another format gives no summary at all, while a bad value inside the right
// format only resets its own field.
TEST(OwnPipelineCache, SummaryRules) {
  testing::TempDir folder;
  EXPECT_EQ(OwnPipelineCache::summary(folder.path()), std::nullopt);
  testing::writeFile(folder / "summary.json", R"({"format": "other", "learned": 3})");
  EXPECT_EQ(OwnPipelineCache::summary(folder.path()), std::nullopt);
  testing::writeFile(folder / "summary.json",
                     R"({"format": "ombrel-pipeline-cache", "learned": -4, "ready": 2.9,)"
                     R"( "bytes": "12", "last_used": 0})");
  // The negative count becomes 0, 2.9 is cut to 2, the text "12" isn't read as a number, and a
  // last use of 0 leaves the date unset.
  EXPECT_EQ(OwnPipelineCache::summary(folder.path()), (OwnPipelineCache::Summary{0, 2, 0, {}, {}}));
  testing::writeFile(
      folder / "summary.json",
      R"({"format": "ombrel-pipeline-cache", "learned": 5, "ready": 4, "bytes": 1000,)"
      R"( "compiled_bytes": -1, "last_used": 1700000000})");
  const auto summary = OwnPipelineCache::summary(folder.path());
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->compiledBytes, 0);
  EXPECT_EQ(summary->lastUsed, Date::fromUnixSeconds(1'700'000'000));
  EXPECT_FALSE(summary->isEmpty());
}

TEST(ShaderCacheSummary, CountsRecipesAndTranslatedBytes) {
  testing::TempDir cache;
  EXPECT_EQ(ShaderCache::summary(cache.path()), ShaderCache::Summary{});
  EXPECT_TRUE(ShaderCache::summary(cache.path()).isEmpty());
  testing::writeFile(cache / "shaders" / "a.bin", std::string(10000, 'x'));
  testing::writeFile(cache / "pipelines" / "one" / "recipes" / "a.json", "{}");
  testing::writeFile(cache / "pipelines" / "one" / "recipes" / "b.json", "{}");
  testing::writeFile(cache / "pipelines" / ".hidden" / "recipes" / "c.json", "{}");
  testing::writeFile(cache / "pipelines" / "one" / "recipes" / "notes.txt", "");
  const ShaderCache::Summary summary = ShaderCache::summary(cache.path());
  // The recipe in the hidden folder counts too, and the text file doesn't.
  EXPECT_EQ(summary.learnedPipelines, 3);
  // A lower bound is enough here, since a size measured in whole disk blocks may exceed the 10000
  // bytes written.
  EXPECT_GE(summary.translatedBytes, 10000);
  // Recipes were counted, but without a summary.json there is no pipeline cache summary to show.
  EXPECT_EQ(summary.pipelineCache, std::nullopt);
  EXPECT_EQ(ShaderCache::folderSize(cache / "missing"), 0);
}

// A Steam game leaves the shared cache only when Game Mode is on and the engine has game-env. The
// Epic game stays in the shared cache even with both, and a game without a store has its own
// folder without either.
TEST(ShaderCacheFolder, StoreGamesShareTheBottlesCache) {
  testing::TempDataRoot root;
  const EngineFeatures gameEnv({"game-env"});
  Game epic = storeGame("epic:a", "A.exe", Store::epic);
  epic.settings.gameMode = true;
  EXPECT_EQ(ShaderCache::folder(epic, gameEnv), Paths::storeCache(BottleID(Store::epic)));
  Game steam = storeGame("steam:1", "S.exe", Store::steam);
  EXPECT_EQ(ShaderCache::folder(steam, gameEnv), Paths::storeCache(BottleID::steam()));
  steam.settings.gameMode = true;
  EXPECT_EQ(ShaderCache::folder(steam, EngineFeatures::none()),
            Paths::storeCache(BottleID::steam()));
  EXPECT_EQ(ShaderCache::folder(steam, gameEnv), Paths::game("steam:1") / "cache");
  EXPECT_TRUE(ShaderCache::differsFromBottleCache(ShaderCache::folder(steam, gameEnv), steam));
  const Game direct = sampleGame("user:x", "X.exe");
  EXPECT_EQ(ShaderCache::folder(direct, EngineFeatures::none()), Paths::game("user:x") / "cache");
  // Appending an empty path adds a trailing separator. The comparison must see through it, or the
  // shared cache would pass for a folder of the game's own.
  EXPECT_FALSE(
      ShaderCache::differsFromBottleCache(Paths::storeCache(BottleID::steam()) / "", steam));
}

// Running out of space is told by the error code, in the generic or the system category, and not
// by the text: "disk full" in a plain exception doesn't count. An OmbrelError keeps its own words
// and other errors get the general sentence.
TEST(ShaderCacheClear, OutOfSpaceAndErrorTexts) {
  EXPECT_TRUE(ShaderCache::isOutOfSpace(std::system_error(EDQUOT, std::generic_category())));
  EXPECT_TRUE(ShaderCache::isOutOfSpace(std::system_error(ENOSPC, std::system_category())));
  EXPECT_FALSE(ShaderCache::isOutOfSpace(std::system_error(EIO, std::generic_category())));
  EXPECT_FALSE(ShaderCache::isOutOfSpace(std::runtime_error("disk full")));
  EXPECT_EQ(ShaderCache::clearError(std::runtime_error("odd")).message(),
            "The shaders couldn’t be cleared.");
  EXPECT_EQ(ShaderCache::clearError(OmbrelError("Own text.")).message(), "Own text.");
}

TEST(ShaderCacheMetal, CachesOfTheGamesProgramsInTheUserCachesFolder) {
  testing::TempDir caches;
  testing::ScopedEnv environment("OMBREL_USER_CACHES", caches.path().string());
  const std::vector<std::string> owners =
      ShaderCache::metalCacheOwners({"Game.exe", "game.EXE", "Other.exe"});
  // Two of the three names differ only in case and share one owner.
  ASSERT_EQ(owners.size(), 2u);
  testing::writeFile(caches / owners[0] / "com.apple.metal" / "x", "x");
  testing::writeFile(caches / owners[0] / "keep", "x");
  testing::writeFile(caches / "com.apple.metal" / "x", "x");
  // An empty owner would lead to com.apple.metal directly in the caches folder, which other
  // programs may share, so it has to be skipped, as are names with a slash or a leading dot. Only
  // the Metal folder inside a valid owner goes; the file beside it stays.
  ShaderCache::clearMetalCaches({"", "a/b", ".hidden", owners[0]});
  EXPECT_FALSE(fs::exists(caches / owners[0] / "com.apple.metal"));
  EXPECT_TRUE(fs::exists(caches / owners[0] / "keep"));
  EXPECT_TRUE(fs::exists(caches / "com.apple.metal" / "x"));
}

TEST(ShaderCacheMetal, UserCachesFolderRules) {
  // A relative path in the first variable is passed over and the XDG folder is used, without its
  // trailing slash.
  testing::ScopedEnv own("OMBREL_USER_CACHES", "relative/caches");
  testing::ScopedEnv xdg("XDG_CACHE_HOME", "/xdg/cache/");
  EXPECT_EQ(ShaderCache::userCachesFolder(), fs::path("/xdg/cache"));
  // The same variable is set again while the first setting is still in scope. Locals are destroyed
  // in reverse order, so this one is undone first.
  testing::ScopedEnv absolute("OMBREL_USER_CACHES", "/own/caches/../caches");
  EXPECT_EQ(ShaderCache::userCachesFolder(), fs::path("/own/caches"));
}

}  // namespace
}  // namespace ombrel
